// How the keyword check of a group of files scales with cores: 200 files (text, .docx
// and .pdf written by LibreOffice, .zip of text) go through the daemon's group check
// (concurrentProcess) with 1, 2 and all cores' worth of file tasks, each file
// extracted in pieces and searched for keywords that are absent, so every file is
// read whole. Each run is a child process of its own: its wall time, CPU time and
// peak resident memory are printed, with the speed-up over one task. Median of 3.
//   CheckScaling [files]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "Interface/Repositories/SensitiveCheck.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/keywords/KeywordMatcher.hpp"
#include "support/ArchiveMaker.hpp"

namespace fs = std::filesystem;
using namespace dlp::bench;

namespace {

constexpr size_t kTextLines = 25000;  // about 2 MiB
constexpr size_t kDocumentLines = 6000;
constexpr size_t kSources = 4;  // documents LibreOffice writes per kind, copied round
constexpr int kRounds = 3;

void WriteZip(const fs::path& path, const fs::path& member, int copies) {
    std::ifstream in(member, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<dlp::doctotext::testing::Member> members;
    for (int i = 0; i < copies; ++i) members.push_back({"part" + std::to_string(i) + ".txt", data});
    std::ofstream(path, std::ios::binary)
        << dlp::doctotext::testing::MakeArchive(dlp::doctotext::testing::Writer::Zip, members);
}

// The 200 files: a quarter of each kind.
std::vector<std::string> MakeFiles(const fs::path& dir, size_t count) {
    std::vector<fs::path> sources;
    for (size_t i = 0; i < kSources; ++i) {
        sources.push_back(dir / ("doc" + std::to_string(i) + ".txt"));
        WriteMixedText(sources.back().string(), kDocumentLines, static_cast<unsigned>(i + 1));
    }
    const fs::path docx = dir / "docx", pdf = dir / "pdf";
    fs::create_directories(docx);
    fs::create_directories(pdf);
    if (!ConvertWithLibreOffice(docx, sources, "docx:MS Word 2007 XML") ||
        !ConvertWithLibreOffice(pdf, sources, "pdf")) {
        std::fprintf(stderr, "LibreOffice could not convert the documents\n");
        std::exit(2);
    }
    std::vector<std::string> files;
    for (size_t i = 0; i < count; ++i) {
        const size_t source = i % kSources;
        const fs::path target = dir / ("f" + std::to_string(i));
        switch (i % 4) {
            case 0:
                WriteMixedText(target.string() + ".txt", kTextLines, static_cast<unsigned>(i));
                files.push_back(target.string() + ".txt");
                break;
            case 1:
                fs::copy_file(docx / ("doc" + std::to_string(source) + ".docx"),
                              target.string() + ".docx");
                files.push_back(target.string() + ".docx");
                break;
            case 2:
                fs::copy_file(pdf / ("doc" + std::to_string(source) + ".pdf"),
                              target.string() + ".pdf");
                files.push_back(target.string() + ".pdf");
                break;
            default:
                WriteZip(target.string() + ".zip", sources[source], 4);
                files.push_back(target.string() + ".zip");
                break;
        }
    }
    return files;
}

struct Figure {
    double wall = 0;
    double cpu = 0;
    double peakMiB = 0;
};

// One group check with tasks file tasks, in a child process.
Figure Check(const std::vector<std::string>& files, size_t tasks) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::exit(2);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const dlp::doctotext::KeywordMatcher matcher({"绝密文件", "topsecret", "机密级别"});
        const auto start = Clock::now();
        auto hit = dlp::concurrentProcess(
            files,
            [&](const std::string& path, const dlp::CancelSignal& cancelled) {
                dlp::doctotext::KeywordScan scan(matcher);
                dlp::doctotext::ExtractTextFromFileInPieces(
                    path, static_cast<int64_t>(fs::file_size(path)),
                    [&](std::string_view p, std::string_view) {
                        scan.Feed(p);
                        return !scan.Settled() && !cancelled.Cancelled();
                    });
                dlp::ProcessResult r;
                r.FilePath = path;
                if (auto found = scan.Found()) r.SensitiveWord = matcher.Keyword(*found);
                return r;
            },
            tasks);
        const double seconds = hit ? -1 : Seconds(start);
        if (::write(pipeFds[1], &seconds, sizeof seconds) != sizeof seconds) ::_exit(3);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Figure f;
    if (::read(pipeFds[0], &f.wall, sizeof f.wall) != sizeof f.wall) f.wall = -1;
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto sec = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    f.cpu = sec(usage.ru_utime) + sec(usage.ru_stime);
    f.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const fs::path dir = fs::temp_directory_path() / ("checkscaling-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<std::string> files = MakeFiles(dir, count);
    uintmax_t bytes = 0;
    for (const auto& f : files) bytes += fs::file_size(f);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<size_t> configs = {1, 2};
    if (cores > 2) configs.push_back(cores);
    std::printf("keyword check of %zu files (%.0f MiB: text, .docx, .pdf, .zip), %u cores\n",
                files.size(), static_cast<double>(bytes) / (1 << 20), cores);
    std::printf("%8s %10s %10s %10s %10s\n", "tasks", "wall s", "cpu s", "peak MiB", "speed-up");
    double single = 0;
    for (size_t tasks : configs) {
        std::vector<double> walls, cpus, peaks;
        for (int r = 0; r < kRounds; ++r) {
            const Figure f = Check(files, tasks);
            walls.push_back(f.wall);
            cpus.push_back(f.cpu);
            peaks.push_back(f.peakMiB);
        }
        const double wall = Median(walls);
        if (tasks == 1) single = wall;
        std::printf("%8zu %10.2f %10.2f %10.0f %10.2f\n", tasks, wall, Median(cpus),
                    *std::max_element(peaks.begin(), peaks.end()), single / wall);
    }
    fs::remove_all(dir);
    return 0;
}
