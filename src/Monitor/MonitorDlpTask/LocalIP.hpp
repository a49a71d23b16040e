#pragma once
// The host's address as it goes into audit records.
#include <ifaddrs.h>

#include <string>

namespace dlp {

// The first non-loopback IPv4 address (an IPv4-mapped IPv6 address counts) in the
// order of the list, dotted-decimal; empty when there is none.
std::string firstNonLoopbackIPv4(const ifaddrs* list);

// firstNonLoopbackIPv4 of the system's interface addresses; empty when they cannot be listed.
std::string getLocalIP();

}  // namespace dlp
