/*
 * Turns decimal uid text into a login name: the whole text must parse as a number before the user
 * database is asked.
 */
#include "Monitor/MonitorDlpTask/UserLookup.hpp"

#include <pwd.h>

#include <cerrno>
#include <charconv>
#include <vector>

namespace dlp {
namespace {
constexpr size_t kMaxPasswdBuffer = 1 << 20;
}

Result<std::string> getUsernameByUID(const std::string& uid) {
    uid_t id = 0;
    auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), id);
    // The parse must consume the whole text: "12a" is refused here although from_chars reads 12
    // from it.
    if (uid.empty() || ec == std::errc::invalid_argument || end != uid.data() + uid.size())
        return Fail("strconv.Atoi: parsing \"" + uid + "\": invalid syntax");
    if (ec == std::errc::result_out_of_range)
        return Fail("strconv.Atoi: parsing \"" + uid + "\": value out of range");

    std::vector<char> buf(16384);
    for (;;) {
        passwd pw{};
        passwd* found = nullptr;
        int rc = getpwuid_r(id, &pw, buf.data(), buf.size(), &found);
        // ERANGE means the entry did not fit. The buffer doubles from 16384 bytes, at most six
        // times, to 1 << 20; after that ERANGE is returned as an error.
        if (rc == ERANGE && buf.size() < kMaxPasswdBuffer) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0) return Fail(Error("user: lookup userid " + uid + ": " + ErrnoText(rc), rc));
        // A zero rc with no entry means the lookup worked but no account has this uid.
        if (!found) return Fail("user: unknown userid " + uid);
        return std::string(found->pw_name);
    }
}

}  // namespace dlp
