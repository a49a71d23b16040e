#pragma once
// An xlsx workbook's text. Members of a package come in any order, and the names
// of the styles and shared strings parts are only known from the workbook's
// relationships, so the package is walked three times, each walk reading only
// the parts it needs: the relationships parts, then the workbook, styles and
// shared strings (on opening), then the worksheets (for the text). The text is
// every sheet's in workbook order, hidden sheets included, joined without
// separators. A sheet part that is missing or is no well-formed XML adds nothing;
// a sheet part listed twice adds its text once, at its first place. After the
// cells, on lines of their own: the sheets' names, then the text of each sheet's
// comments (a fourth walk), in workbook order.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/Error.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/docextractor/ooxml/OfficePackage.hpp"
#include "doctotext/docextractor/ooxml/Relationships.hpp"
#include "doctotext/docextractor/xlsx/SharedStrings.hpp"
#include "doctotext/docextractor/xlsx/Styles.hpp"
#include "doctotext/docextractor/xlsx/Workbook.hpp"

namespace dlp::doctotext::xlsx {

// The most text one workbook gives: cells can repeat a long shared string, so the
// text is not bounded by the size of the parts.
inline constexpr size_t kMaxWorkbookText = compress::kMaxMemberOutput;
inline constexpr std::string_view kTextLimitMessage = "xlsx 工作簿文本达到上限，其余内容不再读取:";

class XlsxReader {
  public:
    // Fail when the bytes are no ZIP archive or hold no readable workbook part.
    static Result<XlsxReader> OverBuffer(std::string_view bytes, const ExtractContext& ctx);
    // Over a package already open.
    static Result<XlsxReader> Over(ooxml::OfficePackage package);

    // The sheets' text, at most maxText bytes (the limit's message is printed
    // when it cuts the text).
    std::string Text(size_t maxText = kMaxWorkbookText);

  private:
    explicit XlsxReader(ooxml::OfficePackage package) : package_(std::move(package)) {}
    Status ReadWorkbook();

    // The sheets' names, then their comments, each on a line of its own.
    std::string NamesAndComments(const std::vector<std::string>& sheetOrder);

    ooxml::OfficePackage package_;
    ooxml::Relationships workbookRels_;
    // The comments parts of each sheet, by the sheet's part key.
    std::unordered_map<std::string, std::vector<std::string>> comments_;
    Workbook workbook_;
    Styles styles_;
    SharedStrings strings_;
};

}  // namespace dlp::doctotext::xlsx
