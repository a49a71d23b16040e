// Speed of the binary Office readers (.doc, .xls, .ppt) beside catdoc, xls2csv
// and catppt, one large document per kind written by LibreOffice, measured two
// ways: in this process (the library's document extractor against the peer's
// whole command) and as a user runs them, whole command against whole command
// (the built dlp-extract against the peer, process start included, output to
// /dev/null for both). Ours and the peer's alternate, five rounds; the ratio is
// the median of the rounds' ratios (our time / the peer's). CPU time is shown
// beside wall time, as the machine's cores may be busy with other work.
//
// The documents (24-36 MiB each) are made with LibreOffice from generated text
// of mixed Chinese and Latin words, and kept in the build tree for the next
// run. The words of both outputs are counted, so that a reader that stops early
// cannot look fast; dlp-extract's output must hold the words of the library's
// text. catppt prints nothing for LibreOffice's presentations (it still reads
// the file) and Debian packages no other .ppt text extractor: the .ppt words are
// counted against the generated source's.
//   BinaryOfficeReaders [MiB per document]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "doctotext/docextractor/TextExtractorFactory.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "support/PeerTools.hpp"

namespace fs = std::filesystem;
using namespace dlp::bench;

namespace {

constexpr double kDefaultMiB = 30;
constexpr double kLeastMiB = 24;
constexpr double kMostMiB = 36;
constexpr int kRounds = 5;
// Bump when the sources change, so that older documents are made anew.
constexpr const char* kVersion = "v1";
// Rows of a BIFF8 sheet.
constexpr size_t kMaxSheetRows = 65536;

// Lines of mixed words, numbered.
void writeText(const fs::path& path, size_t lines) {
    WriteMixedText(path.string(), lines, 11);
}

// Rows of a number and six cells of four mixed words.
void writeCsv(const fs::path& path, size_t rows) {
    std::mt19937 rng(12);
    std::ofstream out(path, std::ios::binary);
    for (size_t r = 0; r < rows; ++r) {
        out << r;
        for (int c = 0; c < 6; ++c) out << ',' << MixedWords(4, rng);
        out << '\n';
    }
}

// The slides' texts: a title and twenty lines of a dozen words each.
std::vector<std::vector<std::string>> slideTexts(size_t slides) {
    std::mt19937 rng(13);
    std::vector<std::vector<std::string>> texts(slides);
    for (size_t s = 0; s < slides; ++s) {
        texts[s].push_back("Slide " + std::to_string(s) + " " + MixedWords(3, rng));
        for (int l = 0; l < 20; ++l) texts[s].push_back(MixedWords(12, rng));
    }
    return texts;
}

void writeFodp(const fs::path& path, size_t slides) {
    std::ofstream out(path, std::ios::binary);
    out << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="28cm" fo:page-height="21cm"/></style:page-layout>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
 <office:body><office:presentation>
)";
    size_t page = 0;
    for (const auto& slide : slideTexts(slides)) {
        out << "<draw:page draw:name=\"page" << ++page << "\" draw:master-page-name=\"Default\">"
            << "<draw:frame presentation:class=\"title\" svg:width=\"20cm\" svg:height=\"3cm\" "
               "svg:x=\"2cm\" svg:y=\"2cm\"><draw:text-box><text:p>"
            << slide[0] << "</text:p></draw:text-box></draw:frame>"
            << "<draw:frame presentation:class=\"outline\" svg:width=\"20cm\" svg:height=\"14cm\" "
               "svg:x=\"2cm\" svg:y=\"6cm\"><draw:text-box>";
        for (size_t l = 1; l < slide.size(); ++l) out << "<text:p>" << slide[l] << "</text:p>";
        out << "</draw:text-box></draw:frame></draw:page>\n";
    }
    out << " </office:presentation></office:body>\n</office:document>\n";
}

struct Kind {
    const char* ext;
    const char* sourceExt;
    const char* filter;  // soffice's --convert-to argument
    void (*write)(const fs::path&, size_t units);
    double bytesPerUnit;  // what a unit (line, row, slide) costs in the document, a first guess
    size_t maxUnits;
    std::string_view mime;
    std::vector<std::string> peer;  // the command before the file name
};

fs::path documentPath(const Kind& k, double mib) {
    return GeneratedDir("office") / ("large-" + std::string(kVersion) + "-" +
                                     std::to_string(std::lround(mib)) + "MiB." + k.ext);
}

