#include "isolation/Landlock.hpp"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/UniqueFd.hpp"

namespace dlp::isolation {
namespace {

// The ruleset's attributes up to ABI 6 (network rights from 4, scopes from 6); the
// installed headers may know fewer fields. A kernel that knows fewer accepts the larger
// struct as long as the fields it does not know are zero.
struct RulesetAttr {
    uint64_t handledAccessFs = 0;
    uint64_t handledAccessNet = 0;
    uint64_t scoped = 0;
};

constexpr uint64_t kReadBeneath = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

long CreateRuleset(const RulesetAttr* attr, size_t size, uint32_t flags) {
    return ::syscall(SYS_landlock_create_ruleset, attr, size, flags);
}

// Which bits of one field the kernel accepts: a ruleset handling an unknown right is
// refused with EINVAL, so asking bit by bit finds every right the kernel knows.
uint64_t KnownBits(uint64_t RulesetAttr::*field) {
    uint64_t known = 0;
    for (int bit = 0; bit < 64; ++bit) {
        RulesetAttr attr;
        attr.*field = uint64_t{1} << bit;
        long fd = CreateRuleset(&attr, sizeof attr, 0);
        if (fd >= 0) {
            known |= attr.*field;
            ::close(static_cast<int>(fd));
        }
    }
    return known;
}

Status AddReadRule(int ruleset, const ReadablePath& readable) {
    const std::string& path = readable.name;
    struct stat st {};
    if (::fstat(readable.fd, &st) != 0)
        return Fail(Error::FromErrno(errno, "landlock: stat", path));
    landlock_path_beneath_attr rule{};
    // Listing applies to folders only; the kernel refuses it on a file.
    rule.allowed_access = S_ISDIR(st.st_mode) ? kReadBeneath : LANDLOCK_ACCESS_FS_READ_FILE;
    rule.parent_fd = readable.fd;
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
        return Fail(Error::FromErrno(errno, "landlock: add rule for", path));
    return {};
}

}  // namespace

Result<LandlockOutcome> RestrictFileAccess(const std::vector<ReadablePath>& readable) {
    long abi = CreateRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 0) {
        if (errno == ENOSYS || errno == EOPNOTSUPP) return LandlockOutcome{0, ErrnoText(errno)};
        return Fail(Error::FromErrno(errno, "landlock", "version"));
    }
    RulesetAttr attr;
    attr.handledAccessFs = KnownBits(&RulesetAttr::handledAccessFs);
    attr.handledAccessNet = KnownBits(&RulesetAttr::handledAccessNet);
    attr.scoped = KnownBits(&RulesetAttr::scoped);
    // Reading is what the rules grant; a kernel that could not handle it would leave
    // the rest of this restriction meaningless.
    if ((attr.handledAccessFs & kReadBeneath) != kReadBeneath)
        return Fail("landlock: the kernel does not handle reading files", EINVAL);

    long ruleset = CreateRuleset(&attr, sizeof attr, 0);
    if (ruleset < 0) return Fail(Error::FromErrno(errno, "landlock", "create ruleset"));
    UniqueFd owned(static_cast<int>(ruleset));
    for (const ReadablePath& path : readable)
        if (auto added = AddReadRule(owned.get(), path); !added)
            return std::unexpected(added.error());
    if (::syscall(SYS_landlock_restrict_self, owned.get(), 0) != 0)
        return Fail(Error::FromErrno(errno, "landlock", "restrict self"));
    return LandlockOutcome{static_cast<int>(abi), {}};
}

}  // namespace dlp::isolation
