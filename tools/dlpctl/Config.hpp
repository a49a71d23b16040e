#pragma once
// dlpctl config: the daemon's settings in force, from the record it keeps under /run;
// without one (the daemon is not running) the settings file as the daemon would read it.
#include "CommandLine.hpp"

namespace dlpctl {

// Needs no bus: the record is a file.
int Config(const CommandLine& cl);

}  // namespace dlpctl
