// Speed of our in-process OCR (libtesseract, engines kept between images, as the OCR
// workers run it) beside the `tesseract` command on the same images in the same
// run. The images are drawn first, in a temporary folder: lines of Chinese words
// in WenQuanYi Zen Hei at 300 dpi. Both sides read every image one after the
// other; ours is also timed through the OCR service's pool, the way the library
// runs it (half the cores as workers). CPU time is shown beside wall time: the
// engine's own threads make wall times on a busy machine say little. Then the
// keyword check's recognition (`[check] ocr = true`) through one extraction worker,
// each image a file; and a PDF of 20 pages that are only pictures, checked whole.
//   OcrThroughput [images]
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "common/FileIO.hpp"
#include "common/UsableCores.hpp"
#include "doctotext/KeywordCheck.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"
#include "doctotext/imageextractor/ocr/Recognize.hpp"
#include "isolation/ExtractWorkers.hpp"
#include "support/ScannedPdf.hpp"
#include "support/TextImage.hpp"

namespace fs = std::filesystem;
using namespace dlp::bench;
using namespace dlp::doctotext::ocr;

namespace {

constexpr size_t kDefaultImages = 12;

// About twelve Chinese characters of the benchmark's vocabulary.
std::string ChineseLine(std::mt19937& rng) {
    static constexpr std::string_view kHan[] = {
        "机", "密", "项", "目", "计", "划", "预", "算", "合", "同", "客", "户", "数", "据",
        "安", "全", "审", "报", "告", "内", "部", "资", "料", "销", "售", "研", "发", "工"};
    std::string line;
    for (int i = 0; i < 12; ++i) line += kHan[rng() % std::size(kHan)];
    return line;
}

struct Figure {
    double wall = 0, cpu = 0;
    size_t chars = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : kDefaultImages;
    char tmpl[] = "/tmp/ocr-bench-XXXXXX";
    if (!::mkdtemp(tmpl) || count == 0) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    std::mt19937 rng(7);
    std::vector<std::string> images;
    for (size_t i = 0; i < count; ++i) {
        images.push_back((dir / ("line" + std::to_string(i) + ".png")).string());
        if (const std::string err = dlp::test::WriteTextImage(images.back(), ChineseLine(rng));
            !err.empty()) {
            std::fprintf(stderr, "%s\n", err.c_str());
            fs::remove_all(dir);
            return 1;
        }
    }
    std::printf("drew %zu images of 12 Chinese characters\n", count);

    Figure ours;
    int errors = 0;
    double cpu0 = CpuSeconds(RUSAGE_SELF);
    auto t0 = Clock::now();
    for (const auto& image : images) {
        const OcrRecognition r = RecognizeImageFile(image);
        errors += r.error.has_value();
        ours.chars += r.text.size();
    }
    ours.wall = Seconds(t0);
    ours.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;

    Figure pool;
    {
        OcrServiceOptions options;
        options.cpus = dlp::UsableCores();
        OcrService service(options);
        if (!service.Init()) {
            std::fprintf(stderr, "no OCR pool\n");
            fs::remove_all(dir);
            return 1;
        }
        cpu0 = CpuSeconds(RUSAGE_SELF);
        t0 = Clock::now();
        // Read as they come: the result queue holds only a few. The pool takes as many
        // images as it has workers and as many again waiting (it drops the rest), so
        // an image is handed over only while fewer are outstanding.
        const size_t window = 2 * OcrPoolSize(dlp::UsableCores());
        std::atomic<size_t> read{0};
        std::thread reader([&] {
            for (size_t n = 0; n < images.size(); ++n) {
                if (auto r = service.Results().Pop(std::chrono::minutes(10)))
                    pool.chars += r->Text.size();
                read.fetch_add(1);
                read.notify_one();
            }
        });
        for (size_t i = 0; i < images.size(); ++i) {
            for (size_t done = read.load(); i - done >= window; done = read.load()) read.wait(done);
            service.GetTextFromFile(images[i], 0, "image/png");
        }
        reader.join();
        errors += static_cast<int>(service.DroppedTasks());
        pool.wall = Seconds(t0);
        pool.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    }

