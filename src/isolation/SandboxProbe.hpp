#pragma once
// One attempt at one thing from inside the sandbox, for tests and for an administrator
// who wants to see the confinement hold (`dlp-extract-worker --probe WHAT [ARG]`). The
// caller has entered the sandbox exactly as when serving; the probe prints one line,
// "allowed" or "refused: <errno text>", and returns 1 when allowed, 0 when refused.
//   open PATH       open PATH for reading and read a byte
//   write PATH      create PATH
//   connect PORT    a TCP connection to 127.0.0.1:PORT
//   connect /PATH   a connection to the Unix socket at PATH
//   exec PATH       run PATH (execve in this process)
//   fork            start a child process
//   ptrace PID      attach to PID
//   mount PATH      mount a tmpfs on PATH
//   capability PATH become root again (setuid 0), or else give PATH to root (chown)
//   memory MIB      map MIB MiB and touch every page
//   fsize           write 4 KiB to a memfd, a file no path rule covers: only
//                   RLIMIT_FSIZE stops it (EFBIG: the sandbox ignores SIGXFSZ)
//   namespace       make a user namespace (unshare, then clone)
//   thread          start a thread and join it
//   dlopen LIB      load a shared library
//   readfd FD       read a byte from the descriptor FD
//   personality     turn address randomisation off (ADDR_NO_RANDOMIZE)
//   foreign-abi ABI getpid by i386's (int 0x80) or x32's numbers; the filter kills the
//                   process
//   identity        prints "key=value ..." (uid, gid, groups, capability sets,
//                   no_new_privs, dumpable, seccomp mode, network namespace inode) and
//                   returns 0
// An unknown WHAT prints "unknown probe: WHAT" and returns 2.
#include <string_view>

namespace dlp::isolation {

int RunSandboxProbe(std::string_view what, std::string_view arg);

}  // namespace dlp::isolation
