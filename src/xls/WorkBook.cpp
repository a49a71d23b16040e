/*
 * Opens a spreadsheet held in a compound file and turns its record stream into rows of text.
 * OpenReader reads the whole stream into memory, Parse walks it once for sheets, styles, formats
 * and shared strings, and walkRows then prepares one sheet at a time, hands out its rows and
 * clears them. Decoding depends on earlier records: Is5ver, set by a BOF, decides the string and
 * XF layouts, and cells find their texts through Xfs, Formats and sst. Parsing and row output draw
 * on one budget, so output stays in proportion to the input; problems that leave something
 * readable become notes in Messages().
 */
#include "xls/WorkBook.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/Utf8.hpp"
#include "ole2/SeekableFileSource.hpp"
#include "ole2/SeekableMemorySource.hpp"
#include "ole2/Utf16.hpp"
#include "xls/BodyReader.hpp"
#include "xls/ExcelTime.hpp"
#include "xls/NumberText.hpp"

namespace dlp::xls {
namespace {

constexpr size_t kRecordHeaderSize = 4;
constexpr size_t kXf8Size = 20;
constexpr size_t kXf5Size = 16;
constexpr size_t kRowInfoSize = 16;
// Charges count in bytes of input read; these two add the memory that a few input bytes can call
// for. A ROW record with a 16-byte body costs 4 + 16 + 64 = 84 units.
constexpr uint64_t kPlacementCost = 64;  // a row-table entry
constexpr uint64_t kSlotCost = 32;       // one text of a row list

constexpr uint32_t kLinkHasMoniker = 0x01;
constexpr uint32_t kLinkHasLocation = 0x08;
// Two bits, 0x10 and 0x04: the test with & accepts either of them.
constexpr uint32_t kLinkHasDisplayName = 0x14;
constexpr uint32_t kLinkHasFrameName = 0x80;
constexpr uint8_t kUrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                     0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

constexpr uint16_t kPercentFormat = 9;           // 0%
constexpr uint16_t kPercentDecimalsFormat = 10;  // 0.00%

// Only rkText asks this, for RK values under a built-in format. Ids outside the ranges, 18 to 21
// for instance, stay plain numbers there.
bool isBuiltInDateFormat(uint16_t f) {
    return (f >= 14 && f <= 17) || f == 22 || (f >= 27 && f <= 36) || (f >= 50 && f <= 58);
}

// `count` UTF-16 units, the last one (the terminating NUL) dropped when
// `dropLast`; false when they are not all there.
bool readUnits(BodyReader& r, uint64_t count, bool dropLast, std::string& out) {
    // The count comes from the record, so it is checked before anything is allocated, by division
    // so that nothing can overflow: with 10 bytes left, a count above 5 fails and `out` stays
    // untouched.
    if (count > r.remaining() / 2) return false;
    std::vector<uint16_t> units(static_cast<size_t>(count));
    for (auto& u : units) r.u16(u);
    // The last unit goes without a look at its value; a count of zero has none to drop.
    if (dropLast && !units.empty()) units.pop_back();
    out = ole2::Utf16ToUtf8(units);
    return true;
}

// Bytes of ISO 8859-1 (a string stored one byte a character) as UTF-8; the
// string grows once, to its exact size.
void appendLatin1(std::string& out, const uint8_t* bytes, size_t n) {
    // A byte from 0x80 up takes two bytes in UTF-8, so its top bit is the one extra byte it needs:
    // 63 61 66 E9 is 4 bytes with high = 1 and grows the string by 5.
    size_t high = 0;
    for (size_t i = 0; i < n; ++i) high += bytes[i] >> 7;
    const size_t at = out.size();
    out.resize_and_overwrite(at + n + high, [&](char* p, size_t) {
        char* w = p + at;
        for (size_t i = 0; i < n; ++i) w = WriteUtf8(w, bytes[i]);
        return static_cast<size_t>(w - p);
    });
}

// Kinds of a formula's tagged cached result.
constexpr uint8_t kFormulaString = 0, kFormulaBoolean = 1, kFormulaError = 2;

// What a cell shows for an error code.
std::string ErrorText(uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        default:
            // An unknown code leaves the cell's text empty.
            return {};
    }
}

// A 32-bit character count and that many units, the terminating NUL dropped.
bool readCountedString(BodyReader& r, std::string& out) {
    uint32_t count;
    return r.u32(count) && readUnits(r, count, true, out);
}

}  // namespace

