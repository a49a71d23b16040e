#pragma once
// The confinement an extraction worker puts itself in before it reads the first byte
// of an untrusted file: no other descriptors, no network, an unprivileged account
// without capabilities, no way to gain privileges, bounded memory, no file writes,
// reads only beneath a few data folders (Landlock), and a seccomp filter that refuses
// the system calls a parser never needs. Every step is one-way: the process can never
// leave the sandbox, so a worker calls this once, early, single-threaded.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp::isolation {

// The account a worker becomes when started as root; "nobody" when it does not exist.
inline constexpr const char* kWorkerUser = "dlp-extract";
inline constexpr const char* kFallbackUser = "nobody";
inline constexpr uint64_t kDefaultAddressSpace = uint64_t{1} << 30;

struct SandboxPolicy {
    std::string user = kWorkerUser;                // account to become when started as root
    uint64_t addressSpace = kDefaultAddressSpace;  // RLIMIT_AS in bytes (0: leave as is)
    std::vector<std::string> readable;             // folders and files the worker may read
    // Files opened for reading before the account changes, for a worker that would not
    // reach them as its account (its own modules in a folder only root may enter); the
    // descriptors are handed back in the report.
    std::vector<std::string> preopen;
    int keepFd = 3;  // descriptors other than 0, 1, 2 and this one are closed (-1: none)
};

// The worker's policy: it may read the OCR language data, the fonts and their
// configuration and cache, poppler's data, and what the dynamic loader needs to load
// the heavy engines on first use; only those of these paths that exist.
SandboxPolicy DefaultWorkerPolicy();

// What EnterSandbox applied, for the worker's log: the account it became and the
// steps it left out and why (Landlock on a kernel without it, the address-space limit
// in a sanitizer build, the root-only steps when not started as root).
struct SandboxReport {
    std::string user;  // empty when not started as root (the account was kept)
    uid_t uid = 0;
    gid_t gid = 0;
    int landlockAbi = 0;  // the Landlock ABI in force, 0 when none
    bool networkNamespace = false;
    bool addressSpaceLimited = false;
    std::vector<std::string> skipped;  // "landlock: not offered by the kernel (...)"
    std::vector<int> preopened;        // policy.preopen's descriptors, -1 where one failed

    // One line: "user nobody (65534:65534), landlock ABI 6, ...; skipped: ...".
    std::string Text() const;
};

// Whether this build limits the address space: not under AddressSanitizer or
// ThreadSanitizer, whose shadow memory reserves terabytes of address space.
bool AddressSpaceLimitApplies();

// Applies, in this order: closes every other descriptor; (when root) enters a new
// network namespace; drops the capability bounding set while still root; (when root)
// leaves every supplementary group and becomes the policy's account, or "nobody",
// refusing to stay root; clears the remaining capabilities and checks with capget;
// sets no_new_privs and clears dumpable; sets RLIMIT_AS, RLIMIT_FSIZE 0 (ignoring
// SIGXFSZ, so that a write to a regular file fails with EFBIG, standard output and
// error included when they are files) and RLIMIT_CORE 0; restricts the file system (and, where the
// kernel can, the network) with Landlock; loads the seccomp filter. Fails, naming the step, when
// any step fails, except Landlock missing from the kernel, which is reported. Refuses to run with
// more than one thread, since several of these steps hold for the calling thread only. On failure
// the process is left half-confined and must exit.
Status EnterSandbox(const SandboxPolicy& policy, SandboxReport* report = nullptr);

}  // namespace dlp::isolation
