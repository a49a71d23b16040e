#pragma once
// Landlock, the kernel's unprivileged access control: the calling thread (and what it
// later starts) may read beneath the given paths and nothing else, may write nowhere
// and, where the kernel can restrict them, may neither bind nor connect network ports.
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp::isolation {

struct LandlockOutcome {
    int abi = 0;         // the ABI applied; 0 when the kernel offers no Landlock
    std::string reason;  // why not, when abi is 0
};

// Restricts the calling thread. Every access right the kernel knows is handled (so
// denied unless a rule grants it), the rights of kernels newer than this code's headers
// included; each readable path is granted reading files and, for a folder, listing it,
// beneath it. Needs no_new_privs. A kernel without Landlock (ENOSYS, or EOPNOTSUPP when
// disabled at boot) is an outcome, not an error.
// The readable paths come open (O_PATH), opened before the process gave up the rights
// to reach them; each one's name is for the errors.
struct ReadablePath {
    std::string name;
    int fd;
};
Result<LandlockOutcome> RestrictFileAccess(const std::vector<ReadablePath>& readable);

}  // namespace dlp::isolation