// Appends one string of `count` characters to `out` and returns true when the record ended before
// its last character. What is still owed (characters, formatting runs, phonetic bytes) is left in
// `carry` for the next CONTINUE. Callers outside the shared-string table pass a carry of their own
// and ignore the result, so they keep just the part that their record holds.
bool WorkBook::get_string(BodyReader& r, uint16_t count, StringCarry& carry,
                          std::string& out) const {
    // The older layout has no option byte: the bytes are appended as they stand, and a short
    // record gives a short string, not a cut one.
    if (Is5ver) {
        size_t n = std::min<size_t>(count, r.remaining());
        out.append(reinterpret_cast<const char*>(r.current()), n);
        r.skip(n);
        return false;
    }
    uint8_t opt;
    // The record ended before the option byte: all characters are still owed. A string of none is
    // complete without it.
    if (!r.u8(opt)) {
        carry.continue_utf16 = count;
        return count > 0;
    }
    uint16_t runs = 0;
    uint32_t apsb = 0;
    // A continued piece starts with an option byte of its own, which need not repeat the bits for
    // runs and phonetic data. Their counts then come from the carry, and are cleared there so that
    // the next string does not inherit them.
    if (opt & 0x08) {
        r.u16(runs);
    } else if (carry.continue_rich) {
        runs = carry.continue_rich;
        carry.continue_rich = 0;
    }
    if (opt & 0x04) {
        r.u32(apsb);
    } else if (carry.continue_apsb) {
        apsb = carry.continue_apsb;
        carry.continue_apsb = 0;
    }
    size_t read = 0;
    // The width is chosen for each piece, so a string may begin with one byte a character and go
    // on with two. Only whole units are taken: 7 bytes left give 3.
    if (opt & 0x01) {
        size_t n = std::min<size_t>(count, r.remaining() / 2);
        ole2::AppendUtf16Le(out, r.current(), n);
        r.skip(2 * n);
        read = n;
    } else {
        size_t n = std::min<size_t>(count, r.remaining());
        appendLatin1(out, r.current(), n);
        r.skip(n);
        read = n;
    }
    bool cut = read < count;
    // With 10 characters wanted and 6 present, 4 are carried and the caller hears of a cut.
    carry.continue_utf16 = cut ? static_cast<uint16_t>(count - read) : 0;
    // Runs (4 bytes each) and phonetic data follow the text and are not shown, but they must be
    // stepped over for the next string to start at the right byte. When the text used up the
    // record, their full counts are carried.
    if (runs) {
        size_t bytes = size_t{4} * runs;
        if (r.remaining() == 0) {
            carry.continue_rich = runs;
        } else {
            size_t got = r.skipSome(bytes);
            if (got < bytes) carry.continue_rich = static_cast<uint16_t>(runs - got / 4);
        }
    }
    if (apsb) {
        if (r.remaining() == 0) {
            carry.continue_apsb = apsb;
        } else {
            size_t got = r.skipSome(apsb);
            if (got < apsb) carry.continue_apsb = static_cast<uint32_t>(apsb - got);
        }
    }
    // Only missing text counts as a cut. A string whose runs or phonetic data spill over is
    // complete, and readSstContinue skips the rest of them.
    return cut;
}

// Reads strings until the announced count is reached, the record ends or the budget refuses.
// sstIndex_ counts the complete strings, so it is one behind the table's size while the last
// string is cut.
void WorkBook::sstStrings(BodyReader& r) {
    // The strings are kept as they are read (an SST announcing more than its
    // records hold costs nothing); a string cut by the end of its record is
    // completed by the CONTINUE that follows. The string read is always the
    // table's last one: a new one, or the last one, cut, completed.
    while (sst && sstIndex_ < sstCount_) {
        uint16_t count;
        // The end of the record between two strings: the next CONTINUE resumes here, with
        // sstIndex_ as it is.
        if (!r.u16(count)) return;
        const bool fresh = sstIndex_ == sst->size();
        const size_t before = sst->Bytes();
        // The start of a string is the buffer's size at this moment, so it must be recorded before
        // get_string appends.
        if (fresh) sst->StartString();
        bool cut = get_string(r, count, carry_, sst->Tail());
        // The decoded size is known only after reading, so the charge comes late and a refusal
        // undoes the append. Ten ASCII characters cost 32 + 10 = 42 units.
        if (!charge(kSlotCost + (sst->Bytes() - before))) {
            sst->TakeBack(before, fresh);
            return;
        }
        if (cut) return;
        ++sstIndex_;
    }
}

// Starts a new table, replacing an earlier one. `refs` is read only to reach `unique`, which
// bounds the loop; a body without both counts gives an empty table.
void WorkBook::readSst(std::span<const uint8_t> body) {
    BodyReader r(body);
    uint32_t refs = 0, unique = 0;
    if (!r.u32(refs) || !r.u32(unique)) refs = unique = 0;
    sst.emplace();
    // The strings take about what their records take.
    sst->Reserve(std::min<size_t>(stream.size(), size_t{unique} * 64));
    carry_ = {};
    sstIndex_ = 0;
    sstCount_ = unique;
    sstStrings(r);
}

