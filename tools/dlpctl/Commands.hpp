#pragma once
// The commands: each asks the daemon, prints the answer as text lines or as one JSON
// object on standard output, and gives the exit status. Failures are one line on
// standard error.
#include "CommandLine.hpp"

namespace dlpctl {

int RunCommand(const CommandLine& cl);

}  // namespace dlpctl