std::string unitsPath(const fs::path& doc) {
    return doc.string() + ".units";
}

double fileMiB(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ec ? 0 : static_cast<double>(size) / (1024 * 1024);
}

// Makes the documents that are not in the build tree yet: a first guess of the
// units, then, for a document outside 24-36 MiB, a second one from its size.
// The units of each document are kept beside it (the .ppt's words are counted
// against its source).
bool makeDocuments(const std::vector<const Kind*>& kinds, double mib) {
    std::vector<std::pair<const Kind*, size_t>> todo;
    for (const Kind* k : kinds)
        todo.emplace_back(
            k, std::min(k->maxUnits, static_cast<size_t>(mib * 1024 * 1024 / k->bytesPerUnit)));
    const fs::path work = GeneratedDir("office") / "work";
    for (int attempt = 0; attempt < 2 && !todo.empty(); ++attempt) {
        std::error_code ec;
        fs::remove_all(work, ec);
        fs::create_directories(work, ec);
        std::vector<pid_t> pids;
        for (const auto& [k, units] : todo) {
            const fs::path src = work / (std::string(k->ext) + "-source." + k->sourceExt);
            k->write(src, units);
            std::printf("making a .%s of %zu units with LibreOffice\n", k->ext, units);
            pids.push_back(Spawn(
                {"soffice",
                 "-env:UserInstallation=file://" +
                     (work / (std::string("profile-") + k->ext)).string(),
                 "--headless", "--convert-to", k->filter, "--outdir", work.string(), src.string()},
                true));
        }
        for (pid_t pid : pids) Wait(pid);
        std::vector<std::pair<const Kind*, size_t>> again;
        for (const auto& [k, units] : todo) {
            const fs::path made = work / (std::string(k->ext) + "-source." + k->ext);
            const double got = fileMiB(made);
            if (got == 0) {
                std::fprintf(stderr, "soffice made no .%s\n", k->ext);
                return false;
            }
            if ((got >= kLeastMiB && got <= kMostMiB) || attempt == 1) {
                fs::rename(made, documentPath(*k, mib), ec);
                std::ofstream(unitsPath(documentPath(*k, mib))) << units << '\n';
                continue;
            }
            again.emplace_back(
                k,
                std::min(k->maxUnits, static_cast<size_t>(static_cast<double>(units) * mib / got)));
        }
        todo = std::move(again);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return true;
}

// The words of a text, and their bytes: our .xls text joins the cells with no
// separator (and our .ppt text the text boxes), which merges words but keeps
// their bytes.
struct WordCount {
    size_t words = 0;
    size_t bytes = 0;
};

WordCount countWords(const std::string& text) {
    WordCount c;
    for (const auto& w : dlp::testing::Words(text)) {
        ++c.words;
        c.bytes += w.size();
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const double mib = argc > 1 ? std::atof(argv[1]) : kDefaultMiB;
    const Kind kinds[] = {
        {"doc",
         "txt",
         "doc:MS Word 97",
         writeText,
         183,
         SIZE_MAX,
         dlp::doctotext::mime::kOleStorage,
         {"catdoc", "-d", "utf-8"}},
        {"xls",
         "csv",
         "xls:MS Excel 97",
         writeCsv,
         590,
         kMaxSheetRows - 1,
         dlp::doctotext::mime::kExcel,
         {"xls2csv", "-d", "utf-8"}},
        {"ppt",
         "fodp",
         "ppt:MS PowerPoint 97",
         writeFodp,
         11000,
         SIZE_MAX,
         dlp::doctotext::mime::kPowerPoint,
         {"catppt", "-d", "utf-8"}},
    };
    std::vector<const Kind*> missing;
    for (const Kind& k : kinds)
        if (fileMiB(documentPath(k, mib)) == 0) missing.push_back(&k);
    if (!missing.empty()) {
        const auto t0 = Clock::now();
        if (!makeDocuments(missing, mib)) return 1;
        std::printf("made the documents in %.0f s\n", Seconds(t0));
    }

    int rc = 0;
    const std::string command = std::string(DLP_BINARY_DIR) + "/dlp-extract";
    std::printf("%-4s %-7s %6s %-8s %8s %8s %8s %8s %7s %7s %10s %10s %7s\n", "kind", "ours", "MiB",
                "peer", "ours s", "ours CPU", "peer s", "peer CPU", "ratio", "CPU rat", "our words",
                "peer words", "bytes %");
    for (const Kind& k : kinds) {
        const fs::path doc = documentPath(k, mib);
        const std::string path = doc.string();
        const auto& extractor = dlp::doctotext::TextExtractorFactory(k.mime);
        const auto size = static_cast<int64_t>(fs::file_size(doc));
        std::vector<std::string> peerArgv = k.peer;
        peerArgv.push_back(path);
        const std::vector<std::string> commandArgv = {command, path};

        // The outputs, once, for the word counts.
        const std::string ours = extractor.GetTextFromFile(path, size, k.mime, 1).text;
        const std::string printed = Output(commandArgv);
        const std::string peer = Output(peerArgv);
        const WordCount ourWords = countWords(ours);
        const WordCount printedWords = countWords(printed);
        WordCount peerWords = countWords(peer);
        // catppt still reads the whole file when it finds no text: it is timed all the same.
        const bool peerReads = peerWords.words > 0;
        if (!peerReads) {
            // The generated source is the reference.
            size_t units = 0;
            std::ifstream(unitsPath(doc)) >> units;
            std::string source;
            for (const auto& slide : slideTexts(units))
                for (const auto& line : slide) source += line + "\n";
            peerWords = countWords(source);
        }
        const double bytesPercent = 100.0 * static_cast<double>(ourWords.bytes) /
                                    static_cast<double>(std::max<size_t>(peerWords.bytes, 1));

        // One row: `runOurs` beside the peer's command, alternating.
        const auto row = [&](const char* how, const WordCount& words, auto&& runOurs) {
            std::vector<double> ourWall, ourCpu, peerWall, peerCpu, ratios, cpuRatios;
            for (int round = 0; round < kRounds; ++round) {
                const auto runPeer = [&] { return Time(RUSAGE_CHILDREN, [&] { Run(peerArgv); }); };
                Timing o, p;
                if (round % 2 == 0) {
                    o = runOurs();
                    p = runPeer();
                } else {
                    p = runPeer();
                    o = runOurs();
                }
                ourWall.push_back(o.wall);
                ourCpu.push_back(o.cpu);
                peerWall.push_back(p.wall);
                peerCpu.push_back(p.cpu);
                ratios.push_back(o.wall / p.wall);
                cpuRatios.push_back(o.cpu / std::max(p.cpu, 1e-6));
            }
            std::printf(
                "%-4s %-7s %6.1f %-8s %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f %10zu %10zu %7.1f%s\n",
                k.ext, how, fileMiB(doc), k.peer[0].c_str(), Median(ourWall), Median(ourCpu),
                Median(peerWall), Median(peerCpu), Median(ratios), Median(cpuRatios), words.words,
                peerWords.words, bytesPercent, peerReads ? "" : " (source)");
        };
        row("library", ourWords, [&] {
            return Time(RUSAGE_SELF, [&] {
                if (extractor.GetTextFromFile(path, size, k.mime, 1).text.empty()) rc = 1;
            });
        });
        row("command", printedWords, [&] {
            return Time(RUSAGE_CHILDREN, [&] {
                if (Run(commandArgv) != 0) rc = 1;
            });
        });
        if (!peerReads)
            std::printf(
                "     %s prints nothing for LibreOffice's presentations; its words are the "
                "source's\n",
                k.peer[0].c_str());
        if (bytesPercent < 98) {
            std::printf("     our text of the .%s has fewer words' bytes than the %s\n", k.ext,
                        peerReads ? "peer's" : "source's");
            rc = 1;
        }
        if (printedWords.words != ourWords.words || printedWords.bytes != ourWords.bytes) {
            std::printf("     dlp-extract printed other words than the library's text of the .%s\n",
                        k.ext);
            rc = 1;
        }
    }
    std::printf(
        "library: the document extractor in this process; command: %s FILE > /dev/null. "
        "Peer: its whole command, output to /dev/null. times: medians of %d rounds, ours and "
        "the peer alternating; ratio: median of the rounds' ours / peer (below 1: we are "
        "faster); bytes %%: the bytes of our words against the peer's\n",
        command.c_str(), kRounds);
    return rc;
}