// Finishes what the record before left open, cut text or skipped data, and only then lets
// sstStrings read new strings from the same body.
void WorkBook::readSstContinue(std::span<const uint8_t> body) {
    if (!sst) return;
    BodyReader r(body);
    if (carry_.continue_utf16) {
        uint16_t count = carry_.continue_utf16;
        // Cleared before the call, as get_string sets it again when this piece does not complete
        // the string either; a long string can span several CONTINUE records.
        carry_.continue_utf16 = 0;
        // The cut string is the table's last one (one that was not kept is dropped).
        const bool kept = sstIndex_ < sst->size();
        std::string dropped;
        // A dropped piece is decoded too, because that is what moves the cursor on to the next
        // string.
        std::string& into = kept ? sst->Tail() : dropped;
        const size_t before = into.size();
        bool cut = get_string(r, count, carry_, into);
        if (!charge(into.size() - before)) {
            // Only this piece is taken back; the string's entry and its earlier text stay.
            if (kept) sst->TakeBack(before, false);
            return;
        }
        if (cut) return;
        ++sstIndex_;
    } else {
        // Runs or phonetic data of a complete string that the last record cut.
        if (carry_.continue_rich) {
            size_t bytes = size_t{4} * carry_.continue_rich;
            size_t got = r.skipSome(bytes);
            // With 3 runs owed and 8 bytes in the record, (12 - 8 + 3) / 4 leaves 1 run for the
            // next CONTINUE.
            carry_.continue_rich = static_cast<uint16_t>(got < bytes ? (bytes - got + 3) / 4 : 0);
        }
        if (carry_.continue_apsb) {
            size_t got = r.skipSome(carry_.continue_apsb);
            carry_.continue_apsb -= static_cast<uint32_t>(got);
        }
    }
    sstStrings(r);
}

// Takes one record of the walk in Parse. `previous` holds the last id that was not a CONTINUE, so
// a chain of them after an SST all reach readSstContinue. Fields that a short body lacks keep
// their defaults.
void WorkBook::parseBof(uint16_t id, std::span<const uint8_t> body, uint16_t& previous) {
    BodyReader r(body);
    switch (id) {
        case record::kBof: {
            uint16_t version = 0, type = 0;
            // Too short a BOF, or any version but BIFF8, selects the older layouts. The flag is
            // set here and not cleared by a later BOF.
            if (body.size() < 16) {
                Is5ver = true;
            } else {
                r.u16(version);
                r.u16(type);
                if (version != kBiff8Version) Is5ver = true;
            }
            Type = type;
            break;
        }
        case record::kDateMode: {
            uint16_t v = 0;
            r.u16(v);
            dateMode = v;
            break;
        }
        case record::kCodePage: {
            uint16_t v = 0;
            r.u16(v);
            Codepage = v;
            break;
        }
        case record::kFont: {
            Font f;
            // The 15 bytes are the five words and five single bytes read below. The last of them,
            // NameB, is the length of the name that follows.
            if (body.size() >= 15) {
                FontInfo& i = f.Info;
                r.u16(i.Height), r.u16(i.Flags), r.u16(i.Color), r.u16(i.Weight),
                    r.u16(i.Escapement);
                r.u8(i.Underline), r.u8(i.Family), r.u8(i.Charset), r.u8(i.Notused), r.u8(i.NameB);
                StringCarry c;
                get_string(r, i.NameB, c, f.Name);
            }
            Fonts.push_back(std::move(f));
            break;
        }
        case record::kXf: {
            uint16_t format = 0;
            if (body.size() >= (Is5ver ? kXf5Size : kXf8Size)) {
                r.skip(2);
                r.u16(format);
            }
            // Cells name their style by its position in this list, so a short record must take its
            // place too, with format 0.
            Xfs.push_back(format);
            break;
        }
        case record::kFormat: {
            Format f;
            if (r.u16(f.Index) && r.u16(f.Length)) {
                StringCarry c;
                get_string(r, f.Length, c, f.Str);
                // The code is parsed once here, so that drawing a cell needs only the lookup in
                // Formats.
                f.Shown = NumberFormat::FromCode(f.Str);
            } else {
                f = {};
            }
            // std::move is only a cast, so f.Index is still intact when it serves as the key. A
            // later record with the same index replaces the earlier one.
            Formats[f.Index] = std::move(f);
            break;
        }
        case record::kBoundSheet: {
            if (!charge(kPlacementCost)) return;
            WorkSheet ws;
            ws.wb = this;
            if (body.size() >= 7) {
                // bs.Name is the one-byte length of the sheet's name; the text itself goes to
                // ws.Name. Filepos is where prepareSheet starts reading.
                r.u32(ws.bs.Filepos), r.u8(ws.bs.Type), r.u8(ws.bs.Visible), r.u8(ws.bs.Name);
                StringCarry c;
                get_string(r, ws.bs.Name, c, ws.Name);
            }
            sheets.push_back(std::move(ws));
            break;
        }
        case record::kSst:
            readSst(body);
            break;
        case record::kContinue:
            if (previous == record::kSst) readSstContinue(body);
            return;  // a CONTINUE does not change what it continues
        default:
            break;
    }
    previous = id;
}

// Walks the stream from its start to its end. It does not stop at an EOF record, so the sheets'
// records pass through parseBof as well, and their bytes are charged here and again in
// prepareSheet. A short read ends the walk without a note.
void WorkBook::Parse() {
    if (auto s = rs->Seek(0, ole2::Whence::Start); !s) return;
    uint16_t previous = 0;
    std::vector<uint8_t> body;
    for (;;) {
        uint8_t h[kRecordHeaderSize];
        if (rs->Read(h).state != ole2::IoState::Ok) return;
        uint16_t id = ole2::Le16(h), size = ole2::Le16(h + 2);
        // Charged before the body is read, so refused records cost no work.
        if (!charge(kRecordHeaderSize + size)) return;
        body.resize(size);
        if (rs->Read(body).state != ole2::IoState::Ok) return;
        parseBof(id, body, previous);
        // parseBof returns nothing, so a charge refused inside it shows only in this flag.
        if (overBudget_) return;
        // The records after FILEPASS are encrypted and would decode to noise. The flag also keeps
        // walkRows from adding that there are no sheets.
        if (id == record::kFilePass) {
            encrypted_ = true;
            note(kEncryptedText);
            return;
        }
    }
}

