// ConfigPolicy on a 1 GiB file, from the call to the result callback: the checks with the
// hash of the source under a read lease, then the background copy that reads it again
// (without hashing while the lease holds) and syncs the target, as the daemon runs them
// (StrategyCheck, with a scratch directory standing for the medium). The peer is `openssl dgst
// -sha256` followed by `cp` of the same file. 5 rounds, ours and the peer's alternating; each time
// is the median of its rounds and the ratio (our time / the peer's time) the median of the rounds'
// ratios: below 1 is faster. A second row adds `sync` of cp's target to the peer, since our result
// waits for the copy to be on the medium (fsync) and cp's does not. The parts follow: the checks
// (until StrategyCheck returns, as the D-Bus reply would) and the copy after them, the
// peer's dgst and cp (differences of medians).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "BenchSupport.hpp"
#include "Interface/Repositories/CheckFile.hpp"
#include "Interface/Repositories/TransferRepository.hpp"
#include "common/UniqueFd.hpp"

namespace {

namespace fs = std::filesystem;
using dlp::bench::Clock;
using dlp::bench::Median;
using dlp::bench::Seconds;

constexpr size_t kFileSize = size_t{1} << 30;
constexpr int kRounds = 5;

bool makeFile(const std::string& path) {
    dlp::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd) return false;
    std::vector<char> block(8 * 1024 * 1024);
    std::mt19937_64 rng(42);
    for (size_t written = 0; written < kFileSize; written += block.size()) {
        for (size_t i = 0; i + 8 <= block.size(); i += 8) {
            uint64_t v = rng();
            std::memcpy(block.data() + i, &v, 8);
        }
        if (::write(fd.get(), block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            return false;
    }
    return true;
}

// The call's environment: the scratch "stick" is the mount point of /dev/sdz1 in a mount
// table of its own, its file system standing for the device; the result goes to report.
using Reported = std::tuple<std::string, int, std::string>;
dlp::TransferEnv stickEnv(const std::string& table, const std::string& stick,
                          std::shared_ptr<std::promise<Reported>>& report) {
    dlp::TransferEnv env;
    std::FILE* f = std::fopen(table.c_str(), "w");
    if (f) {
        std::fprintf(f, "/dev/sda1 / ext4 rw 0 0\n/dev/sdz1 %s vfat rw 0 0\n", stick.c_str());
        std::fclose(f);
    }
    env.mountsPath = table;
    env.deviceCheck = [](const std::string& d) -> dlp::Result<bool> { return d == "/dev/sdz1"; };
    struct stat st {};
    ::stat(stick.c_str(), &st);
    env.deviceNumber = [dev = st.st_dev](const std::string& d) -> dlp::Result<dev_t> {
        if (d == "/dev/sdz1") return dev;
        return dlp::Fail(d + ": not a block device");
    };
    env.callback = [&report](const std::string& o, int s, const std::string& m) -> dlp::Status {
        report->set_value({o, s, m});
        return {};
    };
    return env;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/dlp-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl, file = dir + "/payload.bin", stick = dir + "/stick",
                      theirs = dir + "/theirs", table = dir + "/mounts";
    fs::create_directory(stick);
    fs::create_directory(theirs);
    if (!makeFile(file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        fs::remove_all(dir);
        return 1;
    }
    const auto digest = dlp::Sha256File(file);
    if (!digest.hex) {
        std::fprintf(stderr, "cannot hash %s\n", file.c_str());
        fs::remove_all(dir);
        return 1;
    }
    const std::string expected = *digest.hex;
    auto report = std::make_shared<std::promise<Reported>>();
    const dlp::TransferEnv env = stickEnv(table, stick, report);

    bool ok = true;
    std::vector<double> ours, peer, ratios, check, dgst, durable, durableRatios;
    for (int round = 0; round < kRounds && ok; ++round) {
        fs::remove(stick + "/payload.bin");
        report = std::make_shared<std::promise<Reported>>();
        auto reported = report->get_future();
        auto t0 = Clock::now();
        ok = dlp::StrategyCheck("ORD", file, expected, stick, 1, env).has_value();
        check.push_back(Seconds(t0));
        ok = ok && reported.get() == Reported{"ORD", 1, "sucess"};
        ours.push_back(Seconds(t0));

        fs::remove(theirs + "/payload.bin");
        t0 = Clock::now();
        ok = ok && dlp::bench::Run({"openssl", "dgst", "-sha256", "-r", file}) == 0;
        dgst.push_back(Seconds(t0));
        ok = ok && dlp::bench::Run({"cp", file, theirs + "/payload.bin"}) == 0;
        peer.push_back(Seconds(t0));
        ratios.push_back(ours.back() / peer.back());
        // The copy made durable as ours is before its result: cp's target synced.
        auto t1 = Clock::now();
        ok = ok && dlp::bench::Run({"sync", theirs + "/payload.bin"}) == 0;
        durable.push_back(peer.back() + Seconds(t1));
        durableRatios.push_back(ours.back() / durable.back());
    }
    const bool copied = ok && dlp::Sha256File(stick + "/payload.bin").hex == expected;

    std::printf(
        "ConfigPolicy on a 1 GiB file, call to result (median of %d alternating rounds; "
        "ratio = our time / peer time)\n",
        kRounds);
    std::printf("ours %.3f s   openssl dgst -sha256 + cp %.3f s   ratio %.2f\n", Median(ours),
                Median(peer), Median(ratios));
    std::printf("ours %.3f s   openssl dgst -sha256 + cp + sync of the copy %.3f s   ratio %.2f\n",
                Median(ours), Median(durable), Median(durableRatios));
    std::printf("  ours: checks %.3f s, then copy to result %.3f s; peer: dgst %.3f s, cp %.3f s\n",
                Median(check), Median(ours) - Median(check), Median(dgst),
                Median(peer) - Median(dgst));
    std::printf("result reported: %s, copy matches: %s\n", ok ? "yes" : "NO",
                copied ? "yes" : "NO");
    fs::remove_all(dir);
    return ok && copied ? 0 : 1;
}
