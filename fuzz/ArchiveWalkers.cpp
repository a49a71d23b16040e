// Every archive walker, plain and handler walk, on arbitrary bytes. The first
// byte picks the format; the rest is the archive. Limits are lowered so that a
// small input cannot make one run slow.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doctotext/compressextractor/ArchiveExtractors.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"

namespace {
constexpr int64_t kFuzzTotal = 64 << 20;
constexpr int64_t kFuzzMember = 16 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dlp::doctotext;
    using namespace dlp::doctotext::compress;
    if (size == 0) return 0;
    static const CompressZip zip;
    static const CompressTar tar;
    static const CompressGz gz;
    static const Compress7z sevenZip;
    static const CompressRar rar;
    static const CompressFiltered filtered;
    static const TextExtractor* extractors[] = {&zip, &tar, &gz, &sevenZip, &rar, &filtered};
    const TextExtractor& e = *extractors[data[0] % 6];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto len = static_cast<int64_t>(bytes.size());
    const Source source = Source::Buffer("fuzz", bytes, len);
    ExtractionOptions options;
    options.bounds = {kFuzzTotal, kFuzzMember};
    {
        Extraction run(ExtractorRegistry::Library(), options);
        e.Run(source, ExtractContext::Start(run));
    }
    {
        Extraction run(ExtractorRegistry::Library(), options);
        int calls = 0;
        const OnTextDetectHandler handler = [&](std::string_view, int64_t, std::string_view,
                                                std::string_view, int64_t, void*) {
            return HandlerResult{++calls % 7 == 0 ? 1 : 0, std::nullopt};
        };
        e.RunWithHandler(source, ExtractContext::Start(run), {handler, nullptr});
    }
    return 0;
}