// Decodes one cell record without charging for it; prepareSheet does that. std::nullopt means that
// the id is no cell record, not that the body is bad: a body too short for its fixed fields gives
// a cell with default values.
std::optional<Cell> WorkBook::decodeCell(uint16_t id, std::span<const uint8_t> body) const {
    BodyReader r(body);
    switch (id) {
        case record::kNumber: {
            NumberCol c;
            if (body.size() >= 14) r.u16(c.Row), r.u16(c.Col), r.u16(c.Xf), r.f64(c.Float);
            return c;
        }
        case record::kRk: {
            RkCol c;
            if (body.size() >= 10)
                r.u16(c.Row), r.u16(c.Col), r.u16(c.Xfrk.Index), r.u32(c.Xfrk.Rk);
            return c;
        }
        case record::kMulRk: {
            MulrkCol c;
            if (body.size() >= 6) {
                r.u16(c.Row), r.u16(c.FirstCol);
                // Row, first and last column take 6 bytes and each entry 6 more: a body of 24
                // bytes holds (24 - 6) / 6 = 3 cells. The last column stands after the entries, so
                // it is read after them.
                size_t n = (body.size() - 6) / 6;
                c.Xfrks.resize(n);
                for (auto& x : c.Xfrks) r.u16(x.Index), r.u32(x.Rk);
                r.u16(c.LastCol);
            }
            return c;
        }
        case record::kLabelSst: {
            LabelsstCol c;
            if (body.size() >= 10) r.u16(c.Row), r.u16(c.Col), r.u16(c.Xf), r.u32(c.Sst);
            return c;
        }
        case record::kLabel: {
            labelCol c;
            uint16_t count = 0;
            if (body.size() >= 8) {
                r.u16(c.Row), r.u16(c.Col), r.u16(c.Xf), r.u16(count);
                StringCarry carry;
                get_string(r, count, carry, c.Str);
            }
            return c;
        }
        case record::kBlank: {
            BlankCol c;
            if (body.size() >= 6) r.u16(c.Row), r.u16(c.Col), r.u16(c.Xf);
            return c;
        }
        case record::kMulBlank: {
            MulBlankCol c;
            if (body.size() >= 6) {
                r.u16(c.Row), r.u16(c.FirstCol);
                // Same layout with 2-byte entries: 14 bytes hold (14 - 6) / 2 = 4 styles.
                c.Xfs.resize((body.size() - 6) / 2);
                for (auto& x : c.Xfs) r.u16(x);
                r.u16(c.LastCol);
            }
            return c;
        }
        case record::kFormula: {
            FormulaCol c;
            // The result fills bytes 6 to 13. This check covers the direct indexing below, which
            // bypasses the reader's bounds checks.
            if (body.size() < 20) return c;
            r.u16(c.Row), r.u16(c.Col), r.u16(c.Xf);
            // The cached result: a double, or a tagged value when its last two bytes
            // are 0xFFFF.
            if (body[12] != 0xFF || body[13] != 0xFF) {
                // Three words are read, so the cursor stands at byte 6, where the double begins. A
                // double ending in 0xFFFF would be a NaN, so the tag takes no ordinary number
                // away.
                double value;
                r.f64(value);
                c.Number = value;
            } else if (body[6] == kFormulaString) {
                // Text stays empty until prepareSheet meets the STRING record and fills it.
                c.StringFollows = true;
            } else if (body[6] == kFormulaBoolean) {
                c.Text = body[8] ? "TRUE" : "FALSE";
            } else if (body[6] == kFormulaError) {
                c.Text = ErrorText(body[8]);
            }
            return c;
        }
        case record::kHyperlink: {
            auto link = std::make_shared<HyperLink>();
            HyperLink& h = *link;
            CellRange& g = h.Range;
            if (body.size() < 8) return link;
            r.u16(g.FirstRowB), r.u16(g.LastRowB), r.u16(g.FirstColB), r.u16(g.LastColB);
            // What is decoded stays; the rest of a short record is left empty.
            uint32_t flags;
            if (!r.skip(20) || !r.u32(flags)) return link;
            // The optional parts follow one another without offsets, so each must be read in this
            // order, and one that fails ends the decoding: where the next begins is then unknown.
            if ((flags & kLinkHasDisplayName) && !readCountedString(r, h.Description)) return link;
            if ((flags & kLinkHasFrameName) && !readCountedString(r, h.TargetFrame)) return link;
            if (flags & kLinkHasMoniker) {
                if (r.remaining() < 16) return link;
                const uint8_t* clsid = r.current();
                r.skip(16);
                if (std::equal(clsid, clsid + 16, kUrlMoniker)) {
                    h.IsUrl = true;
                    uint32_t length;
                    if (!r.u32(length)) return link;
                    // The length counts bytes: 40 gives 20 units, of which the last is dropped.
                    if (!readUnits(r, length / 2, true, h.Url)) return link;
                } else if (std::equal(clsid, clsid + 16, kFileMoniker)) {
                    uint16_t up;
                    uint32_t length;
                    // `length` is checked here because the assignment below reads from the raw
                    // pointer. `up` is read only to step past it.
                    if (!r.u16(up) || !r.u32(length) || length > r.remaining()) return link;
                    h.ShortedFilePath.assign(reinterpret_cast<const char*>(r.current()), length);
                    r.skip(length);
                    uint32_t size;
                    if (!r.skip(24) || !r.u32(size)) return link;
                    if (size != 0) {
                        uint32_t bytes;
                        if (!r.u32(bytes) || !r.skip(2)) return link;
                        // Again a length in bytes, but this path is kept to its last unit.
                        if (!readUnits(r, bytes / 2, false, h.ExtendedFilePath)) return link;
                    }
                }
            }
            if ((flags & kLinkHasLocation) && !readCountedString(r, h.TextMark)) return link;
            return link;
        }
        default:
            return std::nullopt;
    }
}

