// How the keyword check of a group of files scales with cores: 200 files (text, .docx
// and .pdf written by LibreOffice, .zip of text) go through the daemon's group check
// (concurrentProcess) with 1, 2 and all cores' worth of file tasks, each file
// extracted in pieces and searched for keywords that are absent, so every file is
// read whole. Each run is a child process of its own: its wall time, CPU time and
// peak resident memory are printed, with the speed-up over one task. Median of 3.
// Each configuration runs in-process and isolated (each file read by the daemon's
// extraction workers, as many as there are file tasks); then the cost of one worker
// round trip (a one-line file, in-process beside isolated) and of starting a worker.
//   CheckScaling [files]
//   CheckScaling --round-trips      the worker's figures alone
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
#include "common/FileIO.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/KeywordCheck.hpp"
#include "doctotext/keywords/KeywordMatcher.hpp"
#include "isolation/ExtractWorkers.hpp"
#include "support/ArchiveMaker.hpp"

namespace fs = std::filesystem;
using namespace dlp::bench;

namespace {

constexpr size_t kTextLines = 25000;  // about 2 MiB
constexpr size_t kDocumentLines = 6000;
constexpr size_t kSources = 4;  // documents LibreOffice writes per kind, copied round
constexpr int kRounds = 3;

// Reads the member once and stores it under the names part0.txt, part1.txt and so on, so the
// archive's uncompressed text is copies times the member's size.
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
        // Seeds 1 to 4 give each source its own text, and the same text again on the next run.
        WriteMixedText(sources.back().string(), kDocumentLines, static_cast<unsigned>(i + 1));
    }
    const fs::path docx = dir / "docx", pdf = dir / "pdf";
    fs::create_directories(docx);
    fs::create_directories(pdf);
    // The conversions run one after the other, each waiting for its soffice processes; when the
    // .docx one fails, the .pdf one is not started.
    if (!ConvertWithLibreOffice(docx, sources, "docx:MS Word 2007 XML") ||
        !ConvertWithLibreOffice(pdf, sources, "pdf")) {
        std::fprintf(stderr, "LibreOffice could not convert the documents\n");
        std::exit(2);
    }
    std::vector<std::string> files;
    for (size_t i = 0; i < count; ++i) {
        const size_t source = i % kSources;
        const fs::path target = dir / ("f" + std::to_string(i));
        // The kinds alternate by index, so the group mixes them throughout: 4 makes f4.txt, 5
        // f5.docx, 6 f6.pdf and 7 f7.zip. With a count that is not a multiple of four, the earlier
        // kinds get one file more.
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
                // Four copies of a 6000-line source make 24000 lines, close to the 25000 of a
                // plain text file.
                WriteZip(target.string() + ".zip", sources[source], 4);
                files.push_back(target.string() + ".zip");
                break;
        }
    }
    return files;
}

// One run's figures; a wall of -1 marks a run that gave no valid time.
struct Figure {
    double wall = 0;
    double cpu = 0;
    double peakMiB = 0;
};

const std::string kWorker = std::string(DLP_BINARY_DIR) + "/dlp-extract-worker";

// One file's check through a worker, as the daemon does it: opened here, read there.
dlp::ProcessResult CheckInWorker(dlp::isolation::ExtractWorkers& workers, const std::string& path,
                                 const std::shared_ptr<const dlp::doctotext::KeywordMatcher>& m,
                                 const dlp::CancelSignal& cancelled) {
    dlp::ProcessResult r;
    r.FilePath = path;
    auto fd = dlp::OpenRegularFile(path);
    if (!fd) return r;
    dlp::isolation::FileToCheck file;
    file.fd = fd->get();
    file.name = path;
    file.size = static_cast<int64_t>(fs::file_size(path));
    file.matcher = m;
    file.cancel = &cancelled;
    const auto checked = workers.Check(file);
    if (checked.verdict.kind == dlp::doctotext::KeywordVerdict::Kind::Hit)
        r.SensitiveWord = checked.verdict.keyword;
    return r;
}

