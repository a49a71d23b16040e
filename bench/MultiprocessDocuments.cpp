// The price of one process per document: documents per second of the office
// extractors' callback form in multi-process mode (each document queued, fetched
// over the task socket and read by vudiv-tasktransfer) beside the same form in
// this process, on the same generated Word documents, one caller and two.
//   MultiprocessDocuments [documents] [paragraphs per document]
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/tasktransfer/TaskTransferPaths.hpp"
#include "support/ArchiveMaker.hpp"

using namespace dlp::bench;
using namespace dlp::doctotext;

namespace {

// A Word document of generated paragraphs.
std::string MakeDocx(size_t paragraphs, unsigned seed) {
    std::mt19937 rng(seed);
    std::string body;
    for (size_t i = 0; i < paragraphs; ++i)
        body += "<w:p><w:r><w:t>" + MixedLine(i, rng) + "</w:t></w:r></w:p>";
    return dlp::doctotext::testing::MakeArchive(
        dlp::doctotext::testing::Writer::Zip,
        {{"[Content_Types].xml",
          R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"},
         {"word/document.xml",
          R"(<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
              body + "</w:body></w:document>"}});
}

// Seconds to extract every document with `callers` threads; chars counts the text.
double ExtractAll(const std::vector<std::string>& docs, int callers, size_t& chars) {
    const TextExtractor& docx = ExtractorRegistry::Library().Find(mime::kWordX).extractor;
    std::atomic<size_t> next{0}, total{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c)
        threads.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < docs.size();)
                total += docx.GetTextFromBufferWithCallback("m.docx", docs[i],
                                                            static_cast<int64_t>(docs[i].size()),
                                                            mime::kWordX, 1, {}, nullptr)
                             .text.size();
        });
    for (auto& t : threads) t.join();
    chars = total;
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::stoul(argv[1]) : 200;
    const size_t paragraphs = argc > 2 ? std::stoul(argv[2]) : 400;
    std::vector<std::string> docs;
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        docs.push_back(MakeDocx(paragraphs, static_cast<unsigned>(i)));
        bytes += docs.back().size();
    }
    std::printf("%zu Word documents, %.1f MiB\n", docs.size(), bytes / 1048576.0);

    // The task socket lives in a scratch folder of ours; the program is the one built.
    char folder[] = "/tmp/dlp-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string sock = std::string(folder) + "/sock";
    SetTaskTransferPathsForTesting({DLP_BINARY_DIR "/vudiv-tasktransfer",
                                    sock + "/document-ipc.sock", sock + "/ocr-ipc.sock"});

    std::printf("%-8s %14s %14s %8s\n", "callers", "in-process/s", "multi-proc/s", "ratio");
    for (int callers : {1, 2}) {
        size_t inChars = 0, outChars = 0;
        ::unsetenv("USE_MULTIPROCESS_MODE");
        (void)Init();
        const double in = ExtractAll(docs, callers, inChars);
        ::setenv("USE_MULTIPROCESS_MODE", "1", 1);
        (void)Init();
        const double out = ExtractAll(docs, callers, outChars);
        if (inChars != outChars)
            std::fprintf(stderr, "texts differ: %zu vs %zu bytes\n", inChars, outChars);
        std::printf("%-8d %14.1f %14.1f %8.2f\n", callers, docs.size() / in, docs.size() / out,
                    out / in);
    }
    std::printf(
        "ratio = multi-process time / in-process time (the price of a process per document)\n");
    std::filesystem::remove_all(folder);
    return 0;
}