// Takes `units` from the budget, or refuses. Comparing before subtracting keeps the unsigned
// budget from wrapping. A refusal also empties the budget, so a smaller charge cannot slip through
// afterwards: with 100 left, a charge of 150 fails and so does a later one of 10. The note is
// written only the first time.
bool WorkBook::charge(uint64_t units) {
    if (units > budget_) {
        budget_ = 0;
        if (!overBudget_) note(kWorkBudgetText);
        overBudget_ = true;
        return false;
    }
    budget_ -= units;
    work_ += units;
    return true;
}

// The first kMaxMessages are kept and the rest only counted, so a damaged file cannot fill memory
// with notes.
void WorkBook::note(std::string message) {
    if (messages_.size() < kMaxMessages)
        messages_.push_back(std::move(message));
    else
        ++droppedMessages_;
}

// Returns a copy, with one closing line for the dropped messages when there are any.
std::vector<std::string> WorkBook::Messages() const {
    std::vector<std::string> out = messages_;
    if (droppedMessages_ > 0)
        out.push_back(fmt::format("xls: 另有{}条消息未显示", droppedMessages_));
    return out;
}

// Reads one sheet from its position to its EOF record into sheet.rows. Returns false only when the
// budget ran out. A failed seek or read is noted and returns true, so that walkRows still gives
// the rows read so far.
bool WorkBook::prepareSheet(WorkSheet& sheet) {
    sheet.rows.clear();
    sheet.MaxRow = 0;
    sheet.parsed = true;
    // Rows come in order (a block of ROW records, then their cells row after row):
    // the row of the last record, the one after it and a row past the last are
    // found without a search.
    auto last = sheet.rows.end();
    auto addRow = [&](uint16_t index) -> Row& {
        if (last != sheet.rows.end()) {
            if (last->first == index) return last->second;
            if (auto next = std::next(last); next != sheet.rows.end() && next->first == index) {
                last = next;
                return last->second;
            }
        }
        if (sheet.rows.empty() || sheet.rows.rbegin()->first < index) {
            last = sheet.rows.emplace_hint(sheet.rows.end(), index, Row{});
            // MaxRow sets how many rows walkRows gives, so both ways of creating a row must raise
            // it.
            if (index > sheet.MaxRow) sheet.MaxRow = index;
            return last->second;
        }
        // A jump back, such as from the last ROW record of a block to the cells of its first row,
        // needs a search; the rows after it are then found as neighbours of `last`.
        auto [it, created] = sheet.rows.try_emplace(index);
        if (created && index > sheet.MaxRow) sheet.MaxRow = index;
        last = it;
        return it->second;
    };
    auto failed = [&](const Error& e) {
        note(kSheetReadText + sheet.Name + ": " + e.message);
        return true;
    };
    // Reaching a sheet costs as much as placing a row, whatever its position.
    if (!charge(kPlacementCost)) return false;
    if (auto s = rs->Seek(sheet.bs.Filepos, ole2::Whence::Start); !s) return failed(s.error());
    std::vector<uint8_t> body;
    FormulaCol* stringFormula = nullptr;  // a string formula whose text comes next
    for (;;) {
        uint8_t h[kRecordHeaderSize];
        ole2::ReadResult hr = rs->Read(h);
        if (hr.state != ole2::IoState::Ok) return failed(ole2::ShortReadError(hr));
        uint16_t id = ole2::Le16(h), size = ole2::Le16(h + 2);
        // Skipped records are charged as well, since many sheets may point at the same stretch of
        // the stream.
        if (!charge(kRecordHeaderSize + size)) return false;
        if (id == record::kEof) return true;
        bool isCell = id == record::kNumber || id == record::kRk || id == record::kMulRk ||
                      id == record::kLabelSst || id == record::kLabel || id == record::kBlank ||
                      id == record::kMulBlank || id == record::kFormula || id == record::kHyperlink;
        // A STRING record counts only while a string formula waits for it. Skipped records and ROW
        // records in between leave the formula waiting.
        const bool isString = id == record::kString && stringFormula != nullptr;
        if (!isCell && !isString && id != record::kRow) {
            if (auto s = rs->Seek(size, ole2::Whence::Current); !s) return failed(s.error());
            continue;
        }
        body.resize(size);
        ole2::ReadResult br = rs->Read(body);
        if (br.state != ole2::IoState::Ok) return failed(ole2::ShortReadError(br));
        if (isString) {
            // The cached text of the string formula just read.
            BodyReader r(body);
            uint16_t count = 0;
            StringCarry carry;
            // get_string appends, and Text is still empty here. Only the part of the text inside
            // this record is kept.
            if (r.u16(count)) get_string(r, count, carry, stringFormula->Text);
            stringFormula = nullptr;
            continue;
        }
        if (id == record::kRow) {
            rowInfo info;
            if (size >= kRowInfoSize) {
                BodyReader r(body);
                r.u16(info.Index), r.u16(info.Fcell), r.u16(info.Lcell), r.u16(info.Height),
                    r.u16(info.Notused), r.u16(info.Notused2), r.u32(info.Flags);
            }
            if (!charge(kPlacementCost)) return false;
            addRow(info.Index).info = info;
            continue;
        }
        auto cell = decodeCell(id, body);
        if (!cell) continue;
        if (const auto* link = std::get_if<HyperLinkPtr>(&*cell)) {
            stringFormula = nullptr;  // the link may take the formula's place
            // The link is placed at the first column of its range, in place of a cell already
            // there; CellTexts repeats its text over the other columns. A range whose last row
            // lies before its first places nothing.
            const CellRange range = (*link)->Range;
            // The counter is wider than the row number: a 16-bit one would wrap after row 65535
            // and never end. The charge in each turn matters because one small record can name
            // 65536 rows, 4194304 units in all.
            for (uint32_t row = range.FirstRowB; row <= range.LastRowB; ++row) {
                if (!charge(kPlacementCost)) return false;
                addRow(static_cast<uint16_t>(row)).cols.insert_or_assign(range.FirstColB, *cell);
            }
        } else {
            if (!charge(kPlacementCost)) return false;
            // Both are read before the cell is moved into the row.
            const uint16_t row = FirstRow(*cell), col = FirstCol(*cell);
            auto& cols = addRow(row).cols;
            // Cells of a row come column after column: one past the last goes at the end.
            auto placed = !cols.empty() && cols.rbegin()->first < col
                              ? cols.emplace_hint(cols.end(), col, std::move(*cell))
                              : cols.insert_or_assign(col, std::move(*cell)).first;
            auto* formula = std::get_if<FormulaCol>(&placed->second);
            // Points at the cell as stored, since `cell` has been moved from. Any other cell
            // resets it, so a later STRING record cannot fill the wrong formula.
            stringFormula = formula && formula->StringFollows ? formula : nullptr;
        }
    }
}

