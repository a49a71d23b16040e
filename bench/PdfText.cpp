// Speed of the PDF text extraction (DocPdf) beside pdftotext on the same files in
// the same run: 50 MiB of LibreOffice PDFs, our GetTextFromFile over every file
// (its pages read in parallel) against pdftotext run once per file with its
// text sent to /dev/null, the two alternating, five rounds; the ratio is the
// median of the rounds' ratios (our time / pdftotext's). Our extractor is also
// timed once with a single page worker, to tell the parallel pages apart from
// the rest. The whole command is timed too, as a user runs it: one
// `dlp-extract FILE...` over all the files (its output sent to /dev/null), which
// adds the process's start, the engine module's loading and the printing, and
// lets the command overlap one document with the next; it takes its place in the
// same alternating rounds. CPU time is shown beside wall time: on a machine whose
// cores are busy, the page workers cannot gain and the wall times say little. The
// words of all the texts are counted, so that an extractor that drops pages
// cannot look fast.
//
// The PDFs are made by LibreOffice from generated multi-page text documents of
// mixed Chinese and Latin lines until they total the requested size, and kept
// in the build tree for the next run.
//   PdfText [total MiB] [files] [dlp-extract program, default the build's]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.hpp"
#include "common/UsableCores.hpp"
#include "doctotext/docextractor/DocPdf.hpp"
#include "pdf-engine/OpenPdf.hpp"
#include "pdf-engine/ParallelPages.hpp"
#include "support/PeerTools.hpp"

namespace fs = std::filesystem;
using namespace dlp::bench;

namespace {

constexpr double kDefaultMiB = 50;
constexpr size_t kDefaultFiles = 6;
// What one generated line costs in LibreOffice's PDF, measured on this text; the
// rounds of conversion correct it.
constexpr double kFirstGuessPdfBytesPerLine = 240;
constexpr int kRounds = 5;
// Bump when the documents change, so that older ones are made anew.
constexpr const char* kVersion = "v1";
// Lists the PDFs of a complete set, one name a line.
constexpr const char* kListName = "pdfs.list";

std::vector<fs::path> readList(const fs::path& dir) {
    std::vector<fs::path> pdfs;
    std::ifstream in(dir / kListName);
    for (std::string name; std::getline(in, name);)
        if (!name.empty()) pdfs.push_back(dir / name);
    return pdfs;
}

size_t wordCount(const std::string& text) {
    return dlp::testing::Words(text).size();
}

}  // namespace

