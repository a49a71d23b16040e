#include "isolation/SeccompFilter.hpp"

#include <linux/sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

namespace dlp::isolation {
namespace {

struct Syscall {
    const char* name;
    int nr;
};
#define DLP_SYSCALL(name) \
    Syscall {             \
#name, SYS_##name \
    }

// Refused outright. clone, ioctl, personality and prctl are refused only for some of
// their arguments (below); clone3 fails with ENOSYS instead, so that glibc falls back
// to clone, whose flags can be read.
constexpr Syscall kRefused[] = {
    // running other programs, reading or changing other processes
    DLP_SYSCALL(execve),
    DLP_SYSCALL(execveat),
    DLP_SYSCALL(ptrace),
    DLP_SYSCALL(process_vm_readv),
    DLP_SYSCALL(process_vm_writev),
    DLP_SYSCALL(kcmp),
    // the network: the worker uses only the socket pair it was given
    DLP_SYSCALL(socket),
    DLP_SYSCALL(socketpair),
    DLP_SYSCALL(connect),
    DLP_SYSCALL(bind),
    DLP_SYSCALL(listen),
    DLP_SYSCALL(accept),
    DLP_SYSCALL(accept4),
    // mounts and namespaces
    DLP_SYSCALL(mount),
    DLP_SYSCALL(umount2),
    DLP_SYSCALL(pivot_root),
    DLP_SYSCALL(chroot),
    DLP_SYSCALL(unshare),
    DLP_SYSCALL(setns),
    // the kernel itself
    DLP_SYSCALL(kexec_load),
    DLP_SYSCALL(kexec_file_load),
    DLP_SYSCALL(init_module),
    DLP_SYSCALL(finit_module),
    DLP_SYSCALL(delete_module),
    DLP_SYSCALL(bpf),
    DLP_SYSCALL(perf_event_open),
    DLP_SYSCALL(keyctl),
    DLP_SYSCALL(add_key),
    DLP_SYSCALL(request_key),
    DLP_SYSCALL(userfaultfd),
    DLP_SYSCALL(io_uring_setup),
    DLP_SYSCALL(io_uring_enter),
    DLP_SYSCALL(io_uring_register),
    DLP_SYSCALL(reboot),
    DLP_SYSCALL(swapon),
    DLP_SYSCALL(swapoff),
    DLP_SYSCALL(settimeofday),
    DLP_SYSCALL(clock_settime),
    DLP_SYSCALL(adjtimex),
    DLP_SYSCALL(clock_adjtime),
    DLP_SYSCALL(acct),
    DLP_SYSCALL(quotactl),
    DLP_SYSCALL(name_to_handle_at),
    DLP_SYSCALL(open_by_handle_at),
    DLP_SYSCALL(fanotify_init),
    DLP_SYSCALL(mknod),
    DLP_SYSCALL(mknodat),
    // identity and ownership
    DLP_SYSCALL(setuid),
    DLP_SYSCALL(setgid),
    DLP_SYSCALL(setreuid),
    DLP_SYSCALL(setregid),
    DLP_SYSCALL(setresuid),
    DLP_SYSCALL(setresgid),
    DLP_SYSCALL(setfsuid),
    DLP_SYSCALL(setfsgid),
    DLP_SYSCALL(setgroups),
    DLP_SYSCALL(capset),
    DLP_SYSCALL(chown),
    DLP_SYSCALL(fchown),
    DLP_SYSCALL(lchown),
    DLP_SYSCALL(fchownat),
    // the confinement itself: Landlock is in place before this filter, and no other
    // filter is needed
    DLP_SYSCALL(landlock_create_ruleset),
    DLP_SYSCALL(landlock_add_rule),
    DLP_SYSCALL(landlock_restrict_self),
    DLP_SYSCALL(seccomp),
};
#undef DLP_SYSCALL

// Namespace flags a new process or thread must not carry.
constexpr uint64_t kNamespaceFlags[] = {CLONE_NEWUSER, CLONE_NEWNS,  CLONE_NEWNET,   CLONE_NEWPID,
                                        CLONE_NEWIPC,  CLONE_NEWUTS, CLONE_NEWCGROUP};
// ioctls that push input into a terminal.
constexpr uint64_t kTerminalInjection[] = {TIOCSTI, TIOCLINUX};
// prctl operations that would undo a step of the sandbox.
constexpr uint64_t kRefusedPrctl[] = {PR_SET_SECCOMP, PR_SET_DUMPABLE};

struct ContextFree {
    void operator()(void* ctx) const { seccomp_release(ctx); }
};

Status Check(int rc, const std::string& what) {
    if (rc < 0) return Fail("seccomp: " + what + ": " + ErrnoText(-rc), -rc);
    return {};
}

}  // namespace

Status LoadSeccompFilter() {
    std::unique_ptr<void, ContextFree> ctx(seccomp_init(SCMP_ACT_ALLOW));
    if (!ctx) return Fail("seccomp: cannot make a filter", ENOMEM);
    void* c = ctx.get();
    const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);

    // A filter made by seccomp_init holds the native architecture only; every other
    // one, x32's numbers on x86_64 included, takes this action.
    if (auto s = Check(seccomp_attr_set(c, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS),
                       "bad-architecture action");
        !s)
        return s;
    for (const Syscall& sc : kRefused)
        if (auto s = Check(seccomp_rule_add(c, refuse, sc.nr, 0), sc.name); !s) return s;
    if (auto s = Check(seccomp_rule_add(c, SCMP_ACT_ERRNO(ENOSYS), SYS_clone3, 0), "clone3"); !s)
        return s;
    // No process of its own: a thread (CLONE_THREAD) is the one clone a worker makes,
    // so that nothing it starts outlives it when it is killed.
    for (int nr : {SYS_fork, SYS_vfork})
        if (auto s = Check(seccomp_rule_add(c, refuse, nr, 0), "fork"); !s) return s;
    if (auto s = Check(
            seccomp_rule_add(c, refuse, SYS_clone, 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)),
            "clone without CLONE_THREAD");
        !s)
        return s;
    for (uint64_t flag : kNamespaceFlags)
        if (auto s = Check(
                seccomp_rule_add(c, refuse, SYS_clone, 1, SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)),
                "clone");
            !s)
            return s;
    // The request is an int: only its low 32 bits count.
    for (uint64_t request : kTerminalInjection)
        if (auto s =
                Check(seccomp_rule_add(c, refuse, SYS_ioctl, 1,
                                       SCMP_A1(SCMP_CMP_MASKED_EQ, uint64_t{0xffffffff}, request)),
                      "ioctl");
            !s)
            return s;
    for (uint64_t option : kRefusedPrctl)
        if (auto s = Check(seccomp_rule_add(c, refuse, SYS_prctl, 1, SCMP_A0(SCMP_CMP_EQ, option)),
                           "prctl");
            !s)
            return s;
    // personality: every value but PER_LINUX (0) and the query (0xffffffff), the only
    // ones with all 32 bits alike. A rule compares an argument once, so the refused set
    // is the union of "bit i set, bit i+1 clear" (cyclically), which holds exactly for
    // the values with both a set and a clear bit.
    for (unsigned bit = 0; bit < 32; ++bit) {
        const uint64_t set = uint64_t{1} << bit, clear = uint64_t{1} << ((bit + 1) % 32);
        if (auto s = Check(seccomp_rule_add(c, refuse, SYS_personality, 1,
                                            SCMP_A0(SCMP_CMP_MASKED_EQ, set | clear, set)),
                           "personality");
            !s)
            return s;
    }
    return Check(seccomp_load(c), "load");
}

}  // namespace dlp::isolation
