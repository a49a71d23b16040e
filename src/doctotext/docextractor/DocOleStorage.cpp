#include "doctotext/docextractor/DocOleStorage.hpp"

#include "doc-parse/WordReader.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

TextResult finish(Result<std::string> text, const Stopwatch& clock) {
    if (!text) {
        DebugPrint("Error reading ole file:", text.error());
        return {};
    }
    return {std::move(*text), clock.Elapsed()};
}

}  // namespace

TextResult DocOleStorage::Extract(const Source& source, const ExtractContext&) const {
    Stopwatch clock;
    if (source.isFile) return finish(docparse::ProcessFile(std::string(source.name)), clock);
    auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(source.buffer.data()),
                                          source.buffer.size());
    return finish(docparse::ProcessBuffer(bytes), clock);
}

}  // namespace dlp::doctotext
