#pragma once
// Builds BIFF8 workbook streams for tests: global records, then sheets whose
// BOUNDSHEET positions are filled in when the stream is put together.
#include <bit>
#include <string>
#include <vector>

#include "support/CompoundFileBuilder.hpp"

namespace dlp::xls::testing {

using dlp::testing::AppendLe16;
using dlp::testing::AppendLe32;
using Bytes = std::vector<uint8_t>;

inline Bytes Record(uint16_t id, const Bytes& body) {
    Bytes r;
    AppendLe16(r, id);
    AppendLe16(r, static_cast<uint16_t>(body.size()));
    r.insert(r.end(), body.begin(), body.end());
    return r;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes U16s(std::initializer_list<uint16_t> v) {
    Bytes out;
    for (auto x : v) AppendLe16(out, x);
    return out;
}
inline Bytes U32(uint32_t v) {
    Bytes out;
    AppendLe32(out, v);
    return out;
}
inline Bytes Latin(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// A BIFF8 string body: option byte (8-bit characters) and the characters.
inline Bytes Str8(const std::string& s) {
    return Cat({{0x00}, Latin(s)});
}

inline Bytes Bof(uint16_t type, uint16_t version = 0x0600) {
    Bytes b = U16s({version, type});
    b.resize(16, 0);
    return Record(0x0809, b);
}
inline Bytes Eof() {
    return Record(0x000A, {});
}
inline Bytes Xf(uint16_t format) {
    Bytes b = U16s({0, format});
    b.resize(20, 0);
    return Record(0x00E0, b);
}
inline Bytes FormatRec(uint16_t index, const std::string& text) {
    return Record(0x041E, Cat({U16s({index, static_cast<uint16_t>(text.size())}), Str8(text)}));
}
// A FORMULA record's cached result: a double, or a tagged value (kind 0 string,
// 1 boolean, 2 error, 3 empty string) marked by 0xFFFF in its last two bytes.
inline Bytes NumberResult(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return out;
}
inline Bytes Tagged(uint8_t kind, uint8_t value) {
    return {kind, 0, value, 0, 0, 0, 0xFF, 0xFF};
}
inline Bytes Formula(uint16_t row, uint16_t col, const Bytes& result, uint16_t xf = 0) {
    return Record(0x0006, Cat({U16s({row, col, xf}), result, U16s({0}), U32(0), U16s({3}),
                               Bytes{0x1E, 0x01, 0x00}}));
}

inline Bytes Number(uint16_t row, uint16_t col, uint16_t xf, double v) {
    return Record(0x0203, Cat({U16s({row, col, xf}), [&] {
                                   Bytes b;
                                   uint64_t bits = std::bit_cast<uint64_t>(v);
                                   AppendLe32(b, static_cast<uint32_t>(bits));
                                   AppendLe32(b, static_cast<uint32_t>(bits >> 32));
                                   return b;
                               }()}));
}
inline Bytes Rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk) {
    return Record(0x027E, Cat({U16s({row, col, xf}), U32(rk)}));
}
inline Bytes LabelSst(uint16_t row, uint16_t col, uint32_t index) {
    return Record(0x00FD, Cat({U16s({row, col, 0}), U32(index)}));
}
inline Bytes RowRec(uint16_t index) {
    Bytes b = U16s({index, 0, 1, 255, 0, 0});
    AppendLe32(b, 0);
    return Record(0x0208, b);
}

class BiffBuilder {
  public:
    Bytes globals;              // records after the BOF and before the sheet list
    Bytes afterSheets;          // records after the BOUNDSHEETs (SST, ...)
    std::vector<Bytes> sheets;  // each sheet's records between its BOF and EOF
    bool sheetEof = true;
    // BOUNDSHEETs that point at an earlier sheet: (name, index of that sheet)
    std::vector<size_t> sheetOf;

    size_t AddSheet(Bytes records) {
        sheets.push_back(std::move(records));
        sheetOf.push_back(sheets.size() - 1);
        return sheets.size() - 1;
    }

    Bytes Build() const {
        auto boundsheet = [](uint32_t pos, const std::string& name) {
            return Record(0x0085,
                          Cat({U32(pos), {0, 0}, {static_cast<uint8_t>(name.size())}, Str8(name)}));
        };
        std::vector<Bytes> bodies;
        for (const auto& s : sheets)
            bodies.push_back(Cat({Bof(0x0010), s, sheetEof ? Eof() : Bytes{}}));
        size_t head = Bof(0x0005).size() + globals.size() + afterSheets.size() + Eof().size();
        for (size_t i = 0; i < sheetOf.size(); ++i)
            head += boundsheet(0, "Sheet" + std::to_string(i)).size();
        std::vector<uint32_t> pos;
        size_t at = head;
        for (const auto& b : bodies) {
            pos.push_back(static_cast<uint32_t>(at));
            at += b.size();
        }
        Bytes out = Cat({Bof(0x0005), globals});
        for (size_t i = 0; i < sheetOf.size(); ++i) {
            auto r = boundsheet(pos[sheetOf[i]], "Sheet" + std::to_string(i));
            out.insert(out.end(), r.begin(), r.end());
        }
        out = Cat({out, afterSheets, Eof()});
        for (const auto& b : bodies) out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

// A compound file holding the workbook stream under `name`.
inline Bytes WorkbookFile(const Bytes& stream, const std::string& name = "Workbook") {
    return dlp::testing::CompoundFileBuilder().Add(name, stream).Build();
}

}  // namespace dlp::xls::testing
