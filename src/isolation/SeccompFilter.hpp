#pragma once
// The worker's seccomp filter: everything is allowed but the system calls a parser
// never needs and an attacker would, which fail with EPERM so that a parser that tries
// one fails cleanly. System calls of another ABI (i386, x32) kill the process: no
// parser makes them, and the filter's rules are written for x86_64 numbers.
#include "common/Error.hpp"

namespace dlp::isolation {

// Loads the filter on the calling thread (and what it later starts); one-way.
Status LoadSeccompFilter();

}  // namespace dlp::isolation
