#pragma once
// What the benchmarks share: running a peer program, timing, and generated text
// of mixed Chinese and Latin words for documents made at benchmark time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dlp::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The median of a set of figures (the mean of the middle two for an even count).
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// User and system time of this process (RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN).
inline double CpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    const auto sec = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

// Starts argv[0] from PATH (or a path) with standard error, and standard output
// when quiet, sent to /dev/null; with `outFd`, standard output goes there and
// the child closes `closeFd` (the pipe's other end).
inline pid_t Spawn(std::vector<std::string> argv, bool quiet, int outFd = -1, int closeFd = -1) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (outFd >= 0) {
            ::dup2(outFd, 1);
            ::close(outFd);
            ::close(closeFd);
        } else if (quiet && !std::freopen("/dev/null", "w", stdout)) {
            ::_exit(126);
        }
        if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status, -1 for a signal or a failed start.
inline int Wait(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int Run(std::vector<std::string> argv) {
    return Wait(Spawn(std::move(argv), true));
}

// Wall and CPU seconds of one timed run.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

// Times `work` done in this process (CPU: RUSAGE_SELF, all threads) or by the
// children it waits for (RUSAGE_CHILDREN).
template <class Work>
Timing Time(int who, Work&& work) {
    const double cpu0 = CpuSeconds(who);
    const auto t0 = Clock::now();
    work();
    return {Seconds(t0), CpuSeconds(who) - cpu0};
}

// The standard output of a program (standard error dropped); empty when it
// cannot start.
inline std::string Output(std::vector<std::string> argv) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = Spawn(std::move(argv), false, fds[1], fds[0]);
    ::close(fds[1]);
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    Wait(pid);
    return out;
}

// A folder of the build tree for documents made at benchmark time, kept from
// one run to the next (LibreOffice takes minutes over large documents).
inline std::filesystem::path GeneratedDir(const std::string& name) {
    const auto dir = std::filesystem::path(DLP_BINARY_DIR) / "generated" / "bench" / name;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Converts the sources into dir with LibreOffice (`to` is soffice's --convert-to
// argument), one soffice with its own profile per core, each taking its share.
inline bool ConvertWithLibreOffice(const std::filesystem::path& dir,
                                   const std::vector<std::filesystem::path>& sources,
                                   const std::string& to) {
    const size_t procs =
        std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), sources.size()));
    std::vector<pid_t> pids;
    for (size_t p = 0; p < procs; ++p) {
        std::vector<std::string> argv = {
            "soffice",
            "-env:UserInstallation=file://" + (dir / ("profile" + std::to_string(p))).string(),
            "--headless",
            "--convert-to",
            to,
            "--outdir",
            dir.string()};
        for (size_t i = p; i < sources.size(); i += procs) argv.push_back(sources[i].string());
        pids.push_back(Spawn(std::move(argv), true));
    }
    bool ok = true;
    for (pid_t pid : pids) ok = Wait(pid) == 0 && ok;
    return ok;
}

// One word, Chinese (two to five characters) or Latin, appended to `out`.
inline void AppendMixedWord(std::string& out, std::mt19937& rng) {
    static constexpr std::string_view kHan[] = {
        "机", "密", "项", "目", "计", "划", "预", "算", "合", "同", "客", "户", "数", "据",
        "安", "全", "审", "报", "告", "内", "部", "资", "料", "销", "售", "研", "发", "工"};
    static constexpr std::string_view kLatin[] = {
        "confidential", "plan",     "budget", "quarter", "revenue",  "project",
        "customer",     "contract", "audit",  "review",  "security", "delivery"};
    if (rng() % 2) {
        for (unsigned n = 2 + rng() % 4; n > 0; --n) out += kHan[rng() % std::size(kHan)];
    } else {
        out += kLatin[rng() % std::size(kLatin)];
    }
}

// `count` mixed words separated by spaces.
inline std::string MixedWords(size_t count, std::mt19937& rng) {
    std::string words;
    for (size_t w = 0; w < count; ++w) {
        if (w) words.push_back(' ');
        AppendMixedWord(words, rng);
    }
    return words;
}

// A line of a dozen words, about half of them Chinese, numbered first.
inline std::string MixedLine(size_t number, std::mt19937& rng) {
    std::string line = std::to_string(number);
    for (int w = 0; w < 12; ++w) {
        line.push_back(' ');
        AppendMixedWord(line, rng);
    }
    return line;
}

// Numbered mixed lines, one per line.
inline void WriteMixedText(const std::string& path, size_t lines, unsigned seed) {
    std::mt19937 rng(seed);
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < lines; ++i) out << MixedLine(i, rng) << '\n';
}

}  // namespace dlp::bench
