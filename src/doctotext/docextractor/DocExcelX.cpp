#include "doctotext/docextractor/DocExcelX.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/DocumentFrame.hpp"
#include "doctotext/docextractor/ooxml/NotADocument.hpp"
#include "doctotext/docextractor/xlsx/XlsxReader.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kLabel = "xlsx";

}  // namespace

TextResult DocExcelX::GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t,
                                        std::string_view, int depth) const {
    Announce(kLabel, SourceKind::Buffer);
    Stopwatch clock;
    auto package = ooxml::OfficePackage::OverBuffer(buffer);
    if (!package) {
        DebugPrint("Error creating xlsx reader:", package.error());
        return {};
    }
    if (!package->HasMembers({ooxml::kContentTypesPart}))
        return ooxml::WalkAsZipBuffer(kLabel, name, buffer, depth);
    auto reader = xlsx::XlsxReader::Over(std::move(*package));
    if (!reader) {
        // A workbook the reader refuses is still searched, member by member.
        DebugPrint("Error creating xlsx reader:", reader.error());
        return ooxml::WalkAsZipBuffer(kLabel, name, buffer, depth);
    }
    std::string text = reader->Text();
    return {std::move(text), clock.Elapsed()};
}

TextResult DocExcelX::GetTextFromFile(std::string_view path, int64_t size, std::string_view,
                                      int depth) const {
    Announce(kLabel, SourceKind::File);
    Stopwatch clock;
    auto package = ooxml::OfficePackage::OpenPath(path);
    if (!package) {
        DebugPrint("Error opening xlsx file:", package.error());
        return {};
    }
    if (!package->HasMembers({ooxml::kContentTypesPart}))
        return ooxml::WalkAsZipFile(kLabel, path, size, depth);
    auto reader = xlsx::XlsxReader::Over(std::move(*package));
    if (!reader) {
        DebugPrint("Error opening xlsx file:", reader.error());
        return ooxml::WalkAsZipFile(kLabel, path, size, depth);
    }
    std::string text = reader->Text();
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
