#include "doctotext/docextractor/DocExcelX.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/ooxml/NotADocument.hpp"
#include "doctotext/docextractor/xlsx/XlsxReader.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kLabel = "xlsx";

}  // namespace

TextResult DocExcelX::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    // The buffer form and the file form name their failures differently.
    const std::string_view failed =
        source.isFile ? "Error opening xlsx file:" : "Error creating xlsx reader:";
    auto package = source.isFile ? ooxml::OfficePackage::Open(source, ctx)
                                 : ooxml::OfficePackage::OverBuffer(source.buffer, ctx);
    if (!package) {
        ctx.Fail(package.error().code ? Unread::CannotRead : Unread::Refused, failed,
                 package.error());
        return {};
    }
    if (!package->HasMembers({ooxml::kContentTypesPart}))
        return ooxml::WalkAsZip(kLabel, source, ctx);
    auto reader = xlsx::XlsxReader::Over(std::move(*package));
    if (!reader) {
        // A workbook the reader refuses is still searched, member by member.
        ctx.Fail(Unread::Refused, failed, reader.error());
        return ooxml::WalkAsZip(kLabel, source, ctx);
    }
    std::string text = reader->Text();
    ooxml::AppendOtherMembers(source, ctx, text);
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
