#include "doctotext/docextractor/DocOleStorage.hpp"

#include "doc-parse/WordReader.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocumentFrame.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kLabel = "ole";

TextResult finish(Result<std::string> text, const Stopwatch& clock) {
    if (!text) {
        DebugPrint("Error reading ole file:", text.error());
        return {};
    }
    return {std::move(*text), clock.Elapsed()};
}

}  // namespace

TextResult DocOleStorage::GetTextFromBuffer(std::string_view, std::string_view buffer, int64_t,
                                            std::string_view, int) const {
    Announce(kLabel, SourceKind::Buffer);
    Stopwatch clock;
    auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer.data()),
                                          buffer.size());
    return finish(docparse::ProcessBuffer(bytes), clock);
}

TextResult DocOleStorage::GetTextFromFile(std::string_view path, int64_t, std::string_view,
                                          int) const {
    Announce(kLabel, SourceKind::File);
    Stopwatch clock;
    return finish(docparse::ProcessFile(std::string(path)), clock);
}

}  // namespace dlp::doctotext