int main(int argc, char** argv) {
    const double totalMiB = argc > 1 ? std::atof(argv[1]) : kDefaultMiB;
    const size_t files = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : kDefaultFiles;
    if (files == 0) return 1;
    const std::string command = argc > 3 ? argv[3] : std::string(DLP_BINARY_DIR) + "/dlp-extract";
    const auto target = static_cast<uintmax_t>(totalMiB * 1024 * 1024);
    const fs::path dir =
        GeneratedDir("pdf-" + std::string(kVersion) + "-" + std::to_string(std::lround(totalMiB)) +
                     "MiB-" + std::to_string(files));

    // Rounds of `files` documents until the PDFs reach the target size.
    std::vector<fs::path> pdfs = readList(dir);
    uintmax_t bytes = 0;
    for (const auto& p : pdfs) {
        std::error_code ec;
        const auto size = fs::file_size(p, ec);
        if (ec) {
            pdfs.clear();
            break;
        }
        bytes += size;
    }
    if (pdfs.empty()) {
        bytes = 0;
        const auto t0 = Clock::now();
        double perLine = kFirstGuessPdfBytesPerLine;
        size_t generatedLines = 0;
        for (unsigned round = 0; bytes < target && round < 4; ++round) {
            const auto lines = static_cast<size_t>(static_cast<double>(target - bytes) /
                                                       static_cast<double>(files) / perLine * 1.05 +
                                                   1);
            std::vector<fs::path> texts;
            for (size_t i = 0; i < files; ++i) {
                texts.push_back(dir /
                                ("doc" + std::to_string(round) + "-" + std::to_string(i) + ".txt"));
                WriteMixedText(texts.back().string(), lines,
                               static_cast<unsigned>(round * 1000 + i));
            }
            if (!ConvertWithLibreOffice(dir, texts, "pdf")) {
                std::fprintf(stderr, "soffice failed\n");
                return 1;
            }
            for (const auto& t : texts) {
                fs::path pdf = t;
                pdf.replace_extension(".pdf");
                std::error_code ec;
                const auto size = fs::file_size(pdf, ec);
                fs::remove(t, ec);
                if (ec) {
                    std::fprintf(stderr, "soffice made no %s\n", pdf.c_str());
                    return 1;
                }
                bytes += size;
                pdfs.push_back(pdf);
            }
            generatedLines += lines * files;
            perLine = static_cast<double>(bytes) / static_cast<double>(generatedLines);
        }
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().filename().string().starts_with("profile")) fs::remove_all(e.path(), ec);
        std::ofstream list(dir / kListName);
        for (const auto& p : pdfs) list << p.filename().string() << '\n';
        std::printf("made %zu LibreOffice PDFs in %.0f s\n", pdfs.size(), Seconds(t0));
    }
    const double mib = static_cast<double>(bytes) / (1024 * 1024);
    std::printf("%zu LibreOffice PDFs, %.1f MiB\n", pdfs.size(), mib);

    const dlp::doctotext::DocPdf ours;
    const auto extractAll = [&] {
        size_t chars = 0;
        for (const auto& f : pdfs)
            chars += ours.GetTextFromFile(f.string(), 0, "application/pdf", 1).text.size();
        return chars;
    };
    int failures = 0;
    const auto runPeer = [&] {
        for (const auto& f : pdfs) failures += Run({"pdftotext", f.string(), "-"}) != 0;
    };
    std::vector<std::string> commandLine = {command};
    for (const auto& f : pdfs) commandLine.push_back(f.string());
    const auto runCommand = [&] { failures += Run(commandLine) != 0; };

    // The texts, once, for the word counts.
    size_t ourWords = 0, peerWords = 0;
    for (const auto& f : pdfs) {
        ourWords += wordCount(ours.GetTextFromFile(f.string(), 0, "application/pdf", 1).text);
        peerWords += wordCount(Output({"pdftotext", f.string(), "-"}));
    }
    const std::string commandText = Output(commandLine);
    const size_t commandWords = wordCount(commandText);

    size_t chars = 0;
    std::vector<double> ourWall, ourCpu, peerWall, peerCpu, ratios, cpuRatios;
    std::vector<double> cmdWall, cmdCpu, cmdRatios, cmdCpuRatios;
    for (int round = 0; round < kRounds; ++round) {
        Timing o, p, c;
        // The peer between the two of ours, the order turned round every other round.
        if (round % 2 == 0) {
            o = Time(RUSAGE_SELF, [&] { chars = extractAll(); });
            p = Time(RUSAGE_CHILDREN, runPeer);
            c = Time(RUSAGE_CHILDREN, runCommand);
        } else {
            c = Time(RUSAGE_CHILDREN, runCommand);
            p = Time(RUSAGE_CHILDREN, runPeer);
            o = Time(RUSAGE_SELF, [&] { chars = extractAll(); });
        }
        ourWall.push_back(o.wall);
        ourCpu.push_back(o.cpu);
        peerWall.push_back(p.wall);
        peerCpu.push_back(p.cpu);
        cmdWall.push_back(c.wall);
        cmdCpu.push_back(c.cpu);
        ratios.push_back(o.wall / p.wall);
        cpuRatios.push_back(o.cpu / p.cpu);
        cmdRatios.push_back(c.wall / p.wall);
        cmdCpuRatios.push_back(c.cpu / p.cpu);
    }

    size_t oneWorkerChars = 0;
    const Timing one = Time(RUSAGE_SELF, [&] {
        for (const auto& f : pdfs) {
            std::ifstream in(f, std::ios::binary);
            const std::string pdf((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
            if (auto doc = dlp::engines::pdf::OpenPdf(pdf))
                for (const auto& page : dlp::engines::pdf::ReadPages(pdf, **doc, 1))
                    if (page) oneWorkerChars += page->size();
        }
    });

    std::printf("%-30s %9s %9s %9s %12s %10s\n", "", "wall s", "CPU s", "MiB/s", "text bytes",
                "words");
    const std::string oursLabel = "DocPdf, " + std::to_string(dlp::UsableCores()) + " cores";
    std::printf("%-30s %9.2f %9.2f %9.1f %12zu %10zu\n", oursLabel.c_str(), Median(ourWall),
                Median(ourCpu), mib / Median(ourWall), chars, ourWords);
    std::printf("%-30s %9.2f %9.2f %9.1f %12zu %10zu\n", "dlp-extract FILE... (command)",
                Median(cmdWall), Median(cmdCpu), mib / Median(cmdWall), commandText.size(),
                commandWords);
    std::printf("%-30s %9.2f %9.2f %9.1f %12s %10zu\n", "pdftotext FILE - (per file)",
                Median(peerWall), Median(peerCpu), mib / Median(peerWall), "-", peerWords);
    std::printf("%-30s %9.2f %9.2f %9.1f %12zu %10s\n", "DocPdf, one page worker (once)", one.wall,
                one.cpu, mib / one.wall, oneWorkerChars, "-");
    std::printf(
        "ratio ours/pdftotext: wall %.2f, CPU %.2f (medians of %d alternating rounds); "
        "one page worker: wall %.2f, CPU %.2f\n",
        Median(ratios), Median(cpuRatios), kRounds, one.wall / Median(peerWall),
        one.cpu / Median(peerCpu));
    std::printf("ratio command/pdftotext: wall %.2f, CPU %.2f (medians of %d alternating rounds)\n",
                Median(cmdRatios), Median(cmdCpuRatios), kRounds);
    std::printf("(below 1: we are faster)\n");
    if (chars == 0 || failures > 0 || ourWords * 100 < peerWords * 98 || commandWords != ourWords) {
        std::fprintf(stderr,
                     "no text from our extractor, fewer words than pdftotext's, the command's "
                     "words not the extractor's, or %d runs of pdftotext or the command failed\n",
                     failures);
        return 1;
    }
    return 0;
}
