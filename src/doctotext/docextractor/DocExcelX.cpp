#include "doctotext/docextractor/DocExcelX.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocumentFrame.hpp"
#include "doctotext/docextractor/xlsx/XlsxReader.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kLabel = "xlsx";

}  // namespace

TextResult DocExcelX::GetTextFromBuffer(std::string_view, std::string_view buffer, int64_t,
                                        std::string_view, int) const {
    Announce(kLabel, SourceKind::Buffer);
    Stopwatch clock;
    auto reader = xlsx::XlsxReader::OverBuffer(buffer);
    if (!reader) {
        DebugPrint("Error creating xlsx reader:", reader.error());
        return {};
    }
    std::string text = reader->Text();
    return {std::move(text), clock.Elapsed()};
}

TextResult DocExcelX::GetTextFromFile(std::string_view path, int64_t, std::string_view,
                                      int) const {
    Announce(kLabel, SourceKind::File);
    Stopwatch clock;
    auto reader = xlsx::XlsxReader::OpenPath(path);
    if (!reader) {
        DebugPrint("Error opening xlsx file:", reader.error());
        return {};
    }
    std::string text = reader->Text();
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
