#pragma once
// The cell records of a sheet, decoded. Each cell knows its row, its first and
// last column; its texts (one per column) are made by the workbook, which holds
// the shared strings, styles and date system they depend on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dlp::xls {

namespace record {
inline constexpr uint16_t kFormula = 0x0006;
inline constexpr uint16_t kEof = 0x000A;
inline constexpr uint16_t kDateMode = 0x0022;
inline constexpr uint16_t kFilePass = 0x002F;
inline constexpr uint16_t kFont = 0x0031;
inline constexpr uint16_t kContinue = 0x003C;
inline constexpr uint16_t kCodePage = 0x0042;
inline constexpr uint16_t kBoundSheet = 0x0085;
inline constexpr uint16_t kMulRk = 0x00BD;
inline constexpr uint16_t kMulBlank = 0x00BE;
inline constexpr uint16_t kXf = 0x00E0;
inline constexpr uint16_t kSst = 0x00FC;
inline constexpr uint16_t kLabelSst = 0x00FD;
inline constexpr uint16_t kHyperlink = 0x01B8;
inline constexpr uint16_t kBlank = 0x0201;
inline constexpr uint16_t kNumber = 0x0203;
inline constexpr uint16_t kLabel = 0x0204;
inline constexpr uint16_t kString = 0x0207;  // a string formula's cached result
inline constexpr uint16_t kRow = 0x0208;
inline constexpr uint16_t kRk = 0x027E;
inline constexpr uint16_t kFormat = 0x041E;
inline constexpr uint16_t kBof = 0x0809;
}  // namespace record

struct XfRk {
    uint16_t Index = 0;
    uint32_t Rk = 0;
};

struct NumberCol {
    uint16_t Row = 0, Col = 0, Xf = 0;
    double Float = 0;
};
struct RkCol {
    uint16_t Row = 0, Col = 0;
    XfRk Xfrk;
};
struct MulrkCol {
    uint16_t Row = 0, FirstCol = 0;
    std::vector<XfRk> Xfrks;
    uint16_t LastCol = 0;
};
struct LabelsstCol {
    uint16_t Row = 0, Col = 0, Xf = 0;
    uint32_t Sst = 0;
};
struct labelCol {
    uint16_t Row = 0, Col = 0, Xf = 0;
    std::string Str;
};
struct BlankCol {
    uint16_t Row = 0, Col = 0, Xf = 0;
};
struct MulBlankCol {
    uint16_t Row = 0, FirstCol = 0;
    std::vector<uint16_t> Xfs;
    uint16_t LastCol = 0;
};
// A formula cell shows the result cached with it: a number, a boolean, an error,
// or a string, which the STRING record after the formula holds.
struct FormulaCol {
    uint16_t Row = 0, Col = 0, Xf = 0;
    std::optional<double> Number;  // a number result, shown under the cell's format
    std::string Text;              // any other result
    bool StringFollows = false;
};
struct CellRange {
    uint16_t FirstRowB = 0, LastRowB = 0, FirstColB = 0, LastColB = 0;
};
struct HyperLink {
    CellRange Range;
    std::string Description;
    std::string TargetFrame;
    std::string Url;
    std::string ShortedFilePath;
    std::string ExtendedFilePath;
    std::string TextMark;
    bool IsUrl = false;
};

// A hyperlink covers a range of rows and is placed in each: it is shared, and
// held out of line so that the other cells stay small.
using HyperLinkPtr = std::shared_ptr<const HyperLink>;
using Cell = std::variant<NumberCol, RkCol, MulrkCol, LabelsstCol, labelCol, BlankCol, MulBlankCol,
                          FormulaCol, HyperLinkPtr>;

uint16_t FirstRow(const Cell& c);
uint16_t FirstCol(const Cell& c);
uint16_t LastCol(const Cell& c);

}  // namespace dlp::xls
