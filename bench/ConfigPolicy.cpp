// ConfigPolicy's two costs on a 1 GiB file: the SHA-256 of the hash check beside
// `openssl dgst -sha256`, and the copy beside `cp`, on the same file in the same run.
// Each figure is the best of several alternating rounds; the ratio is peer time / our
// time (1.0 = as fast as the peer, above 1 = faster).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Interface/Repositories/CheckFile.hpp"
#include "Interface/Repositories/TransferFile.hpp"
#include "common/UniqueFd.hpp"

namespace {

constexpr size_t kFileSize = size_t{1} << 30;
constexpr int kRounds = 5;

double seconds(const std::function<bool()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    if (!run()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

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

void report(const char* what, double ours, double peer, const char* peerName) {
    std::printf("%-6s ours %.3f s (%.0f MiB/s)   %-22s %.3f s (%.0f MiB/s)   ratio %.2f\n", what,
                ours, 1024 / ours, peerName, peer, 1024 / peer, peer / ours);
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/dlp-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl, file = dir + "/payload.bin", ours = dir + "/ours",
                      theirs = dir + "/theirs";
    fs::create_directory(ours);
    fs::create_directory(theirs);
    if (!makeFile(file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        fs::remove_all(dir);
        return 1;
    }
    dlp::UniqueFd oursDir(::open(ours.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    std::string expected;
    double hashOurs = 1e9, hashPeer = 1e9, copyOurs = 1e9, copyPeer = 1e9;
    const std::string dgst = "openssl dgst -sha256 -r " + file + " > " + dir + "/dgst.txt";
    const std::string cp = "cp " + file + " " + theirs + "/payload.bin";
    for (int round = 0; round < kRounds; ++round) {
        hashOurs = std::min(hashOurs, seconds([&] {
                                auto d = dlp::Sha256File(file);
                                if (d.hex) expected = *d.hex;
                                return d.hex.has_value();
                            }));
        hashPeer = std::min(hashPeer, seconds([&] { return std::system(dgst.c_str()) == 0; }));
        copyOurs =
            std::min(copyOurs, seconds([&] {
                         fs::remove(ours + "/payload.bin");
                         auto fd = dlp::OpenTransferSource(file);
                         if (!fd) return false;
                         const dlp::ApprovedSource source{std::move(*fd), file, expected};
                         return dlp::copyFile(source, ours, oursDir.get()).status.has_value();
                     }));
        copyPeer = std::min(copyPeer, seconds([&] {
                                fs::remove(theirs + "/payload.bin");
                                return std::system(cp.c_str()) == 0;
                            }));
    }
    std::FILE* f = std::fopen((dir + "/dgst.txt").c_str(), "r");
    char line[128] = {};
    bool same = f && std::fgets(line, sizeof line, f) && std::string(line, 64) == expected;
    if (f) std::fclose(f);
    bool copied = fs::file_size(ours + "/payload.bin") == kFileSize;

    std::printf("ConfigPolicy on a 1 GiB file (best of %d rounds; ratio = peer / ours)\n", kRounds);
    report("hash", hashOurs, hashPeer, "openssl dgst -sha256");
    report("copy", copyOurs, copyPeer, "cp");
    std::printf("digests agree: %s, copy complete: %s\n", same ? "yes" : "NO",
                copied ? "yes" : "NO");
    fs::remove_all(dir);
    return same && copied ? 0 : 1;
}
