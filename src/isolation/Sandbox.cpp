/*
 * Confines the calling process step by step: descriptors, namespaces, account, capabilities,
 * resource limits, Landlock and at last the seccomp filter. EnterSandbox runs the steps in an
 * order that matters, because each one takes away rights that an earlier one still needed. A step
 * that fails ends the call with an error, while a step that cannot apply here is noted in the
 * report's skipped list. Steps already taken are not undone on an error, so the process is then
 * only partly confined.
 */
#include "isolation/Sandbox.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "common/UniqueFd.hpp"
#include "isolation/Landlock.hpp"
#include "isolation/SeccompFilter.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DLP_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DLP_SANITIZER_BUILD 1
#endif
#endif

namespace dlp::isolation {
namespace {

// What the worker reads after it is confined.
constexpr const char* kWorkerReadable[] = {
    "/usr/share/tesseract-ocr",  // OCR language data
    "/usr/share/fonts",
    "/etc/fonts",
    "/var/cache/fontconfig",  // fonts
    "/usr/share/poppler",     // poppler's data
    "/usr/lib",
    "/lib",
    "/lib64",
    "/etc/ld.so.cache",  // the loader
};

std::unexpected<Error> StepFailed(std::string_view step, int errnum) {
    return Fail(Error(std::string(step) + ": " + ErrnoText(errnum), errnum));
}

// Several steps (capabilities, no_new_privs, Landlock, seccomp) hold for the calling
// thread only; another thread would stay outside.
Status CheckSingleThreaded() {
    // Each thread has one entry here, named by its number; the test for a leading dot leaves out
    // "." and "..".
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return StepFailed("count threads", errno);
    int threads = 0;
    while (dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') ++threads;
    ::closedir(dir);
    if (threads != 1)
        return Fail("count threads: " + std::to_string(threads) + " threads, the sandbox needs one",
                    EBUSY);
    return {};
}

Status CloseOtherFds(int keep) {
    // close_range, unlike a loop over /proc/self/fd, needs no file system.
    auto closeRange = [](unsigned first, unsigned last) {
        return first > last || ::syscall(SYS_close_range, first, last, 0) == 0;
    };
    // Descriptors 0, 1 and 2 stay open in both cases. With keep = 5 the ranges are 3 to 4 and 6
    // upward; with keep = 3 the first range would be 3 to 2, which closeRange treats as empty. A
    // keep below 3, such as -1, closes everything from 3 up.
    bool ok = keep >= 3 ? closeRange(3, static_cast<unsigned>(keep) - 1) &&
                              closeRange(static_cast<unsigned>(keep) + 1, UINT_MAX)
                        : closeRange(3, UINT_MAX);
    if (!ok) return StepFailed("close descriptors", errno);
    return {};
}

struct Account {
    std::string name;
    uid_t uid;
    gid_t gid;
};

// Tries the wanted account, then kFallbackUser. An account that exists but has user or group id 0
// is an error at once and does not lead on to the fallback.
Result<Account> FindAccount(const std::string& user) {
    for (const std::string& name : {user, std::string(kFallbackUser)}) {
        if (passwd* pw = ::getpwnam(name.c_str())) {
            if (pw->pw_uid == 0 || pw->pw_gid == 0)
                return Fail("become " + name + ": the account is root's, refusing to stay root",
                            EPERM);
            return Account{name, pw->pw_uid, pw->pw_gid};
        }
    }
    return Fail("become " + user + ": neither it nor " + kFallbackUser + " exists", ENOENT);
}

bool HasCapability(int cap) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    // Version 3 of the interface spreads the capabilities over two 32-bit words: number 39 is bit
    // 7 of word 1. A failed capget above counts as not having the capability.
    return (data[cap / 32].effective & (1u << (cap % 32))) != 0;
}

// Needs CAP_SETPCAP: done while still root.
Status DropBoundingSet() {
    // Reading a number past the last capability the running kernel knows fails, which ends the
    // loop; no highest number has to be built in.
    for (int cap = 0; ::prctl(PR_CAPBSET_READ, cap) >= 0; ++cap)
        if (::prctl(PR_CAPBSET_DROP, cap) != 0)
            return StepFailed("drop capability bounding set", errno);
    return {};
}

Status BecomeAccount(const Account& account) {
    // Groups go first and the user last, because leaving user id 0 takes away the capabilities
    // that setgroups and setresgid need. The supplementary groups are emptied, or root's would
    // stay with the process.
    if (::setgroups(0, nullptr) != 0) return StepFailed("setgroups", errno);
    if (::setresgid(account.gid, account.gid, account.gid) != 0)
        return StepFailed("setresgid", errno);
    if (::setresuid(account.uid, account.uid, account.uid) != 0)
        return StepFailed("setresuid", errno);
    uid_t r, e, s;
    gid_t rg, eg, sg;
    if (::getresuid(&r, &e, &s) != 0 || ::getresgid(&rg, &eg, &sg) != 0)
        return StepFailed("getresuid", errno);
    // Real, effective and saved ids must all have changed, since a process may switch back to any
    // one of the three.
    if (r != account.uid || e != account.uid || s != account.uid || rg != account.gid ||
        eg != account.gid || sg != account.gid)
        return Fail("setresuid: the identity did not change", EPERM);
    // A root left anywhere (saved set-user-ID) would let the process come back.
    if (::setuid(0) == 0) return Fail("setresuid: root could be regained", EPERM);
    return {};
}

Status ClearCapabilities() {
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0)
        return StepFailed("clear ambient capabilities", errno);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    // The zeroed data empties the effective, permitted and inheritable sets; giving up
    // capabilities needs no privilege, so this works for a process not started as root too. The
    // sets are then read back rather than taken as empty.
    if (::syscall(SYS_capset, &header, data) != 0) return StepFailed("capset", errno);
    __user_cap_data_struct now[2]{};
    if (::syscall(SYS_capget, &header, now) != 0) return StepFailed("capget", errno);
    for (const auto& d : now)
        if (d.effective || d.permitted || d.inheritable)
            return Fail("capget: capabilities remain", EPERM);
    return {};
}

Status SetLimit(int resource, rlim_t value, std::string_view name) {
    // Soft and hard alike: without CAP_SYS_RESOURCE a hard limit cannot be raised again.
    rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0) return StepFailed(name, errno);
    return {};
}

}  // namespace

