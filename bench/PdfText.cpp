// Speed of the PDF text extraction (DocPdf) beside pdftotext on the same files in
// the same run. The PDFs are made first, in a temporary folder: LibreOffice
// converts generated multi-page text documents of mixed Chinese and Latin lines
// until they total the requested size. Our figure is GetTextFromFile over every
// file; pdftotext runs once per file with its text sent to /dev/null. Our
// extractor is also timed with a single page worker, to tell the parallel pages
// apart from the rest. CPU time is shown beside wall time: on a machine whose
// cores are busy, the page workers cannot gain and the wall times say little.
//   PdfText [total MiB] [files]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "doctotext/docextractor/DocPdf.hpp"
#include "doctotext/docextractor/pdf/OpenPdf.hpp"
#include "doctotext/docextractor/pdf/ParallelPages.hpp"

namespace fs = std::filesystem;
using namespace dlp::bench;

namespace {

constexpr double kDefaultMiB = 50;
constexpr size_t kDefaultFiles = 6;
// What one generated line costs in LibreOffice's PDF, measured on this text; the
// rounds of conversion correct it.
constexpr double kFirstGuessPdfBytesPerLine = 240;

}  // namespace

int main(int argc, char** argv) {
    const double totalMiB = argc > 1 ? std::atof(argv[1]) : kDefaultMiB;
    const size_t files = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : kDefaultFiles;
    const auto target = static_cast<uintmax_t>(totalMiB * 1024 * 1024);
    char tmpl[] = "/tmp/pdf-bench-XXXXXX";
    if (!::mkdtemp(tmpl) || files == 0) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;

    // Rounds of `files` documents until the PDFs reach the target size.
    auto t0 = Clock::now();
    std::vector<fs::path> pdfs;
    uintmax_t bytes = 0;
    double perLine = kFirstGuessPdfBytesPerLine;
    size_t generatedLines = 0;
    for (unsigned round = 0; bytes < target && round < 4; ++round) {
        const auto lines = static_cast<size_t>(
            static_cast<double>(target - bytes) / static_cast<double>(files) / perLine * 1.05 + 1);
        std::vector<fs::path> texts;
        for (size_t i = 0; i < files; ++i) {
            texts.push_back(dir /
                            ("doc" + std::to_string(round) + "-" + std::to_string(i) + ".txt"));
            WriteMixedText(texts.back().string(), lines, static_cast<unsigned>(round * 1000 + i));
        }
        if (!ConvertWithLibreOffice(dir, texts, "pdf")) {
            std::fprintf(stderr, "soffice failed\n");
            fs::remove_all(dir);
            return 1;
        }
        for (const auto& t : texts) {
            fs::path pdf = t;
            pdf.replace_extension(".pdf");
            std::error_code ec;
            const auto size = fs::file_size(pdf, ec);
            if (ec) {
                std::fprintf(stderr, "soffice made no %s\n", pdf.c_str());
                fs::remove_all(dir);
                return 1;
            }
            bytes += size;
            pdfs.push_back(pdf);
        }
        generatedLines += lines * files;
        perLine = static_cast<double>(bytes) / static_cast<double>(generatedLines);
    }
    const double mib = static_cast<double>(bytes) / (1024 * 1024);
    std::printf("made %zu LibreOffice PDFs, %.1f MiB, in %.0f s\n", pdfs.size(), mib, Seconds(t0));

    const dlp::doctotext::DocPdf ours;
    size_t chars = 0;
    double cpu0 = CpuSeconds(RUSAGE_SELF);
    t0 = Clock::now();
    for (const auto& f : pdfs)
        chars += ours.GetTextFromFile(f.string(), 0, "application/pdf", 1).text.size();
    const double oursTime = Seconds(t0);
    const double oursCpu = CpuSeconds(RUSAGE_SELF) - cpu0;

    size_t oneWorkerChars = 0;
    cpu0 = CpuSeconds(RUSAGE_SELF);
    t0 = Clock::now();
    for (const auto& f : pdfs) {
        std::ifstream in(f, std::ios::binary);
        const std::string pdf((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        if (auto doc = dlp::doctotext::pdf::OpenPdf(pdf))
            for (const auto& page : dlp::doctotext::pdf::ReadPages(pdf, **doc, 1))
                if (page) oneWorkerChars += page->size();
    }
    const double oneWorkerTime = Seconds(t0);
    const double oneWorkerCpu = CpuSeconds(RUSAGE_SELF) - cpu0;

    int failures = 0;
    cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    t0 = Clock::now();
    for (const auto& f : pdfs) failures += Run({"pdftotext", f.string(), "-"}) != 0;
    const double peerTime = Seconds(t0);
    const double peerCpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;

    std::printf("%-26s %9s %9s %9s %12s\n", "", "wall s", "CPU s", "MiB/s", "text bytes");
    const std::string oursLabel =
        "DocPdf, " + std::to_string(std::thread::hardware_concurrency()) + " cores";
    std::printf("%-26s %9.2f %9.2f %9.1f %12zu\n", oursLabel.c_str(), oursTime, oursCpu,
                mib / oursTime, chars);
    std::printf("%-26s %9.2f %9.2f %9.1f %12zu\n", "DocPdf, one page worker", oneWorkerTime,
                oneWorkerCpu, mib / oneWorkerTime, oneWorkerChars);
    std::printf("%-26s %9.2f %9.2f %9.1f %12s\n", "pdftotext FILE -", peerTime, peerCpu,
                mib / peerTime, "-");
    std::printf("ratio ours/pdftotext: wall %.2f, CPU %.2f; one page worker: wall %.2f, CPU %.2f\n",
                oursTime / peerTime, oursCpu / peerCpu, oneWorkerTime / peerTime,
                oneWorkerCpu / peerCpu);
    std::printf("(below 1: we are faster)\n");
    fs::remove_all(dir);
    if (chars == 0 || failures > 0) {
        std::fprintf(stderr, "no text from our extractor or pdftotext failed on %d files\n",
                     failures);
        return 1;
    }
    return 0;
}
