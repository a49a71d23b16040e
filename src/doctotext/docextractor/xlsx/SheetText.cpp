/*
 * Streams a worksheet's XML in blocks into one string, turning cell values into text and charging
 * it to a budget that the caller passes in. The read loop feeds the parser, whose events drive a
 * handler that finds cells by element depth. Text that needs no lookup goes out as it comes;
 * numbers, booleans and shared string indexes are held until the cell ends and converted then.
 * Appends go through the budget and text removed again is refunded, so the string and the budget
 * must change together.
 */
#include "doctotext/docextractor/xlsx/SheetText.hpp"

#include <charconv>
#include <cmath>

#include "common/TextFields.hpp"
#include "doctotext/docextractor/xlsx/StringItem.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::xlsx {
namespace {

constexpr size_t kReadBlock = 64 * 1024;
// A number, a boolean or a string index is held until its cell ends; a longer
// value is no such thing and is not held.
constexpr size_t kMaxHeldValue = 1024;

enum class CellType { Number, Shared, Inline, String, Boolean, Error, Date };

CellType TypeOf(std::optional<std::string_view> t) {
    if (!t) return CellType::Number;
    if (*t == "s") return CellType::Shared;
    if (*t == "inlineStr") return CellType::Inline;
    if (*t == "str") return CellType::String;
    if (*t == "b") return CellType::Boolean;
    if (*t == "e") return CellType::Error;
    if (*t == "d") return CellType::Date;
    return CellType::Number;  // "n", and types this reader does not know
}

// The number must fill the whole of s once outer space is trimmed: " 12 " gives 12, while "12x",
// an empty value or one out of T's range gives none.
template <class T>
std::optional<T> ParseWhole(std::string_view s) {
    s = TrimXmlSpace(s);
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

class SheetHandler final : public xml::XmlHandler {
  public:
    SheetHandler(const SheetContext& context, TextBudget& budget, std::string& out)
        : context_(context), budget_(budget), out_(out) {}

    void OnStart(std::string_view name, const xml::Attributes& attrs) override {
        ++depth_;
        // depth_ already counts the element that starts, so in worksheet/sheetData/row/c/v the
        // data is at 2, the cell at 4 and its value at 5, which is cellDepth_ + 1.
        if (dataDepth_ == 0) {
            if (name == "sheetData") dataDepth_ = depth_;
        } else if (cellDepth_ == 0) {
            if (name == "c") StartCell(attrs);
        } else if (depth_ == cellDepth_ + 1) {
            if (name == "v") {
                // A cached result replaces the formula's text.
                if (formulaShown_) {
                    // Measured before the resize, which loses the length to give back.
                    budget_.Refund(out_.size() - cellStart_);
                    out_.resize(cellStart_);
                    formulaShown_ = false;
                }
                inValue_ = hasValue_ = true;
            } else if (name == "f" && !hasValue_) {
                // Reached only before the cell's v; a formula after it would be added to the
                // value.
                inFormula_ = formulaShown_ = true;
            } else if (name == "is") {
                inItem_ = true;
                item_ = StringItem();
            }
        } else if (inItem_) {
            item_.Start(name);
        }
    }

    void OnEnd(std::string_view name) override {
        // Compared before depth_ goes down, while it is still the depth of the element that ends.
        if (cellDepth_ != 0 && depth_ == cellDepth_) {
            EndCell();
        } else if (cellDepth_ != 0 && depth_ == cellDepth_ + 1) {
            inValue_ = inItem_ = inFormula_ = false;
        } else if (inItem_) {
            item_.End(name);
        }
        if (depth_ == dataDepth_) dataDepth_ = 0;
        --depth_;
    }

    void OnText(std::string_view text) override {
        if (inValue_)
            Value(text);
        else if (inFormula_)
            Emit(text);
        else if (inItem_ && item_.InText() && type_ == CellType::Inline)
            Emit(text);
    }

  private:
    void StartCell(const xml::Attributes& attrs) {
        cellDepth_ = depth_;
        type_ = TypeOf(attrs.Get("t"));
        style_ = 0;
        // A missing or unreadable style counts as style 0.
        if (auto s = attrs.Get("s")) style_ = ParseWhole<uint64_t>(*s).value_or(0);
        cellStart_ = out_.size();
        held_.clear();
        hasValue_ = unheld_ = formulaShown_ = false;
    }

    // Text may come in several pieces, so a number, boolean or index is judged only at the cell's
    // end. With 1000 bytes held, a piece of 24 still fits and one of 25 makes the value too long.
    void Value(std::string_view text) {
        switch (type_) {
            case CellType::String:
            case CellType::Error:
            case CellType::Date:
                Emit(text);
                return;
            case CellType::Inline:
                return;
            case CellType::Number:
            case CellType::Boolean:
            case CellType::Shared:
                break;
        }
        if (unheld_) {
            if (type_ != CellType::Shared) Emit(text);
            return;
        }
        if (held_.size() + text.size() <= kMaxHeldValue) {
            held_.append(text);
            return;
        }
        // Too long to be a number or an index: shown as written, or nothing.
        unheld_ = true;
        if (type_ != CellType::Shared) {
            // The held start goes out first, to keep the value in its written order.
            Emit(held_);
            Emit(text);
        }
        held_.clear();
    }

    void EndCell() {
        cellDepth_ = 0;
        inValue_ = inItem_ = inFormula_ = false;
        // Without a v there is nothing to convert, and a formula's text stays as the cell's text;
        // an inline string has its text in is and goes on.
        if (!hasValue_ && type_ != CellType::Inline) return;
        switch (type_) {
            case CellType::Number:
                if (unheld_) break;
                // from_chars also accepts "inf" and "nan"; these, like a value that is no number,
                // go out as written.
                if (auto v = ParseWhole<double>(held_); v && std::isfinite(*v))
                    Emit(context_.styles.FormatOf(style_).Text(*v, context_.date1904));
                else
                    Emit(held_);
                break;
            case CellType::Shared:
                if (unheld_) break;
                if (auto index = ParseWhole<uint64_t>(held_)) Emit(context_.strings.At(*index));
                break;
            case CellType::Boolean:
                if (unheld_) break;
                if (TrimXmlSpace(held_) == "1")
                    Emit("TRUE");
                else if (TrimXmlSpace(held_) == "0")
                    Emit("FALSE");
                else
                    Emit(held_);
                break;
            case CellType::Inline:
            case CellType::String: {
                const size_t before = out_.size();
                // Done once the text is whole, as an escape may be split between pieces; the bytes
                // saved go back to the budget.
                DecodeEscapes(out_, cellStart_);
                budget_.Refund(before - out_.size());
                break;
            }
            case CellType::Error:
            case CellType::Date:
                break;
        }
    }

    void Emit(std::string_view text) { budget_.Append(out_, text); }

    const SheetContext& context_;
    TextBudget& budget_;
    std::string& out_;
    size_t depth_ = 0;
    size_t dataDepth_ = 0;  // 0: outside sheetData
    size_t cellDepth_ = 0;  // 0: outside a cell
    CellType type_ = CellType::Number;
    uint64_t style_ = 0;
    size_t cellStart_ = 0;  // where the cell's text starts in out_
    bool inValue_ = false, hasValue_ = false, inItem_ = false;
    // A formula's text is the cell's text until a cached result comes.
    bool inFormula_ = false, formulaShown_ = false;
    std::string held_;
    bool unheld_ = false;  // the value was too long to hold
    StringItem item_;
};

}  // namespace

void TextBudget::Append(std::string& out, std::string_view s) {
    if (s.size() <= remaining_) {
        out.append(s);
        remaining_ -= s.size();
        return;
    }
    // s is longer than take, so s[take] exists. A UTF-8 continuation byte there means the cut
    // would split a character: with 4 bytes left, "abcé" (5 bytes) is cut to "abc".
    size_t take = remaining_;
    while (take > 0 && (static_cast<unsigned char>(s[take]) & 0xC0) == 0x80) --take;
    out.append(s.substr(0, take));
    remaining_ = 0;
    exhausted_ = true;
}

SheetText SheetText::Read(ByteSource& part, const SheetContext& context, TextBudget& budget) {
    SheetText sheet;
    SheetHandler handler(context, budget, sheet.text);
    xml::XmlEventParser parser(handler, xml::Encoding::Declared);
    std::string block(kReadBlock, '\0');
    // Once the budget is spent the rest of the part cannot add text.
    while (!budget.Exhausted()) {
        auto n = part.Read(block.data(), block.size());
        if (!n) {
            sheet.error = parser.error() ? *parser.error() : n.error();
            break;
        }
        // The empty read is fed as well, marked as the last, so that the parser learns that the
        // part has ended.
        if (!parser.Feed(std::string_view(block.data(), *n), *n == 0)) {
            sheet.error = parser.error();
            break;
        }
        if (*n == 0) break;
    }
    return sheet;
}

}  // namespace dlp::doctotext::xlsx
