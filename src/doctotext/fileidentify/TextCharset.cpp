#include "doctotext/fileidentify/TextCharset.hpp"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "common/Utf8.hpp"

namespace dlp::doctotext {
namespace {

bool IsGb18030(std::string_view s, bool truncated) {
    size_t pairs = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c == 0x80 || c == 0xFF) return false;
        if (i + 1 >= s.size()) return truncated && pairs > 0;
        const unsigned char d = static_cast<unsigned char>(s[i + 1]);
        if ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFE)) {
            i += 2;
            ++pairs;
            continue;
        }
        if (d >= 0x30 && d <= 0x39) {  // four-byte form
            if (i + 3 >= s.size()) return truncated && pairs > 0;
            const unsigned char e = static_cast<unsigned char>(s[i + 2]);
            const unsigned char f = static_cast<unsigned char>(s[i + 3]);
            if (e < 0x81 || e > 0xFE || f < 0x30 || f > 0x39) return false;
            i += 4;
            ++pairs;
            continue;
        }
        return false;
    }
    return pairs > 0;
}

bool IsBinaryByte(unsigned char c) {
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

std::string Lower(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What uchardet makes of the window, lower case ("" when it has no answer).
std::string Detected(std::string_view s) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> ud(uchardet_new(),
                                                                                uchardet_delete);
    if (!ud || uchardet_handle_data(ud.get(), s.data(), s.size()) != 0) return {};
    uchardet_data_end(ud.get());
    return Lower(uchardet_get_charset(ud.get()));
}

}  // namespace

bool IsNearlyUtf8Window(std::string_view s, bool truncated) {
    size_t control = 0, high = 0, multiByte = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            control += IsBinaryByte(c);
            ++i;
            continue;
        }
        if (const size_t n = Utf8SequenceLength(s, i)) {
            ++multiByte;
            i += n;
            continue;
        }
        // A sequence cut by the window's end is no stray byte.
        if (truncated && IsUtf8Window(s.substr(i), true)) break;
        ++high;
        ++i;
    }
    const size_t stray = control + high;
    // Without UTF-8 beside them, a high byte is rather a single-byte set's letter.
    return stray <= std::max<size_t>(1, s.size() / 512) &&
           (multiByte > 0 || (high == 0 && stray <= 1));
}

std::string Utf16ByNulPattern(std::string_view s) {
    const size_t units = s.size() / 2;
    if (units < 4) return {};
    size_t evenNul = 0, oddNul = 0;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        evenNul += s[i] == '\0';
        oddNul += s[i + 1] == '\0';
    }
    // Latin text: every other byte NUL; a NUL on both sides is no text at all.
    if (evenNul == 0 && oddNul * 4 >= units) return "utf-16le";
    if (oddNul == 0 && evenNul * 4 >= units) return "utf-16be";
    return {};
}

bool IsUtf8Window(std::string_view s, bool truncated) {
    size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = Utf8SequenceLength(s, i);
        if (n == 0) {
            // A sequence cut by the window's end: the tail must be a valid beginning.
            const size_t want = Utf8LeadLength(static_cast<unsigned char>(s[i]));
            if (!truncated || want == 0 || s.size() - i >= want) return false;
            for (size_t k = i + 1; k < s.size(); ++k)
                if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
            return true;
        }
        i += n;
    }
    return true;
}

bool HasBinaryByte(std::string_view s) {
    for (char ch : s)
        if (IsBinaryByte(static_cast<unsigned char>(ch))) return true;
    return false;
}

std::string LegacyCharset(std::string_view s, bool truncated) {
    if (s.starts_with("\xFF\xFE")) return "utf-16le";
    if (s.starts_with("\xFE\xFF")) return "utf-16be";
    if (IsGb18030(s, truncated)) {
        // Big5, Shift_JIS and the EUC sets pair up as GB 18030 too.
        const std::string other = Detected(s);
        for (std::string_view cs : {"big5", "shift_jis", "euc-jp", "euc-kr", "euc-tw"})
            if (other == cs) return other;
        return "gb18030";
    }
    // A non-Latin single-byte set the detector names (Cyrillic, Greek, ...); Western
    // text keeps the rule below.
    if (std::string cs = Detected(s); (cs.starts_with("windows-") || cs.starts_with("iso-8859-") ||
                                       cs.starts_with("koi8") || cs.starts_with("ibm")) &&
                                      cs != "windows-1252" && cs != "iso-8859-1" &&
                                      cs != "iso-8859-15")
        return cs;
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F) return "windows-1252";
    }
    return "iso-8859-1";
}

}  // namespace dlp::doctotext
