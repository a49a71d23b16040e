#include "doctotext/docextractor/DocExcel.hpp"

#include "common/Bytes.hpp"
#include "common/PageFaults.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"
#include "ole2/SeekableMemorySource.hpp"
#include "xls/WorkBook.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kCharset = "utf-8";
constexpr size_t kMaxRows = 999999;

// The cells' texts joined, then the sheets' names; what the reader gave up on (a broken stream, an
// encrypted workbook, the work budget, ...) is printed under the debug switch.
std::string joinCells(xls::WorkBook& wb) {
    std::string text;
    // About what the workbook stream holds (its strings are most of it); only the
    // pages written are backed.
    ReserveLarge(text, wb.stream.size());
    wb.AppendAllCells(text, kMaxRows);
    // The sheets' names (what their tabs show), after the cells, on lines of their own.
    std::string names;
    for (const auto& sheet : wb.sheets)
        if (!sheet.Name.empty()) names += sheet.Name + "\n";
    if (!names.empty()) text += "\n" + names;
    for (const auto& message : wb.Messages()) DebugPrint(message);
    return text;
}

}  // namespace

TextResult DocExcel::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    // The file form and the buffer form name their failures differently.
    auto wb = [&]() -> Result<std::unique_ptr<xls::WorkBook>> {
        if (!source.isFile)
            return xls::OpenReader(
                std::make_shared<ole2::SeekableMemorySource>(AsBytes(source.buffer)), kCharset);
        auto fd = OpenSourceFile(source);
        if (!fd) return Fail(fd.error());
        return xls::Open(std::move(*fd), std::string(source.name), kCharset);
    }();
    if (!wb) {
        ctx.Fail(
            Unread::Refused,
            source.isFile ? "Error opening xls file:" : "Error creating xls reader:", wb.error());
        return {};
    }
    std::string text = joinCells(**wb);
    if ((*wb)->Encrypted()) ctx.NoteUnread(Unread::Encrypted);
    if ((*wb)->OverBudget()) ctx.NoteUnread(Unread::WorkBudget);
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
