#pragma once
// The text of one worksheet part, streamed: the value of each cell of sheetData in
// document order, without separators (rows and "r" references play no part).
// A cell's value by its type "t": "s" the shared string of that index (none for
// an index out of range), "inlineStr" its is item, "str" (a formula's string),
// "e" (an error such as #DIV/0!) and "d" (an ISO date) as written, "b" TRUE or
// FALSE, and a number (no "t" or "n") under the format of its style "s". Formula
// cells give their cached value v, never the formula. A cell without value gives
// nothing.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "doctotext/docextractor/xlsx/SharedStrings.hpp"
#include "doctotext/docextractor/xlsx/Styles.hpp"

namespace dlp::doctotext::xlsx {

// How much text the sheets of one workbook may still add. A shared string can be
// referenced by any number of cells, so the text is bounded here rather than by
// the size of the parts.
class TextBudget {
  public:
    explicit TextBudget(size_t limit) : remaining_(limit) {}
    // Appends s, or as much of it as fits, cut at a character boundary.
    void Append(std::string& out, std::string_view s);
    // Bytes appended earlier and removed again.
    void Refund(size_t n) { remaining_ += n; }
    // True once text had to be cut.
    bool Exhausted() const { return exhausted_; }

  private:
    size_t remaining_;
    bool exhausted_ = false;
};

// What the cells of every sheet of a workbook refer to.
struct SheetContext {
    const SharedStrings& strings;
    const Styles& styles;
    bool date1904 = false;
};

struct SheetText {
    std::string text;
    std::optional<Error> error;  // the part's read or XML error; the text is then partial

    // Reads the part to its end, to its first error, or until the budget is spent.
    static SheetText Read(ByteSource& part, const SheetContext& context, TextBudget& budget);
};

}  // namespace dlp::doctotext::xlsx
