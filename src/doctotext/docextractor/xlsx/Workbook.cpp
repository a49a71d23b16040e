/*
 * Reads the sheet list and the date setting from the workbook's XML in one pass, and finds that
 * part's name from the package's relationships. A handler fills the result as elements start,
 * tracking depth so that only direct children of the sheet list count.
 */
#include "doctotext/docextractor/xlsx/Workbook.hpp"

#include <cstddef>

#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::xlsx {
namespace {

bool XmlTrue(std::string_view value) {
    return value == "1" || value == "true";
}

// Sheets are the "sheet" children of "sheets"; the date system is the first
// workbookPr's.
class WorkbookHandler final : public xml::XmlHandler {
  public:
    explicit WorkbookHandler(Workbook& book) : book_(book) {}

    void OnStart(std::string_view name, const xml::Attributes& attrs) override {
        ++depth_;
        if (name == "sheets" && sheetsDepth_ == 0) {
            sheetsDepth_ = depth_;
        } else if (name == "sheet" && sheetsDepth_ != 0 && depth_ == sheetsDepth_ + 1) {
            // A sheet without an id is left out of both lists, so that the same index in each
            // means the same sheet.
            if (auto id = attrs.Get("id")) {
                book_.sheetIds.emplace_back(*id);
                book_.sheetNames.emplace_back(attrs.Get("name").value_or(""));
            }
        } else if (name == "workbookPr" && !sawProperties_) {
            // Set even when the attribute is missing, so a second workbookPr cannot change the
            // date system.
            sawProperties_ = true;
            book_.date1904 = XmlTrue(attrs.Get("date1904").value_or(""));
        }
    }

    void OnEnd(std::string_view) override {
        if (depth_ == sheetsDepth_) sheetsDepth_ = 0;
        --depth_;
    }

  private:
    Workbook& book_;
    size_t depth_ = 0;
    size_t sheetsDepth_ = 0;  // 0: outside "sheets"
    bool sawProperties_ = false;
};

}  // namespace

Result<Workbook> Workbook::Read(ByteSource& part) {
    Workbook book;
    WorkbookHandler handler(book);
    // An error drops the sheets gathered so far.
    if (auto parsed = xml::ParseXml(part, handler); !parsed) return Fail(std::move(parsed.error()));
    return book;
}

std::string WorkbookPart(const ooxml::Relationships* packageRels) {
    const ooxml::Relationship* main =
        packageRels ? packageRels->FirstOfType("officeDocument") : nullptr;
    return main ? main->target : std::string(kDefaultWorkbookPart);
}

}  // namespace dlp::doctotext::xlsx
