#include "doctotext/docextractor/rtf/RtfReader.hpp"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/HexDigit.hpp"
#include "common/Utf8.hpp"

namespace dlp::doctotext::rtf {
namespace {

constexpr std::string_view kRtfSignature = "{\\rtf";
constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";
constexpr int kDefaultCodePage = 1252;
constexpr int kUtf8CodePage = 65001;

// The code pages decoded, by their glibc iconv names. Other code pages that a
// document names are ignored, which also bounds the descriptors it can open.
struct CodePageName {
    int codePage;
    const char* iconvName;
};
constexpr CodePageName kCodePages[] = {
    {437, "CP437"},     {850, "CP850"},   {852, "CP852"},   {866, "CP866"},   {874, "CP874"},
    {932, "CP932"},     {936, "CP936"},   {949, "CP949"},   {950, "CP950"},   {1250, "CP1250"},
    {1251, "CP1251"},   {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"}, {1255, "CP1255"},
    {1256, "CP1256"},   {1257, "CP1257"}, {1258, "CP1258"}, {1361, "JOHAB"},  {10000, "MACINTOSH"},
    {54936, "GB18030"}, {65001, "UTF-8"},
};

const char* IconvName(int codePage) {
    for (const CodePageName& c : kCodePages)
        if (c.codePage == codePage) return c.iconvName;
    return nullptr;
}

// \fcharsetN to code page. Charsets not listed (1 default, 2 symbol, ...) say
// nothing about the bytes, which then follow the document's code page.
struct CharsetCodePage {
    int charset;
    int codePage;
};
constexpr CharsetCodePage kCharsets[] = {
    {0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},
    {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
    {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {254, 437},
};

int CodePageOfCharset(int charset) {
    for (const CharsetCodePage& c : kCharsets)
        if (c.charset == charset) return c.codePage;
    return 0;
}

struct IconvClose {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose>;

// Turns runs of bytes in a code page into UTF-8, one descriptor per code page,
// opened on first use. A byte that does not decode becomes U+FFFD and the
// conversion goes on after it.
class ByteDecoder {
  public:
    void Decode(int codePage, std::string_view bytes, std::string& out) {
        if (codePage == kUtf8CodePage) {
            // glibc's UTF-8 to UTF-8 lets 5- and 6-byte forms through.
            out.append(ToValidUtf8(bytes));
            return;
        }
        iconv_t cd = Descriptor(codePage);
        if (!cd && codePage != kDefaultCodePage) cd = Descriptor(kDefaultCodePage);
        if (!cd) {
            // No converter at all (gconv modules missing): ASCII only.
            for (char c : bytes) {
                if (static_cast<unsigned char>(c) < 0x80)
                    out.push_back(c);
                else
                    out.append(kReplacementChar);
            }
            return;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv does not write through its input pointer.
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        std::array<char, 4096> buffer;
        while (inLeft > 0) {
            char* o = buffer.data();
            size_t outLeft = buffer.size();
            const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
            out.append(buffer.data(), static_cast<size_t>(o - buffer.data()));
            if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a sequence cut by the end of the run.
            Drain(cd, out);
            out.append(kReplacementChar);
            ++in;
            --inLeft;
        }
        Drain(cd, out);
    }

  private:
    // Writes what the descriptor holds back: CP1255 and CP1258 keep the last
    // character until they know that no combining mark follows it.
    static void Drain(iconv_t cd, std::string& out) {
        std::array<char, 64> buffer;
        char* o = buffer.data();
        size_t outLeft = buffer.size();
        iconv(cd, nullptr, nullptr, &o, &outLeft);
        out.append(buffer.data(), static_cast<size_t>(o - buffer.data()));
    }

    iconv_t Descriptor(int codePage) {
        auto it = open_.find(codePage);
        if (it == open_.end()) {
            IconvHandle handle;
            if (const char* name = IconvName(codePage)) {
                iconv_t cd = iconv_open("UTF-8", name);
                if (cd != reinterpret_cast<iconv_t>(-1)) handle.reset(cd);
            }
            it = open_.emplace(codePage, std::move(handle)).first;
        }
        return it->second.get();
    }

    std::map<int, IconvHandle> open_;
};

enum class Action : uint8_t {
    Char,          // emits the code point
    Destination,   // a destination whose group holds no text
    FontTable,     // \fonttbl: skipped, but its charsets are read
    Font,          // \fN
    FontCharset,   // \fcharsetN in the font table
    FontCodePage,  // \cpgN in the font table
    DefaultFont,   // \deffN
    Charset,       // \ansi \mac \pc \pca
    AnsiCodePage,  // \ansicpgN
    Plain,         // \plain: the default font again
    UnicodeSkip,   // \ucN
    Unicode,       // \uN
    Binary,        // \binN
};

struct WordAction {
    std::string_view name;
    Action action;
    char32_t value = 0;  // the code point of Char, the code page of Charset
};

// Sorted by name for the binary search.
constexpr WordAction kWords[] = {
    {"ansi", Action::Charset, 1252},
    {"ansicpg", Action::AnsiCodePage},
    {"bin", Action::Binary},
    {"bullet", Action::Char, 0x2022},
    {"cell", Action::Char, '\t'},
    {"colorschememapping", Action::Destination},
    {"colortbl", Action::Destination},
    {"cpg", Action::FontCodePage},
    {"datastore", Action::Destination},
    {"deff", Action::DefaultFont},
    {"emdash", Action::Char, 0x2014},
    {"emspace", Action::Char, 0x2003},
    {"endash", Action::Char, 0x2013},
    {"enspace", Action::Char, 0x2002},
    {"f", Action::Font},
    {"fcharset", Action::FontCharset},
    {"filetbl", Action::Destination},
    {"fldinst", Action::Destination},
    {"fonttbl", Action::FontTable},
    {"generator", Action::Destination},
    {"info", Action::Destination},
    {"latentstyles", Action::Destination},
    {"ldblquote", Action::Char, 0x201C},
    {"line", Action::Char, '\n'},
    {"listoverridetable", Action::Destination},
    {"listtable", Action::Destination},
    {"lquote", Action::Char, 0x2018},
    {"mac", Action::Charset, 10000},
    {"nestcell", Action::Char, '\t'},
    {"nestrow", Action::Char, '\n'},
    {"nonshppict", Action::Destination},
    {"objdata", Action::Destination},
    {"object", Action::Destination},
    {"page", Action::Char, '\n'},
    {"par", Action::Char, '\n'},
    {"pc", Action::Charset, 437},
    {"pca", Action::Charset, 850},
    {"pict", Action::Destination},
    {"plain", Action::Plain},
    {"qmspace", Action::Char, 0x2005},
    {"rdblquote", Action::Char, 0x201D},
    {"revtbl", Action::Destination},
    {"row", Action::Char, '\n'},
    {"rquote", Action::Char, 0x2019},
    {"rsidtbl", Action::Destination},
    {"sect", Action::Char, '\n'},
    {"stylesheet", Action::Destination},
    {"tab", Action::Char, '\t'},
    {"themedata", Action::Destination},
    {"u", Action::Unicode},
    {"uc", Action::UnicodeSkip},
    {"xmlnstbl", Action::Destination},
};
static_assert(std::ranges::is_sorted(kWords, {}, &WordAction::name));

const WordAction* FindWord(std::string_view name) {
    auto it = std::ranges::lower_bound(kWords, name, {}, &WordAction::name);
    return it != std::ranges::end(kWords) && it->name == name ? &*it : nullptr;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Bytes that a run of plain text can hold.
bool IsPlainText(char c) {
    return c != '{' && c != '}' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
}

enum class Destination : uint8_t { Text, FontTable, Skipped };

// What a group restores when it closes.
struct Group {
    int32_t font = -1;        // \fN in force; negative: the document's default font
    int32_t unicodeSkip = 1;  // \ucN: fallback characters after each \uN
    Destination destination = Destination::Text;
};

struct ControlWord {
    std::string_view name;
    bool hasParam = false;
    int32_t param = 0;
};

// The code pages that a font's \fcharsetN and \cpgN name; 0 for none decoded here.
struct FontCodePages {
    int fromCharset = 0;
    int fromCpg = 0;
};

// One pass over the document. Text goes out as soon as it is read, except bytes
// in a code page and a high surrogate, which wait for what completes them.
class Reader {
  public:
    explicit Reader(std::string_view s) : s_(s) { groups_.emplace_back(); }

    Result<std::string> Run() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '{') {
                ++pos_;
                if (groups_.size() > kMaxRtfGroupDepth)
                    return Fail("RTF groups nested deeper than " +
                                std::to_string(kMaxRtfGroupDepth));
                fallbackLeft_ = 0;
                groups_.push_back(groups_.back());
            } else if (c == '}') {
                ++pos_;
                fallbackLeft_ = 0;
                if (groups_.size() > 1) groups_.pop_back();
                if (groups_.size() == 1) break;  // the document's group has closed
            } else if (c == '\\') {
                Control();
            } else if (!IsPlainText(c)) {
                ++pos_;
                if (c == '\t') OnText("\t");  // CR, LF and other controls are no text
            } else {
                size_t end = pos_ + 1;
                while (end < s_.size() && IsPlainText(s_[end])) ++end;
                OnText(s_.substr(pos_, end - pos_));
                pos_ = end;
            }
        }
        FlushBytes();
        FlushSurrogate();
        return std::move(out_);
    }

  private:
    // s_[pos_] is a backslash.
    void Control() {
        if (pos_ + 1 >= s_.size()) {
            pos_ = s_.size();
            return;
        }
        const char c = s_[pos_ + 1];
        if (IsAsciiLetter(c)) {
            OnWord(ReadControlWord());
            return;
        }
        pos_ += 2;
        if (c == '\'') {
            // Two hex digits; a shorter \' is dropped with the digit it has.
            int value = 0, digits = 0;
            for (; digits < 2 && pos_ < s_.size() && HexDigitValue(s_[pos_]) >= 0; ++digits, ++pos_)
                value = value * 16 + HexDigitValue(s_[pos_]);
            if (digits == 2) {
                const char byte = static_cast<char>(value);
                OnText(std::string_view(&byte, 1));
                return;
            }
        }
        OnSymbol(c);
    }

    // Letters, an optional signed number and an optional space that ends the word.
    ControlWord ReadControlWord() {
        const size_t start = ++pos_;
        while (pos_ < s_.size() && IsAsciiLetter(s_[pos_])) ++pos_;
        ControlWord w{s_.substr(start, pos_ - start)};
        bool negative = false;
        if (pos_ + 1 < s_.size() && s_[pos_] == '-' && IsDigit(s_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        constexpr int64_t kLimit = int64_t{1} << 31;  // saturate, however many digits
        int64_t value = 0;
        while (pos_ < s_.size() && IsDigit(s_[pos_])) {
            w.hasParam = true;
            value = std::min(value * 10 + (s_[pos_] - '0'), kLimit);
            ++pos_;
        }
        if (negative) value = -value;
        w.param = static_cast<int32_t>(std::clamp<int64_t>(
            value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        if (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
        return w;
    }

    void OnWord(const ControlWord& w) {
        const WordAction* a = FindWord(w.name);
        if (a && a->action == Action::Binary) SkipBinary(w.param);
        if (ConsumeFallback() || !a) return;
        const Action action = a->action;
        Group& g = groups_.back();
        if (g.destination == Destination::Skipped) return;
        if (g.destination == Destination::FontTable) {
            OnFontTableWord(action, w);
            return;
        }
        switch (action) {
            case Action::Char:
                EmitCodePoint(a->value);
                break;
            case Action::Destination:
                g.destination = Destination::Skipped;
                break;
            case Action::FontTable:
                g.destination = Destination::FontTable;
                break;
            case Action::Font:
                g.font = w.param;
                break;
            case Action::DefaultFont:
                defaultFont_ = w.param;
                break;
            case Action::Charset:
                charsetCodePage_ = static_cast<int>(a->value);
                break;
            case Action::AnsiCodePage:
                if (IconvName(w.param)) ansiCodePage_ = w.param;
                break;
            case Action::Plain:
                g.font = -1;
                break;
            case Action::UnicodeSkip:
                g.unicodeSkip = std::max(w.param, 0);
                break;
            case Action::Unicode:
                OnUnicode(w);
                break;
            case Action::FontCharset:
            case Action::FontCodePage:
            case Action::Binary:
                break;
        }
    }

    // \uN: one UTF-16 unit as a signed 16-bit number (writers also put units
    // above 32767 as they are), then \ucN fallback characters to skip.
    void OnUnicode(const ControlWord& w) {
        if (!w.hasParam) return;
        int64_t unit = w.param;
        if (unit < 0) unit = unit >= -0x8000 ? unit + 0x10000 : -1;
        EmitUnit(unit);
        fallbackLeft_ = groups_.back().unicodeSkip;
    }

    void OnFontTableWord(Action action, const ControlWord& w) {
        switch (action) {
            case Action::Font:
                fontEntry_ = w.param;
                break;
            case Action::FontCharset:
                if (const int cp = CodePageOfCharset(w.param)) fonts_[fontEntry_].fromCharset = cp;
                break;
            case Action::FontCodePage:
                if (IconvName(w.param)) fonts_[fontEntry_].fromCpg = w.param;
                break;
            case Action::Destination:
                groups_.back().destination = Destination::Skipped;
                break;
            default:
                break;
        }
    }

    void OnSymbol(char c) {
        if (ConsumeFallback()) return;
        Group& g = groups_.back();
        if (c == '*') {
            g.destination = Destination::Skipped;
            return;
        }
        if (g.destination != Destination::Text) return;
        switch (c) {
            case '\\':
            case '{':
            case '}':
                EmitBytes(std::string_view(&c, 1));
                break;
            case '~':
                EmitCodePoint(0x00A0);
                break;
            case '_':
                EmitCodePoint(0x2011);
                break;
            case '\r':
            case '\n':
                EmitCodePoint('\n');
                break;  // a backslash before a line break is \par
            default:
                break;  // \- optional hyphen, \: \| and the rest
        }
    }

    // Plain text or one \'hh byte, in the code page in force.
    void OnText(std::string_view bytes) {
        while (fallbackLeft_ > 0 && !bytes.empty()) {
            --fallbackLeft_;
            bytes.remove_prefix(1);
        }
        if (bytes.empty() || groups_.back().destination != Destination::Text) return;
        if (bytes == "\t")
            EmitCodePoint('\t');
        else
            EmitBytes(bytes);
    }

    // True when the token was one of the fallback characters that follow \uN.
    bool ConsumeFallback() {
        if (fallbackLeft_ == 0) return false;
        --fallbackLeft_;
        return true;
    }

    void SkipBinary(int32_t n) {
        pos_ += std::min(static_cast<size_t>(std::max(n, 0)), s_.size() - pos_);
    }

    int CodePage() const {
        const int32_t font = groups_.back().font < 0 ? defaultFont_ : groups_.back().font;
        if (auto it = fonts_.find(font); it != fonts_.end()) {
            if (it->second.fromCpg) return it->second.fromCpg;
            if (it->second.fromCharset) return it->second.fromCharset;
        }
        return ansiCodePage_ ? ansiCodePage_ : charsetCodePage_;
    }

    // Bytes wait until something else is written or the code page changes, so
    // that the two bytes of a double-byte character decode together.
    void EmitBytes(std::string_view bytes) {
        FlushSurrogate();
        const int cp = CodePage();
        if (cp != pendingCodePage_) FlushBytes();
        pendingCodePage_ = cp;
        pendingBytes_.append(bytes);
    }

    void EmitCodePoint(char32_t cp) {
        FlushBytes();
        FlushSurrogate();
        AppendUtf8(out_, cp);
    }

    // One UTF-16 code unit of \uN; a high surrogate waits for its low half.
    void EmitUnit(int64_t unit) {
        FlushBytes();
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (low && highSurrogate_) {
            AppendUtf8(out_, 0x10000 + ((highSurrogate_ - 0xD800) << 10) +
                                 static_cast<char32_t>(unit - 0xDC00));
            highSurrogate_ = 0;
            return;
        }
        FlushSurrogate();
        if (high)
            highSurrogate_ = static_cast<char32_t>(unit);
        else if (low || unit < 0 || unit > 0xFFFF)
            out_.append(kReplacementChar);
        else if (unit != 0)
            AppendUtf8(out_, static_cast<char32_t>(unit));
    }

    void FlushBytes() {
        if (pendingBytes_.empty()) return;
        decoder_.Decode(pendingCodePage_, pendingBytes_, out_);
        pendingBytes_.clear();
    }

    void FlushSurrogate() {
        if (!highSurrogate_) return;
        out_.append(kReplacementChar);
        highSurrogate_ = 0;
    }

    std::string_view s_;
    size_t pos_ = 0;
    std::vector<Group> groups_;  // [0] is outside the document's group
    int64_t fallbackLeft_ = 0;   // characters still to skip after \uN

    int32_t defaultFont_ = -1;
    int charsetCodePage_ = kDefaultCodePage;
    int ansiCodePage_ = 0;
    int32_t fontEntry_ = -1;                  // the font table entry being read
    std::map<int32_t, FontCodePages> fonts_;  // ordered: no hash collisions to provoke

    std::string out_;
    std::string pendingBytes_;
    int pendingCodePage_ = kDefaultCodePage;
    char32_t highSurrogate_ = 0;
    ByteDecoder decoder_;
};

}  // namespace

bool LooksLikeRtf(std::string_view bytes) {
    return bytes.starts_with(kRtfSignature);
}

Result<std::string> RtfToText(std::string_view bytes) {
    if (!LooksLikeRtf(bytes)) return Fail("not RTF: the bytes do not begin with \"{\\rtf\"");
    return Reader(bytes).Run();
}

}  // namespace dlp::doctotext::rtf