// Text of an RK value: the format's own text where shownNumber gives one, then a date, then the
// plain number. In the 1900 system, 45356 under built-in format 14 is "2024.03"; under a
// workbook's own date format it is a full RFC 3339 time.
std::string WorkBook::rkText(const XfRk& x) const {
    RkValue v = DecodeRk(x.Rk);
    if (auto shown = shownNumber(x.Index, v.value)) return std::move(*shown);
    if (x.Index >= Xfs.size()) return FormatRk(v);
    uint16_t format = Xfs[x.Index];
    if (format < kFirstUserFormat) {
        if (!isBuiltInDateFormat(format)) return FormatRk(v);
        auto t = timeFromExcelTime(v.value, dateMode == 1);
        // A serial with no calendar time falls back to the number.
        return t ? FormatYearMonth(*t) : FormatRk(v);
    }
    // shownNumber has already dealt with the workbook's other formats, so one found here is a date
    // or time format.
    if (!Formats.contains(format)) return FormatRk(v);
    auto t = timeFromExcelTime(v.value, dateMode == 1);
    return t ? FormatRfc3339(*t) : FormatRk(v);
}

// Text of a value under a percentage or a workbook's own format that is no date. std::nullopt
// leaves the choice to the caller: rkText goes on to try dates, while number and formula cells
// show the plain number, so a date there appears as its serial.
std::optional<std::string> WorkBook::shownNumber(uint16_t xf, double value) const {
    if (xf >= Xfs.size()) return std::nullopt;
    const uint16_t format = Xfs[xf];
    if (format < kFirstUserFormat) {
        if (format != kPercentFormat && format != kPercentDecimalsFormat) return std::nullopt;
        return NumberFormat::BuiltIn(format).Text(value, dateMode == 1);
    }
    const auto user = Formats.find(format);
    if (user == Formats.end() || user->second.Shown.IsDateTime()) return std::nullopt;
    return user->second.Shown.Text(value, dateMode == 1);
}