    // The check's recognition, in a confined worker (Simplified Chinese and English).
    const std::string worker = std::string(DLP_BINARY_DIR) + "/dlp-extract-worker";
    dlp::isolation::WorkerSettings settings{.workers = 1, .deadline = std::chrono::minutes(10)};
    dlp::isolation::ExtractWorkers workers(worker, settings);
    workers.Prestart();
    const auto matcher =
        std::make_shared<const dlp::doctotext::KeywordMatcher>(std::vector<std::string>{"absent"});
    const auto checkInWorker = [&](const std::string& path, int images) {
        auto fd = dlp::OpenRegularFile(path);
        dlp::isolation::FileToCheck f;
        f.fd = fd ? fd->get() : -1;
        f.name = path;
        f.size = static_cast<int64_t>(fs::file_size(path));
        f.matcher = matcher;
        f.ocr = {true, images, std::chrono::minutes(10)};
        return workers.Check(f).verdict;
    };
    Figure isolated;
    int unread = 0;
    t0 = Clock::now();
    for (const auto& image : images)
        unread += checkInWorker(image, 1).kind != dlp::doctotext::KeywordVerdict::Kind::Clean;
    isolated.wall = Seconds(t0);
    std::vector<std::string> twenty;
    for (size_t i = 0; i < 20; ++i) twenty.push_back(images[i % images.size()]);
    const std::string scans = (dir / "scans.pdf").string();
    {
        std::ofstream out(scans, std::ios::binary);
        out << dlp::test::PdfOfScannedPages(twenty);
    }
    t0 = Clock::now();
    const auto scanned = checkInWorker(scans, 20);
    const double scanWall = Seconds(t0);
    unread += scanned.kind != dlp::doctotext::KeywordVerdict::Kind::Clean;

    Figure peer;
    int failures = 0;
    cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    t0 = Clock::now();
    for (const auto& image : images)
        failures += Run({"tesseract", image, "stdout", "-l", "chi_sim"}) != 0;
    peer.wall = Seconds(t0);
    peer.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;

    const auto n = static_cast<double>(count);
    std::printf("%-34s %9s %9s %9s %11s\n", "", "wall s", "CPU s", "images/s", "text bytes");
    std::printf("%-34s %9.2f %9.2f %9.2f %11zu\n", "in-process, one after the other", ours.wall,
                ours.cpu, n / ours.wall, ours.chars);
    const std::string poolLabel =
        "in-process, pool of " + std::to_string(OcrPoolSize(dlp::UsableCores()));
    std::printf("%-34s %9.2f %9.2f %9.2f %11zu\n", poolLabel.c_str(), pool.wall, pool.cpu,
                n / pool.wall, pool.chars);
    std::printf("%-34s %9.2f %9s %9.2f %11s\n", "the check in a worker, an image a file",
                isolated.wall, "-", n / isolated.wall, "-");
    std::printf("%-34s %9.2f %9.2f %9.2f %11s\n", "tesseract IMAGE stdout -l chi_sim", peer.wall,
                peer.cpu, n / peer.wall, "-");
    std::printf("ratio of images/s in a worker/tesseract: %.2f (the worker reads chi_sim+eng)\n",
                peer.wall / isolated.wall);
    std::printf(
        "a PDF of 20 pages that are only pictures, checked with OCR in a worker: %.2f s "
        "(%s)\n",
        scanWall, scanned.Describe().c_str());
    std::printf(
        "ratio of images/s ours/tesseract: one after the other %.2f, pool %.2f; CPU per "
        "image ours/tesseract %.2f\n",
        peer.wall / ours.wall, peer.wall / pool.wall, ours.cpu / peer.cpu);
    std::printf("(above 1: we are faster)\n");
    fs::remove_all(dir);
    if (ours.chars == 0 || errors > 0 || failures > 0 || unread > 0) {
        std::fprintf(stderr, "%d recognition errors, %d tesseract failures, %d not clean\n", errors,
                     failures, unread);
        return 1;
    }
    return 0;
}
