#include "isolation/SandboxProbe.hpp"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp::isolation {
namespace {

// What one attempt came to: 0 when it succeeded, else why not.
struct Outcome {
    int errnum = 0;
    std::string text;  // instead of errno's text (dlopen's message)
};

Outcome Errno() {
    return {errno, {}};
}

template <class T>
bool ParseNumber(std::string_view s, T& value) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

Outcome Open(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Errno();
    char byte;
    if (::read(fd.get(), &byte, 1) < 0) return Errno();
    return {};
}

Outcome Create(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) return Errno();
    return {};
}

Outcome Connect(const std::string& target) {
    if (target.starts_with('/')) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) return Errno();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (target.size() >= sizeof addr.sun_path) return {ENAMETOOLONG, {}};
        std::memcpy(addr.sun_path, target.data(), target.size());
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return Errno();
        return {};
    }
    uint16_t port = 0;
    if (!ParseNumber(target, port)) return {EINVAL, {}};
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return Errno();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Errno();
    return {};
}

// In this process: a program that does start replaces the probe, which then prints
// no "refused" line, and its exit status is the answer (/bin/false's 1: allowed).
Outcome Exec(const std::string& path) {
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    return Errno();
}

// A child process of the worker's own (a thread is not one).
Outcome Fork() {
    const pid_t pid = ::fork();
    if (pid < 0) return Errno();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return {};
}

Outcome Ptrace(const std::string& arg) {
    pid_t pid = 0;
    if (!ParseNumber(arg, pid)) return {EINVAL, {}};
    if (::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) != 0) return Errno();
    ::waitpid(pid, nullptr, __WALL);
    ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    return {};
}

Outcome Mount(const std::string& path) {
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, nullptr) != 0) return Errno();
    ::umount2(path.c_str(), MNT_DETACH);
    return {};
}

Outcome Capability(const std::string& path) {
    if (::setuid(0) == 0) return {};
    if (path.empty()) return Errno();
    if (::chown(path.c_str(), 0, 0) == 0) return {};
    return Errno();
}

Outcome Memory(const std::string& arg) {
    size_t mib = 0;
    if (!ParseNumber(arg, mib)) return {EINVAL, {}};
    const size_t size = mib << 20;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return Errno();
    const long page = ::sysconf(_SC_PAGESIZE);
    for (size_t at = 0; at < size; at += static_cast<size_t>(page))
        static_cast<volatile char*>(p)[at] = 1;
    ::munmap(p, size);
    return {};
}

Outcome FileSize() {
    UniqueFd fd(::memfd_create("probe", MFD_CLOEXEC));
    if (!fd) return Errno();
    const std::vector<char> block(4096, 'x');
    if (::write(fd.get(), block.data(), block.size()) < 0) return Errno();
    return {};
}

Outcome Namespace() {
    if (::unshare(CLONE_NEWUSER) == 0) return {};
    long pid = ::syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, 0);
    if (pid == 0) ::_exit(0);
    if (pid < 0) return Errno();
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
    return {};
}

Outcome Thread() {
    try {
        bool ran = false;
        std::thread t([&ran] { ran = true; });
        t.join();
        return {ran ? 0 : EAGAIN, {}};
    } catch (const std::system_error& e) {
        return {e.code().value(), {}};
    }
}

Outcome Dlopen(const std::string& library) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return {EACCES, why ? why : "dlopen failed"};
    }
    ::dlclose(handle);
    return {};
}

Outcome ReadFd(const std::string& arg) {
    int fd = -1;
    if (!ParseNumber(arg, fd)) return {EINVAL, {}};
    char byte;
    if (::read(fd, &byte, 1) < 0) return Errno();
    return {};
}

// getpid by the other ABIs' numbers: i386's through int 0x80, x32's with its flag bit.
Outcome ForeignAbi(const std::string& abi) {
    long result = 0;
    if (abi == "i386") {
        result = 20;
        asm volatile("int $0x80" : "+a"(result) : : "memory");
        if (result < 0) return {static_cast<int>(-result), {}};
        return {};
    }
    if (abi == "x32") {
        constexpr long kX32Flag = 0x40000000;
        if (::syscall(kX32Flag | SYS_getpid) < 0) return Errno();
        return {};
    }
    return {EINVAL, {}};
}

