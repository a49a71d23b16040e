/*
 * Reads custom format codes and the format id of each cell style in one pass, then joins them into
 * a table that maps a style index to a prepared number format. The join waits for the end of
 * parsing, so the order of the two sections does not matter.
 */
#include "doctotext/docextractor/xlsx/Styles.hpp"

#include <charconv>
#include <string>
#include <unordered_map>

#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::xlsx {
namespace {

// A missing, malformed or overflowing id becomes 0. Only the leading digits have to parse, so
// "12x" gives 12.
uint32_t FormatId(std::optional<std::string_view> text) {
    uint32_t id = 0;
    if (!text || std::from_chars(text->data(), text->data() + text->size(), id).ec != std::errc())
        return 0;
    return id;
}

// Custom formats are the numFmt children of numFmts; cell styles are the xf
// children of cellXfs (cellStyleXfs holds xf elements too, of no concern here).
class StylesHandler final : public xml::XmlHandler {
  public:
    void OnStart(std::string_view name, const xml::Attributes& attrs) override {
        ++depth_;
        if (name == "numFmts" && numFmtsDepth_ == 0) {
            numFmtsDepth_ = depth_;
        } else if (name == "cellXfs" && cellXfsDepth_ == 0) {
            cellXfsDepth_ = depth_;
        } else if (name == "numFmt" && numFmtsDepth_ != 0 && depth_ == numFmtsDepth_ + 1) {
            // An entry without a code is skipped, leaving its id open to a later numFmt or the
            // built-in format.
            if (auto code = attrs.Get("formatCode"))
                codes.try_emplace(FormatId(attrs.Get("numFmtId")), *code);
        } else if (name == "xf" && cellXfsDepth_ != 0 && depth_ == cellXfsDepth_ + 1) {
            // Pushed even when the id is missing, because the position in this list is the index
            // that cells use.
            styleIds.push_back(FormatId(attrs.Get("numFmtId")));
        }
    }

    void OnEnd(std::string_view) override {
        if (depth_ == numFmtsDepth_) numFmtsDepth_ = 0;
        if (depth_ == cellXfsDepth_) cellXfsDepth_ = 0;
        --depth_;
    }

    std::unordered_map<uint32_t, std::string> codes;
    std::vector<uint32_t> styleIds;  // numFmtId of each cell style

  private:
    size_t depth_ = 0;
    size_t numFmtsDepth_ = 0;
    size_t cellXfsDepth_ = 0;
};

}  // namespace

// The single default format at index 0 is the fallback that FormatOf relies on, so formats_ must
// never be empty.
Styles::Styles() : formats_(1) {}

Styles Styles::Read(ByteSource& part) {
    StylesHandler handler;
    // What was read before an error stays.
    (void)xml::ParseXml(part, handler);
    Styles styles;
    std::unordered_map<uint32_t, uint32_t> prepared;  // numFmtId to an index into formats_
    styles.styleFormat_.reserve(handler.styleIds.size());
    for (uint32_t id : handler.styleIds) {
        // The size before push_back is the new format's index. Style ids 5, 9, 5 get indexes 1, 2,
        // 1, and only two formats are prepared.
        auto [it, added] = prepared.try_emplace(id, static_cast<uint32_t>(styles.formats_.size()));
        if (added) {
            auto code = handler.codes.find(id);
            styles.formats_.push_back(code != handler.codes.end()
                                          ? xls::NumberFormat::FromCode(code->second)
                                          : xls::NumberFormat::BuiltIn(id));
        }
        styles.styleFormat_.push_back(it->second);
    }
    return styles;
}

// The reference points into formats_, so it must not outlive this object.
const xls::NumberFormat& Styles::FormatOf(uint64_t styleIndex) const {
    if (styleIndex >= styleFormat_.size()) return formats_[0];
    return formats_[styleFormat_[styleIndex]];
}

}  // namespace dlp::doctotext::xlsx