bool AddressSpaceLimitApplies() {
#ifdef DLP_SANITIZER_BUILD
    return false;
#else
    return true;
#endif
}

SandboxPolicy DefaultWorkerPolicy() {
    SandboxPolicy policy;
    for (const char* path : kWorkerReadable) {
        struct stat st {};
        // Paths missing on this system are left out here, because EnterSandbox fails on a readable
        // path it cannot open.
        if (::stat(path, &st) == 0) policy.readable.emplace_back(path);
    }
    return policy;
}

// Gives one line, such as "account kept, landlock ABI 4, seccomp filter; skipped: a; b". The
// seccomp filter is named without a check, so the text holds only for a report whose EnterSandbox
// call succeeded.
std::string SandboxReport::Text() const {
    std::string text = user.empty() ? std::string("account kept")
                                    : "user " + user + " (" + std::to_string(uid) + ":" +
                                          std::to_string(gid) + ")";
    text += networkNamespace ? ", own network namespace" : "";
    text += landlockAbi ? ", landlock ABI " + std::to_string(landlockAbi) : "";
    text += addressSpaceLimited ? ", address space limited" : "";
    text += ", seccomp filter";
    for (size_t i = 0; i < skipped.size(); ++i)
        text += (i == 0 ? "; skipped: " : "; ") + skipped[i];
    return text;
}

