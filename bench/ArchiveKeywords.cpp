// `dlp-extract --keywords` over a ~500 MiB .tar.gz of text files and over a ZIP of
// the same files, beside `ugrep -z -F -f` (which searches inside archives) on the
// same archives with the same keywords, in the same run: the two alternate, 5 rounds,
// and the median time of each is shown with the largest peak memory. The keywords are
// absent, so both read everything. Then the bombs, ours alone: a ZIP whose first
// member is 3 GiB of one byte (a zero byte: binary; a letter: text, which the member
// limit cuts at 1 GiB), followed by a member holding a keyword, which must be found.
// Data is made in /tmp and removed afterwards.
#include <archive.h>
#include <archive_entry.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"

namespace {

using dlp::bench::Clock;
using dlp::bench::Median;
constexpr int kRounds = 5;
constexpr size_t kBombMiB = 3072;
constexpr size_t kTotal = 500u << 20;
constexpr size_t kFileSize = 4u << 20;

std::string TextFile(std::mt19937& rng) {
    static const char* words[] = {"文件",   "plan", "report", "数据",  "安全", "meeting",
                                  "budget", "项目", "季度",   "alpha", "内容", "status"};
    std::string s;
    s.reserve(kFileSize + 128);
    while (s.size() < kFileSize) {
        for (int i = 0; i < 10; ++i) {
            s += words[rng() % 12];
            s += ' ';
        }
        s += '\n';
    }
    return s;
}

// Writes the archive with libarchive: format zip, or ustar + gzip filter.
void Write(const std::string& path, bool zip, int files) {
    archive* a = archive_write_new();
    if (zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_ustar(a);
        archive_write_add_filter_gzip(a);
    }
    archive_write_open_filename(a, path.c_str());
    std::mt19937 rng(7);
    for (int i = 0; i < files; ++i) {
        const std::string data = TextFile(rng);
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, ("docs/f" + std::to_string(i) + ".txt").c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// A ZIP of mib MiB of one byte, then a member holding a keyword.
void WriteBomb(const std::string& path, char byte) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_format_option(a, "zip", "compression-level", "1");
    archive_write_open_filename(a, path.c_str());
    const std::string mib(1u << 20, byte);
    const std::string secret = "这一行有绝密文件\n";
    const struct {
        const char* name;
        int64_t size;
    } members[] = {{"big.bin", static_cast<int64_t>(kBombMiB << 20)},
                   {"secret.txt", static_cast<int64_t>(secret.size())}};
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, m.size);
        archive_write_header(a, e);
        if (m.size == static_cast<int64_t>(secret.size()))
            archive_write_data(a, secret.data(), secret.size());
        else
            for (size_t i = 0; i < kBombMiB; ++i) archive_write_data(a, mib.data(), mib.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

struct Figure {
    double seconds = 0;
    double peakMiB = 0;  // the command's largest resident set
    int status = 0;
};

// Runs cmd through the shell; its time and peak memory (of the shell's child,
// which the shell execs into).
Figure Run(const std::string& cmd) {
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (rc != 0 && rc != 1) std::fprintf(stderr, "failed (%d): %s\n", rc, cmd.c_str());
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0, rc};
}

// The median time and the largest peak of rounds runs.
Figure Summary(const std::vector<Figure>& runs) {
    std::vector<double> times;
    Figure out;
    for (const Figure& f : runs) {
        times.push_back(f.seconds);
        out.peakMiB = std::max(out.peakMiB, f.peakMiB);
    }
    out.seconds = Median(times);
    return out;
}

}  // namespace

int main() {
    const std::string tool = std::string(DLP_BINARY_DIR) + "/dlp-extract";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dlp-bench-archives";
    std::filesystem::create_directories(dir);
    const std::string tgz = (dir / "docs.tar.gz").string();
    const std::string zip = (dir / "docs.zip").string();
    const int files = static_cast<int>(kTotal / kFileSize);
    Write(tgz, false, files);
    Write(zip, true, files);
    const std::string keywordList = (dir / "keywords.txt").string();
    const std::string strategy = (dir / "strategy.json").string();
    std::ofstream(keywordList) << "绝密文件\ntopsecret\n";
    std::ofstream(strategy) << R"({"keywords": ["绝密文件", "topsecret"]})";
    std::printf("%-10s %12s %10s %12s %10s %8s\n", "archive", "dlp-extract", "peak MiB", "ugrep -z",
                "peak MiB", "ratio");
    const auto check = [&](const std::string& path) {
        return "env -u DEBUG '" + tool + "' --keywords '" + strategy + "' '" + path + "'";
    };
    for (const auto& [label, path] : {std::pair{"tar.gz", tgz}, std::pair{"zip", zip}}) {
        std::vector<Figure> ours, peer;
        for (int r = 0; r < kRounds; ++r) {
            ours.push_back(Run(check(path) + " > /dev/null"));
            peer.push_back(Run("ugrep -z -F -f '" + keywordList + "' '" + path + "' > /dev/null"));
        }
        const Figure o = Summary(ours), p = Summary(peer);
        std::printf("%-10s %11.2fs %10.0f %11.2fs %10.0f %8.2f\n", label, o.seconds, o.peakMiB,
                    p.seconds, p.peakMiB, o.seconds / p.seconds);
    }
    std::printf(
        "(%d text files of %zu MiB; median of %d alternating rounds; ratio = dlp-extract time "
        "/ ugrep time, below 1.0: dlp-extract is faster)\n",
        files, kFileSize >> 20, kRounds);
    std::filesystem::remove(tgz);
    std::filesystem::remove(zip);

    std::printf("\n%-24s %12s %10s %s\n", "bomb", "dlp-extract", "peak MiB", "keyword found");
    for (const auto& [label, byte] :
         {std::pair{"3 GiB of zero bytes", '\0'}, std::pair{"3 GiB of one letter", 'a'}}) {
        const std::string bomb = (dir / "bomb.zip").string();
        WriteBomb(bomb, byte);
        std::vector<Figure> runs;
        bool found = true;
        for (int r = 0; r < kRounds; ++r) {
            runs.push_back(Run(check(bomb) + " > /dev/null"));
            found = found && runs.back().status == 1;
        }
        const Figure f = Summary(runs);
        std::printf("%-24s %11.2fs %10.0f %s\n", label, f.seconds, f.peakMiB, found ? "yes" : "NO");
        std::filesystem::remove(bomb);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
