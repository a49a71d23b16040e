#include "xls/FormatAffixes.hpp"

#include <algorithm>

#include "xls/FormatCodeText.hpp"


namespace dlp::xls {
namespace {

using namespace format_code;

constexpr std::string_view kShownSigns = "$-+/():!^&'~{}<>= ";

}  // namespace

std::string FormatAffixes::Around(std::string_view number) const {
    if (!showsNumber) return before;
    std::string out;
    out.reserve(before.size() + number.size() + after.size());
    out.append(before).append(number).append(after);
    return out;
}

FormatAffixes AffixesOf(std::string_view code) {
    FormatAffixes affixes;
    bool placeholder = false;
    std::string pending;  // literal text since the last placeholder
    const auto literal = [&](std::string_view s) { (placeholder ? pending : affixes.before) += s; };
    const auto placeholderSeen = [&] {
        placeholder = true;
        pending.clear();
    };
    size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (c == ';') break;
        if (c == '"') {
            size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) close = code.size();
            literal(code.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\\') {
            const size_t n = CharLength(code, i + 1);
            literal(code.substr(i + 1, n));
            i += 1 + n;
        } else if (c == '_' || c == '*') {
            i += 1 + CharLength(code, i + 1);
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            const std::string_view inner = code.substr(i + 1, close == std::string_view::npos
                                                                  ? std::string_view::npos
                                                                  : close - i - 1);
            // [$¥-804]: a currency sign, shown; [h], [mm], [ss]: elapsed time.
            if (inner.starts_with('$')) literal(inner.substr(1, inner.find('-') - 1));
            if (!inner.empty() && std::all_of(inner.begin(), inner.end(), [&](char x) {
                    return Lower(x) == Lower(inner[0]);
                }) && std::string_view("hms").find(Lower(inner[0])) != std::string_view::npos)
                affixes.datesOrExponent = true;
            i = close == std::string_view::npos ? code.size() : close + 1;
        } else if (c == '0' || c == '#' || c == '?' || c == '@') {
            placeholderSeen();
            ++i;
        } else if (StartsWithNoCase(code.substr(i), "general")) {
            placeholderSeen();
            i += 7;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // Date and time letters, AM/PM, an exponent (E+ E-): no plain number.
            if (std::string_view("ymdhsae").find(Lower(c)) != std::string_view::npos)
                affixes.datesOrExponent = true;
            ++i;
        } else if (static_cast<unsigned char>(c) >= 0x80 ||
                   kShownSigns.find(c) != std::string_view::npos) {
            const size_t n = CharLength(code, i);
            literal(code.substr(i, n));
            i += n;
        } else {
            ++i;  // '.', ',', '%' and the other characters of the number itself
        }
    }
    affixes.after = std::move(pending);
    affixes.showsNumber = placeholder;
    return affixes;
}

}  // namespace dlp::xls