Status EnterSandbox(const SandboxPolicy& policy, SandboxReport* report) {
    SandboxReport local;
    SandboxReport& out = report ? *report : local;
    out = {};
    if (auto s = CheckSingleThreaded(); !s) return s;
    // Must come before the opens below, whose descriptors it would otherwise close.
    if (auto s = CloseOtherFds(policy.keepFd); !s) return s;

    // What the process may read is opened while it still may reach it: after the
    // account changes, a folder only root may enter cannot be named any more.
    std::vector<UniqueFd> readableFds;
    // Borrows the descriptors that readableFds owns, which must stay open until RestrictFileAccess
    // has built its rules from them. They are closed when this function returns.
    std::vector<ReadablePath> readable;
    for (const std::string& path : policy.readable) {
        readableFds.emplace_back(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (!readableFds.back()) return Fail(Error::FromErrno(errno, "landlock: open", path));
        readable.push_back({path, readableFds.back().get()});
    }
    // A failed open is no error here, unlike above: its result is recorded too, so entry i of
    // preopened belongs to entry i of preopen. These descriptors stay open after the return.
    for (const std::string& path : policy.preopen)
        out.preopened.push_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));

    // Read once, before any identity changes, as both root branches below depend on it. Making the
    // namespaces needs CAP_SYS_ADMIN, so it has to happen ahead of BecomeAccount.
    const bool root = ::geteuid() == 0;
    if (root) {
        // No network, and no System V IPC objects shared with anyone (other workers
        // included).
        if (::unshare(CLONE_NEWNET | CLONE_NEWIPC) != 0)
            return StepFailed("unshare network and IPC namespaces", errno);
        out.networkNamespace = true;
    } else {
        out.skipped.emplace_back("network namespace and account change: not started as root");
    }

    // The bounding set can only be dropped with CAP_SETPCAP, which the change of account
    // takes away.
    if (HasCapability(CAP_SETPCAP)) {
        if (auto s = DropBoundingSet(); !s) return s;
    } else {
        out.skipped.emplace_back("capability bounding set: no CAP_SETPCAP to drop it");
    }
    if (root) {
        // The account lookup may read files such as /etc/passwd, so it has to precede the Landlock
        // step.
        auto account = FindAccount(policy.user);
        if (!account) return std::unexpected(account.error());
        if (auto s = BecomeAccount(*account); !s) return s;
        out.user = account->name;
        out.uid = account->uid;
        out.gid = account->gid;
    } else {
        out.uid = ::getuid();
        out.gid = ::getgid();
    }
    // Runs without root as well, for a process that was started with some capabilities of its own.
    if (auto s = ClearCapabilities(); !s) return s;

    // Without CAP_SYS_ADMIN the kernel accepts a Landlock ruleset or a seccomp filter only from a
    // thread with this flag. It also keeps a later exec from gaining rights through a set-user-ID
    // program.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return StepFailed("no_new_privs", errno);
    // Follows the account change because the kernel resets this flag when the effective ids
    // change. With it at 0, other processes of the same account cannot attach with ptrace.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return StepFailed("dumpable", errno);

    // An addressSpace of 0 means that no limit is wanted, so nothing is noted as skipped.
    if (policy.addressSpace != 0) {
        if (AddressSpaceLimitApplies()) {
            if (auto s = SetLimit(RLIMIT_AS, policy.addressSpace, "RLIMIT_AS"); !s) return s;
            out.addressSpaceLimited = true;
        } else {
            out.skipped.emplace_back("RLIMIT_AS: a sanitizer build reserves more address space");
        }
    }
    // The limit concerns regular files; pipes and sockets can still be written to.
    if (auto s = SetLimit(RLIMIT_FSIZE, 0, "RLIMIT_FSIZE"); !s) return s;
    // A write over the limit then fails with EFBIG instead of ending the worker; that
    // includes standard output or error when they are regular files.
    if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return StepFailed("ignore SIGXFSZ", errno);
    if (auto s = SetLimit(RLIMIT_CORE, 0, "RLIMIT_CORE"); !s) return s;

    auto landlock = RestrictFileAccess(readable);
    if (!landlock) return std::unexpected(landlock.error());
    out.landlockAbi = landlock->abi;
    // A kernel without Landlock does not stop the sandbox; the remaining steps go on and the
    // report names the reason.
    if (landlock->abi == 0)
        out.skipped.push_back("landlock: not offered by the kernel (" + landlock->reason + ")");

    // Comes last, so that the system calls made by the steps above do not have to pass the filter.
    return LoadSeccompFilter();
}

}  // namespace dlp::isolation
