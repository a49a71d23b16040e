#pragma once
// Who called: the Unix identity behind a bus connection, and reading files as that
// identity. The daemon runs as root on paths any local user names, so a check made
// for a caller opens files with the caller's file-system identity (fsuid, fsgid and
// groups of the calling thread only), never with root's.
#include <sys/types.h>

#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp {

struct CallerIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // supplementary groups
    bool IsRoot() const { return uid == 0; }
};

// The uid of the connection `sender` (the bus's GetConnectionUnixUser) with its
// primary group and groups from the user database (a uid without an entry gets the
// group nogroup, 65534, and no other). An empty sender (a call made in-process) is
// root.
Result<CallerIdentity> CallerIdentityOf(const std::string& sender);

// While in scope, the calling thread opens and reads files as `who` (nothing changes
// for root); the thread's own identity comes back when it ends.
class ActAsCaller {
  public:
    explicit ActAsCaller(const CallerIdentity& who);
    ~ActAsCaller();
    ActAsCaller(const ActAsCaller&) = delete;
    ActAsCaller& operator=(const ActAsCaller&) = delete;

    // The switch failed: nothing must be read for the caller.
    bool Failed() const { return failed_; }

  private:
    bool switched_ = false;
    bool failed_ = false;
    uid_t savedUid_ = 0;
    gid_t savedGid_ = 0;
    std::vector<gid_t> savedGroups_;
};

}  // namespace dlp
