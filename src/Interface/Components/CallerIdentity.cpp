#include "Interface/Components/CallerIdentity.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "dbus/Connection.hpp"

namespace dlp {
namespace {

constexpr gid_t kNoGroup = 65534;
constexpr int kBusCallTimeoutMs = 5000;

// The raw system call changes the calling thread's groups only; the C library's
// setgroups would change every thread's.
bool SetThreadGroups(const std::vector<gid_t>& groups) {
    return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

// setfsuid/setfsgid answer the previous value, never an error: the new one is
// read back.
bool SetFsUid(uid_t uid) {
    ::setfsuid(uid);
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == uid;
}
bool SetFsGid(gid_t gid) {
    ::setfsgid(gid);
    return static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == gid;
}

}  // namespace

Result<CallerIdentity> CallerIdentityOf(const std::string& sender) {
    CallerIdentity who;
    if (sender.empty()) return who;
    auto conn = dbus::Connection::OpenPrivate(dbus::Bus::System);
    if (!conn) return Fail(conn.error());
    auto call = dbus::Message::MethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetConnectionUnixUser");
    call.Append(sender);
    auto reply = conn->Call(call, kBusCallTimeoutMs);
    if (!reply) return Fail(Error::Wrap("GetConnectionUnixUser: ", reply.error()));
    const auto values = reply->Read();
    const uint64_t* uid = values.size() == 1 ? std::get_if<uint64_t>(&values[0].content) : nullptr;
    if (!uid) return Fail("GetConnectionUnixUser: unexpected reply");
    who.uid = static_cast<uid_t>(*uid);
    if (who.IsRoot()) return who;

    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(who.uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) {
        who.gid = kNoGroup;
        return who;
    }
    who.gid = pw.pw_gid;
    int n = 64;
    who.groups.resize(static_cast<size_t>(n));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, who.groups.data(), &n) < 0) {
        who.groups.resize(static_cast<size_t>(n));
        ::getgrouplist(pw.pw_name, pw.pw_gid, who.groups.data(), &n);
    }
    who.groups.resize(static_cast<size_t>(std::max(n, 0)));
    return who;
}

ActAsCaller::ActAsCaller(const CallerIdentity& who) {
    if (who.IsRoot()) return;
    savedUid_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
    savedGid_ = static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
    const int n = ::getgroups(0, nullptr);
    savedGroups_.resize(static_cast<size_t>(std::max(n, 0)));
    if (n > 0 && ::getgroups(n, savedGroups_.data()) < 0) savedGroups_.clear();
    switched_ = true;
    // Groups and group first, while the thread still may change them.
    failed_ = !SetThreadGroups(who.groups) || !SetFsGid(who.gid) || !SetFsUid(who.uid);
}

ActAsCaller::~ActAsCaller() {
    if (!switched_) return;
    // The user id first: back at root's, the thread may change its groups again.
    SetFsUid(savedUid_);
    SetFsGid(savedGid_);
    SetThreadGroups(savedGroups_);
}

}  // namespace dlp
