#pragma once
// Excel 97-2003 workbooks (.xls, BIFF8): the globals of the workbook stream
// (shared strings, formats, styles, sheet list, date system) and each sheet's
// cells as rows of texts. BIFF5 workbooks are recognised but have no shared
// strings, so their rows hold empty texts only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/UniqueFd.hpp"
#include "ole2/Ole.hpp"
#include "xls/Cells.hpp"
#include "xls/NumberFormat.hpp"
#include "xls/SharedStrings.hpp"

namespace dlp::xls {

inline constexpr uint16_t kBiff8Version = 0x0600;
inline constexpr uint16_t kFirstUserFormat = 164;
// Work allowed for one workbook, from its opening to the end of ReadAllCells,
// in bytes of records walked (the globals once, each sheet each time it is
// listed) and of strings, texts and rows made: a floor plus a multiple of the
// input's own size, so that a small file cannot make the reader run or
// allocate without end (sheets that share one position, hyperlinks over whole
// columns, cells in far columns).
inline constexpr uint64_t kWorkBudgetFloor = 64ull << 20;
inline constexpr uint64_t kWorkBudgetPerInputByte = 32;
inline constexpr const char* kWorkBudgetText = "xls: 工作簿超出处理上限, 其余内容被忽略";
// What the reader gave up on, kept in WorkBook::Messages for the caller's
// diagnostics (the library prints them under its debug switch only).
inline constexpr const char* kEncryptedText = "xls: 工作簿已加密, 单元格未读取";
inline constexpr const char* kNoSstText = "xls: 工作簿没有共享字符串表, 单元格文本为空";
inline constexpr const char* kNoSheetsText = "xls: 工作簿中没有工作表";
inline constexpr const char* kStreamBrokenText = "xls: 工作簿流读取失败: ";  // + the error
inline constexpr const char* kSheetReadText = "xls: 工作表读取失败: ";       // + name: error
inline constexpr size_t kMaxMessages = 32;

struct FontInfo {
    uint16_t Height = 0, Flags = 0, Color = 0, Weight = 0, Escapement = 0;
    uint8_t Underline = 0, Family = 0, Charset = 0, Notused = 0, NameB = 0;
};
struct Font {
    FontInfo Info;
    std::string Name;
};
struct Format {
    uint16_t Index = 0;
    uint16_t Length = 0;
    std::string Str;
    NumberFormat Shown;  // Str, parsed
};
struct boundsheet {
    uint32_t Filepos = 0;
    uint8_t Type = 0, Visible = 0, Name = 0;
};
struct rowInfo {
    uint16_t Index = 0, Fcell = 0, Lcell = 0, Height = 0, Notused = 0, Notused2 = 0;
    uint32_t Flags = 0;
};
struct Row {
    rowInfo info;
    std::map<uint16_t, Cell> cols;
};

class WorkBook;

struct WorkSheet {
    boundsheet bs;
    WorkBook* wb = nullptr;
    std::string Name;
    std::map<uint16_t, Row> rows;
    uint16_t MaxRow = 0;
    bool parsed = false;
};

// State of a string cut by the end of its record, carried to the next one.
struct StringCarry {
    uint16_t continue_utf16 = 0;
    uint16_t continue_rich = 0;
    uint32_t continue_apsb = 0;
};

class WorkBook {
  public:
    bool Is5ver = false;
    uint16_t Type = 0;
    uint16_t Codepage = 0;
    std::vector<uint16_t> Xfs;  // the format index of each XF record
    std::vector<Font> Fonts;
    std::map<uint16_t, Format> Formats;
    std::vector<WorkSheet> sheets;
    std::optional<SharedStrings> sst;
    uint16_t dateMode = 0;

    // Rows of cell texts, sheet after sheet, at most `max` rows in all, within
    // what is left of the workbook's budget (one budget from opening on).
    std::vector<std::vector<std::string>> ReadAllCells(size_t max);
    // The texts ReadAllCells(max) gives, joined without separators and appended to
    // `out` (the same walk and budget, with no list of texts made).
    void AppendAllCells(std::string& out, size_t max);
    // The texts of a cell, one per column from its first to its last.
    std::vector<std::string> CellTexts(const Cell& cell) const;

    // Reads the globals from the start of the stream.
    void Parse();
    // Reads one sheet's rows afresh; false when the work budget ran out.
    bool prepareSheet(WorkSheet& sheet);

    // Reads a string of `count` characters at the reader's position, appended to
    // `out`; returns true when the record ended inside it.
    bool get_string(class BodyReader& r, uint16_t count, StringCarry& carry,
                    std::string& out) const;

    // The messages noted so far, at most kMaxMessages, then one line that
    // counts the rest.
    std::vector<std::string> Messages() const;
    // Work charged so far against the budget (units as kWorkBudgetFloor's).
    uint64_t WorkDone() const { return work_; }
    // The workbook is encrypted (its cells were not read); the budget ran out.
    bool Encrypted() const { return encrypted_; }
    bool OverBudget() const { return overBudget_; }

    std::unique_ptr<ole2::Ole> ole;
    std::vector<uint8_t> stream;               // the workbook stream, read once
    std::unique_ptr<ole2::SeekableSource> rs;  // reads `stream`
    uint64_t inputSize = 0;

  private:
    void parseBof(uint16_t id, std::span<const uint8_t> body, uint16_t& previous);
    void readSst(std::span<const uint8_t> body);
    void readSstContinue(std::span<const uint8_t> body);
    void sstStrings(BodyReader& r);
    std::optional<Cell> decodeCell(uint16_t id, std::span<const uint8_t> body) const;
    std::string rkText(const XfRk& x) const;
    // A number as its cell's format shows it when that format is a percentage or a
    // user format that is no date or time; nullopt otherwise (the caller's own text).
    std::optional<std::string> shownNumber(uint16_t xf, double value) const;
    // The walk under ReadAllCells and AppendAllCells: each row's texts, in order,
    // handed to `take` (empty rows too, as ReadAllCells lists them).
    template <class Take>
    void walkRows(size_t max, Take&& take);
    bool charge(uint64_t units);
    void note(std::string message);

    StringCarry carry_;
    size_t sstIndex_ = 0;
    uint32_t sstCount_ = 0;  // strings the SST announces
    uint64_t budget_ = 0;
    uint64_t work_ = 0;
    bool overBudget_ = false;
    bool encrypted_ = false;
    std::vector<std::string> messages_;
    size_t droppedMessages_ = 0;

    friend Result<std::unique_ptr<WorkBook>> OpenReader(std::shared_ptr<ole2::SeekableSource>,
                                                        std::string_view);
};

// Opens the compound file at `path`; it stays open while the workbook lives.
Result<std::unique_ptr<WorkBook>> Open(const std::string& path, std::string_view charset);
// The same over a compound file already open as fd (read by position; `name` stands
// for it in errors); the workbook owns the descriptor.
Result<std::unique_ptr<WorkBook>> Open(UniqueFd fd, std::string name, std::string_view charset);
// Opens the workbook in the compound file read from `source`.
Result<std::unique_ptr<WorkBook>> OpenReader(std::shared_ptr<ole2::SeekableSource> source,
                                             std::string_view charset);

}  // namespace dlp::xls