// Gives one text for each column the cell covers, starting at FirstCol; walkRows places them by
// that rule.
std::vector<std::string> WorkBook::CellTexts(const Cell& cell) const {
    struct Visitor {
        const WorkBook& wb;
        std::vector<std::string> operator()(const NumberCol& c) const {
            if (auto shown = wb.shownNumber(c.Xf, c.Float)) return {std::move(*shown)};
            return {FormatNumber(c.Float)};
        }
        std::vector<std::string> operator()(const RkCol& c) const { return {wb.rkText(c.Xfrk)}; }
        std::vector<std::string> operator()(const MulrkCol& c) const {
            std::vector<std::string> out;
            // Columns 2 to 4 make 3. A reversed pair makes none, and the loop also stops at the
            // entries really present.
            size_t columns = c.LastCol >= c.FirstCol ? c.LastCol - c.FirstCol + 1u : 0u;
            for (size_t i = 0; i < columns && i < c.Xfrks.size(); ++i)
                out.push_back(wb.rkText(c.Xfrks[i]));
            return out;
        }
        std::vector<std::string> operator()(const LabelsstCol& c) const {
            // An index past the table gives an empty text.
            if (wb.sst && c.Sst < wb.sst->size()) return {std::string((*wb.sst)[c.Sst])};
            return {std::string()};
        }
        std::vector<std::string> operator()(const labelCol& c) const { return {c.Str}; }
        std::vector<std::string> operator()(const BlankCol&) const { return {std::string()}; }
        std::vector<std::string> operator()(const MulBlankCol& c) const {
            size_t columns = c.LastCol >= c.FirstCol ? c.LastCol - c.FirstCol + 1u : 0u;
            return std::vector<std::string>(std::min(columns, c.Xfs.size()));
        }
        std::vector<std::string> operator()(const FormulaCol& c) const {
            if (!c.Number) return {c.Text};
            if (auto shown = wb.shownNumber(c.Xf, *c.Number)) return {std::move(*shown)};
            return {FormatNumber(*c.Number)};
        }
        std::vector<std::string> operator()(const HyperLinkPtr& link) const {
            const HyperLink& h = *link;
            std::string text =
                h.IsUrl ? fmt::format("{}({})", h.Description, h.Url) : h.ExtendedFilePath;
            size_t columns = h.Range.LastColB >= h.Range.FirstColB
                                 ? h.Range.LastColB - h.Range.FirstColB + 1u
                                 : 0u;
            return std::vector<std::string>(columns, text);
        }
    };
    return std::visit(Visitor{*this}, cell);
}

// Calls `take` once for each row, sheet after sheet, with an empty span for a row that has no
// record; `max` counts rows over all sheets. The views last only for the call, as the buffers
// behind them are reused for the next row. A second walk reads the sheets again on what is left of
// the budget.
template <class Take>
void WorkBook::walkRows(size_t max, Take&& take) {
    if (overBudget_) return;
    if (sheets.empty() && !encrypted_) note(kNoSheetsText);
    const bool sstEmpty = !sst || sst->empty();
    bool noSstNoted = false;
    size_t given = 0;
    // One row's texts: views of shared strings, or of the other cells' texts kept
    // in `made` (by offset, as `made` grows).
    struct Slot {
        const char* data = nullptr;  // nullptr: `made` from `offset`
        size_t offset = 0, size = 0;
    };
    std::vector<Slot> list;
    std::string made;
    std::vector<std::string_view> texts;
    const auto give = [&] {
        texts.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            texts[i] = list[i].data ? std::string_view(list[i].data, list[i].size)
                                    : std::string_view(made).substr(list[i].offset, list[i].size);
        take(std::span<const std::string_view>(texts));
        ++given;
    };
    const auto giveEmpty = [&](size_t rows) {
        for (; rows > 0; --rows) {
            take(std::span<const std::string_view>());
            ++given;
        }
    };
    for (auto& sheet : sheets) {
        if (given >= max) continue;
        bool withinBudget = prepareSheet(sheet);
        if (!sheet.rows.empty()) {
            if (sstEmpty && !noSstNoted) {
                note(kNoSstText);
                noSstNoted = true;
            }
            // Rows count from 0, hence MaxRow + 1, widened so that 65535 does not wrap. With max =
            // 100, 90 given and MaxRow = 49, n is 10. The rows are charged as a block because a
            // single cell in the last row calls for all those before it.
            const size_t n = std::min<size_t>(max - given, size_t{sheet.MaxRow} + 1);
            // What the list of n rows of ReadAllCells costs.
            withinBudget = withinBudget && charge(n * sizeof(std::vector<std::string>));
            size_t next = 0;  // the next row to give
            for (auto& [index, row] : sheet.rows) {
                if (!withinBudget || index >= n) break;
                // Fills the gap before this row. With rows 2 and 5 and n = 8, two empty rows come
                // first, two between them and two at the end.
                giveEmpty(index - next);
                next = size_t{index} + 1;
                list.clear();
                made.clear();
                for (auto& [col, cell] : row.cols) {
                    size_t width = size_t{LastCol(cell)} + 1;
                    if (list.size() < width) {
                        // Only the growth is charged: a cell in column 9 of an empty list costs 10
                        // slots, 320 units.
                        if (!charge((width - list.size()) * kSlotCost)) {
                            withinBudget = false;
                            break;
                        }
                        list.resize(width);
                    }
                    // A workbook of numbers only has no shared strings: its cells
                    // are read all the same.
                    size_t first = FirstCol(cell);
                    // The commonest cell, a shared string, is a view of the table
                    // (its width is the column's own).
                    if (const auto* label = std::get_if<LabelsstCol>(&cell)) {
                        const std::string_view text = !sstEmpty && label->Sst < sst->size()
                                                          ? (*sst)[label->Sst]
                                                          : std::string_view();
                        if (!charge(text.size())) {
                            withinBudget = false;
                            break;
                        }
                        // The view stays valid because the table no longer changes once Parse is
                        // done. An absent string has null data and size 0, which give() turns into
                        // an empty piece of `made`.
                        list[first] = {text.data(), 0, text.size()};
                        continue;
                    }
                    auto cellTexts = CellTexts(cell);
                    for (size_t i = 0; i < cellTexts.size() && first + i < list.size(); ++i) {
                        if (!charge(cellTexts[i].size())) {
                            withinBudget = false;
                            break;
                        }
                        // Cells come by first column, so a cell inside the span of an earlier one
                        // takes over its slot: a value in column 2 replaces the text of a link
                        // over columns 1 to 3.
                        list[first + i] = {nullptr, made.size(), cellTexts[i].size()};
                        made += cellTexts[i];
                    }
                    // The break above leaves only the loop over texts; this one ends the row.
                    if (!withinBudget) break;
                }
                // A row cut short by the budget is still given, with the texts placed so far.
                give();
            }
            // The rows after the last one given (all of them once the budget ran out).
            giveEmpty(n - std::min(n, next));
        }
        // Frees the cells before the next sheet is read, so only one sheet is held at a time.
        sheet.rows.clear();
        if (!withinBudget) break;
    }
}

