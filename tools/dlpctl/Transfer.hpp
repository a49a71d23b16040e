#pragma once
// dlpctl transfer: an approved copy asked of the daemon and followed on the medium.
#include "CommandLine.hpp"
#include "DaemonClient.hpp"

namespace dlpctl {

int Transfer(const DaemonClient& daemon, const CommandLine& cl);

}  // namespace dlpctl
