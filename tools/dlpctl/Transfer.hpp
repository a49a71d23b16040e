#pragma once
// dlpctl transfer: an approved copy asked of the daemon and followed on the medium.
#include "CommandLine.hpp"

namespace dlpctl {

// The file and destination are checked before the bus is asked, so that a wrong input is
// a usage error whatever the state of the bus.
int Transfer(const CommandLine& cl);

}  // namespace dlpctl