std::vector<std::vector<std::string>> WorkBook::ReadAllCells(size_t max) {
    std::vector<std::vector<std::string>> result;
    walkRows(max, [&](std::span<const std::string_view> texts) {
        // Copies the views into strings, as they do not outlive the call.
        result.emplace_back(texts.begin(), texts.end());
    });
    return result;
}

// Joins the texts with nothing between cells or rows: "ab" beside "cd" becomes "abcd".
void WorkBook::AppendAllCells(std::string& out, size_t max) {
    walkRows(max, [&](std::span<const std::string_view> texts) {
        for (std::string_view t : texts) out += t;
    });
}

// Finds the workbook stream in the compound file and returns a parsed WorkBook. Errors cover a
// missing or unreadable stream; trouble inside the records only leaves notes and a shorter result.
Result<std::unique_ptr<WorkBook>> OpenReader(std::shared_ptr<ole2::SeekableSource> source,
                                             std::string_view charset) {
    // Must be asked before `source` is moved away on the next line.
    uint64_t size = source->Size();
    auto ole = ole2::Open(std::move(source), charset);
    if (!ole) return Fail(ole.error());
    auto files = (*ole)->ListDir();
    if (!files) return Fail(files.error());
    // Both point into `files`, which has to outlive their use below.
    const ole2::File* book = nullptr;
    const ole2::File* root = nullptr;
    for (const auto& f : *files) {
        std::string name = f.Name();
        if (name == "Workbook" || name == "Book") book = &f;
        if (name == "Root Entry") root = &f;
    }
    if (!book) return Fail("no Workbook or Book stream in the compound file");
    // The stream is read once, through its chain, and walked in memory: the
    // globals once, then each sheet from its BOUNDSHEET position.
    auto read = (*ole)->ReadStreamUpToBreak(*book, root);
    if (!read) return Fail(read.error());
    auto wb = std::make_unique<WorkBook>();
    wb->ole = std::move(*ole);
    wb->stream = std::move(read->bytes);
    // The source is a view of wb->stream, so the bytes must be in their final place first and not
    // change afterwards.
    wb->rs = std::make_unique<ole2::SeekableMemorySource>(std::span<const uint8_t>(wb->stream));
    wb->inputSize = size;
    // Must be set before Parse, which charges from its first record on. It grows with the size of
    // the input file, not with that of the stream.
    wb->budget_ = kWorkBudgetFloor + kWorkBudgetPerInputByte * size;
    // The part of the stream before the break is still parsed.
    if (read->broken) wb->note(kStreamBrokenText + read->broken->message);
    wb->Parse();
    for (auto& s : wb->sheets) s.wb = wb.get();
    return wb;
}

Result<std::unique_ptr<WorkBook>> Open(const std::string& path, std::string_view charset) {
    auto file = ole2::SeekableFileSource::Open(path);
    if (!file) return Fail(file.error());
    return OpenReader(std::shared_ptr<ole2::SeekableSource>(std::move(*file)), charset);
}

// The same for an open descriptor, whose ownership passes to the file source.
Result<std::unique_ptr<WorkBook>> Open(UniqueFd fd, std::string name, std::string_view charset) {
    auto file = ole2::SeekableFileSource::Over(std::move(fd), std::move(name));
    if (!file) return Fail(file.error());
    return OpenReader(std::shared_ptr<ole2::SeekableSource>(std::move(*file)), charset);
}

}  // namespace dlp::xls