Outcome Personality() {
    constexpr unsigned long kAddrNoRandomize = 0x0040000;
    if (::syscall(SYS_personality, kAddrNoRandomize) < 0) return Errno();
    return {};
}

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%#llx", static_cast<unsigned long long>(v));
    return v ? buf : "0";
}

int Identity() {
    uid_t r, e, s;
    gid_t rg, eg, sg;
    ::getresuid(&r, &e, &s);
    ::getresgid(&rg, &eg, &sg);
    std::string line = "uid=" + std::to_string(r) + " euid=" + std::to_string(e) +
                       " suid=" + std::to_string(s) + " gid=" + std::to_string(rg) +
                       " egid=" + std::to_string(eg) + " sgid=" + std::to_string(sg);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    line += " groups=";
    for (int i = 0; i < n; ++i)
        line += (i ? "," : "") + std::to_string(groups[static_cast<size_t>(i)]);

    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ::syscall(SYS_capget, &header, data);
    auto join = [&](auto member) {
        return uint64_t{data[0].*member} | uint64_t{data[1].*member} << 32;
    };
    uint64_t bounding = 0, ambient = 0;
    for (int cap = 0; cap < 64; ++cap) {
        if (::prctl(PR_CAPBSET_READ, cap) == 1) bounding |= uint64_t{1} << cap;
        if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0) == 1)
            ambient |= uint64_t{1} << cap;
    }
    line += " capeff=" + Hex(join(&__user_cap_data_struct::effective)) +
            " capprm=" + Hex(join(&__user_cap_data_struct::permitted)) +
            " capinh=" + Hex(join(&__user_cap_data_struct::inheritable)) +
            " capbnd=" + Hex(bounding) + " capamb=" + Hex(ambient);
    line += " no_new_privs=" + std::to_string(::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0));
    line += " dumpable=" + std::to_string(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    line += " seccomp=" + std::to_string(::prctl(PR_GET_SECCOMP, 0, 0, 0, 0));
    struct stat st {};
    line += " netns=" +
            (::stat("/proc/self/ns/net", &st) == 0 ? std::to_string(st.st_ino) : std::string("?"));
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int RunSandboxProbe(std::string_view what, std::string_view argView) {
    const std::string arg(argView);
    if (what == "identity") return Identity();
    const std::map<std::string_view, std::function<Outcome()>> probes = {
        {"open", [&] { return Open(arg); }},
        {"write", [&] { return Create(arg); }},
        {"connect", [&] { return Connect(arg); }},
        {"exec", [&] { return Exec(arg); }},
        {"fork", [] { return Fork(); }},
        {"ptrace", [&] { return Ptrace(arg); }},
        {"mount", [&] { return Mount(arg); }},
        {"capability", [&] { return Capability(arg); }},
        {"memory", [&] { return Memory(arg); }},
        {"fsize", [] { return FileSize(); }},
        {"namespace", [] { return Namespace(); }},
        {"thread", [] { return Thread(); }},
        {"dlopen", [&] { return Dlopen(arg); }},
        {"readfd", [&] { return ReadFd(arg); }},
        {"foreign-abi", [&] { return ForeignAbi(arg); }},
        {"personality", [] { return Personality(); }},
    };
    auto probe = probes.find(what);
    if (probe == probes.end()) {
        std::printf("unknown probe: %.*s\n", static_cast<int>(what.size()), what.data());
        std::fflush(stdout);
        return 2;
    }
    Outcome outcome = probe->second();
    if (outcome.errnum == 0)
        std::printf("allowed\n");
    else
        std::printf("refused: %s\n",
                    (outcome.text.empty() ? ErrnoText(outcome.errnum) : outcome.text).c_str());
    std::fflush(stdout);
    return outcome.errnum == 0 ? 1 : 0;
}

}  // namespace dlp::isolation