// One group check with tasks file tasks, in a child process; isolated: each file is
// read by one of `tasks` extraction workers, started before the clock starts.
Figure Check(const std::vector<std::string>& files, size_t tasks, bool isolated) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::exit(2);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const auto shared = std::make_shared<const dlp::doctotext::KeywordMatcher>(
            std::vector<std::string>{"绝密文件", "topsecret", "机密级别"});
        const dlp::doctotext::KeywordMatcher& matcher = *shared;
        std::unique_ptr<dlp::isolation::ExtractWorkers> workers;
        if (isolated) {
            workers = std::make_unique<dlp::isolation::ExtractWorkers>(
                kWorker, dlp::isolation::WorkerSettings{.workers = tasks});
            workers->Prestart();
        }
        const auto start = Clock::now();
        auto hit = dlp::concurrentProcess(
            files,
            [&](const std::string& path, const dlp::CancelSignal& cancelled) {
                if (workers) return CheckInWorker(*workers, path, shared, cancelled);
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
        workers.reset();  // its workers end, and are counted, before this process does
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

// What a worker adds to one file: a one-line file checked many times in this process
// and through one worker; and what starting a worker costs (until it says it is ready).
void RoundTrips(const fs::path& dir) {
    const std::string small = (dir / "small.txt").string();
    std::ofstream(small) << "a line of text\n";
    const auto matcher =
        std::make_shared<const dlp::doctotext::KeywordMatcher>(std::vector<std::string>{"absent"});
    constexpr int kFiles = 2000;
    dlp::CancelSignal never;
    auto start = Clock::now();
    for (int i = 0; i < kFiles; ++i)
        dlp::doctotext::CheckFileForKeywords(small, static_cast<int64_t>(fs::file_size(small)),
                                             *matcher);
    const double inProcess = Seconds(start) / kFiles;
    dlp::isolation::ExtractWorkers one(kWorker, dlp::isolation::WorkerSettings{.workers = 1});
    one.Prestart();
    start = Clock::now();
    for (int i = 0; i < kFiles; ++i) CheckInWorker(one, small, matcher, never);
    const double isolated = Seconds(start) / kFiles;
    std::printf("one-line file: %.1f us in-process, %.1f us through a worker (+%.1f us a file)\n",
                inProcess * 1e6, isolated * 1e6, (isolated - inProcess) * 1e6);
    std::vector<double> starts;
    for (int i = 0; i < 20; ++i) {
        dlp::isolation::ExtractWorkers pool(kWorker, dlp::isolation::WorkerSettings{.workers = 1});
        start = Clock::now();
        pool.Prestart();
        starts.push_back(Seconds(start));
    }
    std::printf("a worker's start, until it is confined and ready: %.1f ms (median of 20)\n",
                Median(starts) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = fs::temp_directory_path() / ("checkscaling-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    if (argc > 1 && std::string_view(argv[1]) == "--round-trips") {
        RoundTrips(dir);
        fs::remove_all(dir);
        return 0;
    }
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::vector<std::string> files = MakeFiles(dir, count);
    uintmax_t bytes = 0;
    for (const auto& f : files) bytes += fs::file_size(f);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<size_t> configs = {1, 2};
    if (cores > 2) configs.push_back(cores);
    std::printf("keyword check of %zu files (%.0f MiB: text, .docx, .pdf, .zip), %u cores\n",
                files.size(), static_cast<double>(bytes) / (1 << 20), cores);
    std::printf("%8s %10s %10s %10s %10s %10s %14s\n", "tasks", "mode", "wall s", "cpu s",
                "peak MiB", "speed-up", "isolated/in");
    double single = 0;
    for (size_t tasks : configs) {
        // The two modes alternate round by round, so that both see the same machine.
        std::vector<double> walls[2], cpus[2], peaks[2];
        for (int r = 0; r < kRounds; ++r) {
            for (int isolated = 0; isolated < 2; ++isolated) {
                const Figure f = Check(files, tasks, isolated == 1);
                walls[isolated].push_back(f.wall);
                cpus[isolated].push_back(f.cpu);
                peaks[isolated].push_back(f.peakMiB);
            }
        }
        if (tasks == 1) single = Median(walls[0]);
        for (int isolated = 0; isolated < 2; ++isolated) {
            const double wall = Median(walls[isolated]);
            std::printf("%8zu %10s %10.2f %10.2f %10.0f %10.2f", tasks,
                        isolated ? "isolated" : "in-process", wall, Median(cpus[isolated]),
                        *std::max_element(peaks[isolated].begin(), peaks[isolated].end()),
                        single / wall);
            if (isolated) std::printf(" %14.2f", wall / Median(walls[0]));
            std::printf("\n");
        }
    }
    RoundTrips(dir);
    fs::remove_all(dir);
    return 0;
}
