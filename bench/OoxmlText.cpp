// Speed of the OOXML extractors beside Debian's peers on the same files in the
// same run: dlp-extract against docx2txt (.docx) and xlsx2csv (.xlsx), one
// process per file on both sides. Debian packages no .pptx text extractor, so
// .pptx is timed alone. The documents are made first by LibreOffice from
// generated text of mixed Chinese and Latin words.
//   OoxmlText [files per kind] [size factor]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"

namespace fs = std::filesystem;
using namespace dlp::bench;

namespace {

constexpr size_t kDefaultFiles = 4;
// Sizes at factor 1. The main function multiplies them by the second argument and truncates, so
// 0.5 gives 20000 lines or rows and 150 slides per file.
constexpr size_t kDocxLines = 40000;
constexpr size_t kXlsxRows = 40000;
constexpr size_t kPptxSlides = 300;

// Turns every space of a mixed line into a comma, so the words land in separate cells, then ends
// the row with a numeric cell. The same seed gives the same rows.
void writeCsv(const fs::path& path, size_t rows, unsigned seed) {
    std::mt19937 rng(seed);
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < rows; ++i) {
        std::string line = MixedLine(i, rng);
        std::replace(line.begin(), line.end(), ' ', ',');
        // A remainder of 12345 is written as 123.45. The largest value, 999.99, has five
        // significant digits and so fits the stream's default precision of six.
        out << line << ',' << (rng() % 100000) / 100.0 << '\n';
    }
}

// Writes a flat OpenDocument presentation, one XML file without a zip container, which LibreOffice
// then converts to .pptx. The lines go in unescaped, so MixedLine must not yield '<' or '&'.
void writeFodp(const fs::path& path, size_t slides, unsigned seed) {
    std::mt19937 rng(seed);
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
           "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
           "office:version=\"1.2\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
           "<office:body><office:presentation>\n";
    for (size_t s = 0; s < slides; ++s) {
        out << "<draw:page draw:name=\"p" << s
            << "\"><draw:frame svg:width=\"20cm\" "
               "svg:height=\"15cm\" svg:x=\"2cm\" svg:y=\"2cm\"><draw:text-box>";
        // The line index runs on across slides: slide 0 takes 0 to 11 and slide 2 takes 24 to 35,
        // so no index repeats within a file.
        for (int l = 0; l < 12; ++l) out << "<text:p>" << MixedLine(s * 12 + l, rng) << "</text:p>";
        out << "</draw:text-box></draw:frame></draw:page>\n";
    }
    out << "</office:presentation></office:body></office:document>\n";
}

struct Kind {
    const char* ext;
    // Selects the generator in main as well as naming the source file, so a new kind needs a
    // branch there too.
    const char* sourceExt;
    std::vector<std::string> peer;  // the command before the file name; empty: none
    // Arguments that must follow the file name, such as the "-" that makes docx2txt write to
    // standard output.
    std::vector<std::string> peerAfter;
};

// Seconds for one process per file, or -1 when one failed.
double timePerFile(const std::vector<std::string>& before, const std::vector<fs::path>& files,
                   const std::vector<std::string>& after) {
    const auto t0 = Clock::now();
    for (const auto& f : files) {
        // Built afresh for each file, giving for example: docx2txt FILE -.
        std::vector<std::string> argv = before;
        argv.push_back(f.string());
        argv.insert(argv.end(), after.begin(), after.end());
        // One failure voids the whole figure, since a total over fewer files would look faster
        // than it is.
        if (Run(std::move(argv)) != 0) return -1;
    }
    return Seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t files = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : kDefaultFiles;
    const double factor = argc > 2 ? std::atof(argv[2]) : 1.0;
    char tmpl[] = "/tmp/ooxml-bench-XXXXXX";
    // The count is tested first, so a zero, which atoi also returns for text that is no number,
    // creates no folder.
    if (files == 0 || !::mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    const std::string extract = std::string(DLP_BINARY_DIR) + "/dlp-extract";
    const Kind kinds[] = {
        {"docx", "txt", {"docx2txt"}, {"-"}},
        {"xlsx", "csv", {"xlsx2csv", "-a"}, {}},
        {"pptx", "fodp", {}, {}},
    };
    std::printf("%-5s %5s %8s %10s %10s %10s %8s\n", "kind", "files", "MiB", "ours s", "peer",
                "peer s", "ratio");
    int rc = 0;
    for (const Kind& k : kinds) {
        std::vector<fs::path> sources, docs;
        for (size_t i = 0; i < files; ++i) {
            const fs::path src = dir / (std::string(k.ext) + std::to_string(i) + "." + k.sourceExt);
            // Files of one kind differ from each other, yet repeat from run to run.
            const auto seed = static_cast<unsigned>(i + 1);
            // Going through string_view compares the characters; two plain char pointers would
            // compare addresses.
            if (k.sourceExt == std::string_view("txt"))
                WriteMixedText(src.string(), static_cast<size_t>(kDocxLines * factor), seed);
            else if (k.sourceExt == std::string_view("csv"))
                writeCsv(src, static_cast<size_t>(kXlsxRows * factor), seed);
            else
                writeFodp(src, static_cast<size_t>(kPptxSlides * factor), seed);
            sources.push_back(src);
            // The conversion has to leave its result here, beside the source under the same stem:
            // docx0.txt becomes docx0.docx. The file_size call below throws if it is absent.
            docs.push_back(fs::path(src).replace_extension(k.ext));
        }
        // A failed conversion skips this kind only; the others still run, and the exit status
        // records the failure.
        if (!ConvertWithLibreOffice(dir, sources, k.ext)) {
            std::fprintf(stderr, "soffice failed for %s\n", k.ext);
            rc = 1;
            continue;
        }
        uintmax_t bytes = 0;
        for (const auto& d : docs) bytes += fs::file_size(d);
        const double mib = static_cast<double>(bytes) / (1024 * 1024);
        const double ours = timePerFile({extract}, docs, {});
        const double peer = k.peer.empty() ? -1 : timePerFile(k.peer, docs, k.peerAfter);
        const std::string peerName = k.peer.empty() ? "(none)" : k.peer[0];
        // Both a missing peer and a failed one arrive as -1 and get dashes, but only the failed
        // one shows its name.
        if (peer > 0)
            std::printf("%-5s %5zu %8.1f %10.2f %10s %10.2f %8.2f\n", k.ext, docs.size(), mib, ours,
                        peerName.c_str(), peer, ours / peer);
        else
            std::printf("%-5s %5zu %8.1f %10.2f %10s %10s %8s\n", k.ext, docs.size(), mib, ours,
                        peerName.c_str(), "-", "-");
        if (ours < 0) rc = 1;
    }
    std::printf("ratio = ours / peer (time); below 1: we are faster\n");
    fs::remove_all(dir);
    return rc;
}
