#include "doctotext/docextractor/odf/OdfBodyText.hpp"

#include <algorithm>
#include <vector>

#include "doctotext/docextractor/odf/Spacing.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::odf {
namespace {

// Paragraphs, headings, the footer, header and date texts a presentation puts on
// its slides, and a shape's title and description (its alternative text).
bool IsParagraph(std::string_view name) {
    return name == "p" || name == "h" || name == "footer-decl" || name == "header-decl" ||
           name == "date-time-decl" || name == "title" || name == "desc";
}
bool IsCell(std::string_view name) {
    return name == "table-cell" || name == "covered-table-cell";
}

class BodyHandler final : public xml::XmlHandler {
  public:
    explicit BodyHandler(std::string& out) : out_(out) {}

    void OnStart(std::string_view name, const xml::Attributes& attrs) override {
        if (body_ == 0) {
            if (name == "body") ++body_;
            return;
        }
        ++body_;
        if (name == "spreadsheet") spreadsheet_ = true;
        if (skipped_ > 0 || name == "creator" || name == "date") {
            ++skipped_;  // the author and date of a comment
        } else if (IsParagraph(name)) {
            if (paragraphs_++ == 0) StartParagraph();
        } else if (paragraphs_ > 0) {
            odf::AppendSpacing(name, attrs, out_);
        } else if (name == "table" && spreadsheet_ && cells_.empty()) {
            if (auto sheet = attrs.Get("name"); sheet && !sheet->empty()) {
                out_.append(*sheet);
                out_.push_back('\n');
            }
        } else if (name == "table-row") {
            cells_.push_back({});
        } else if (IsCell(name) && !cells_.empty()) {
            Row& row = cells_.back();
            if (row.cells++ > 0) ++row.pendingTabs;
            row.cellParagraphs = 0;
        }
    }

    void OnEnd(std::string_view name) override {
        if (body_ == 0) return;
        if (--body_ == 0) return;
        if (skipped_ > 0) {
            --skipped_;
        } else if (IsParagraph(name) && paragraphs_ > 0) {
            if (--paragraphs_ == 0 && cells_.empty()) out_.push_back('\n');
        } else if (name == "table-row" && !cells_.empty()) {
            if (cells_.back().hasText) out_.push_back('\n');
            cells_.pop_back();
        }
    }

    void OnText(std::string_view text) override {
        if (body_ == 0) {
            outside_.append(text);
        } else if (paragraphs_ > 0 && skipped_ == 0) {
            out_.append(text);
        }
    }

    std::string& Outside() { return outside_; }

  private:
    // The separators owed before a paragraph inside a table row: the tabs of the
    // empty cells before it, or the line end after the cell's last paragraph.
    void StartParagraph() {
        if (cells_.empty()) return;
        Row& row = cells_.back();
        if (row.cellParagraphs++ > 0) out_.push_back('\n');
        if (row.hasText) out_.append(row.pendingTabs, '\t');
        row.pendingTabs = 0;
        row.hasText = true;
    }

    struct Row {
        size_t cells = 0;
        size_t pendingTabs = 0;  // cells begun since the last text of the row
        size_t cellParagraphs = 0;
        bool hasText = false;
    };

    std::string& out_;
    std::string outside_;
    size_t body_ = 0;        // open elements from office:body down
    size_t skipped_ = 0;     // open elements of a comment's author or date
    size_t paragraphs_ = 0;  // open paragraphs and headings
    bool spreadsheet_ = false;
    std::vector<Row> cells_;  // the open table rows, innermost last
};

template <class Input>
Status Read(Input& document, std::string& out) {
    BodyHandler handler(out);
    Status parsed = xml::ParseXml(document, handler);
    out.append(handler.Outside());
    return parsed;
}

}  // namespace

Status OdfBodyText(ByteSource& document, std::string& out) {
    return Read(document, out);
}

Status OdfBodyText(std::string_view document, std::string& out) {
    return Read(document, out);
}

bool IsFlatSpreadsheetOrPresentation(std::string_view head) {
    const size_t root = head.find("<office:document ");
    if (root == std::string_view::npos) return false;
    const size_t type = head.find("office:mimetype=", root);
    if (type == std::string_view::npos || type + 17 >= head.size()) return false;
    const std::string_view value = head.substr(type + 17);
    for (std::string_view kind : {"application/vnd.oasis.opendocument.spreadsheet",
                                  "application/vnd.oasis.opendocument.presentation"})
        if (value.starts_with(kind)) {
            const std::string_view rest = value.substr(kind.size());
            return rest.starts_with("\"") || rest.starts_with("'") || rest.starts_with("-template");
        }
    return false;
}

}  // namespace dlp::doctotext::odf
