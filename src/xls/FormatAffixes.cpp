/*
 * Splits the first section of a format code into the text shown before the number and the text
 * shown after it. AffixesOf walks the code with NextStep and handles plain characters itself;
 * Around later puts the two texts about a number already written. Text met before any placeholder
 * goes straight to the front, while later text waits until it is known whether another placeholder
 * follows.
 */
#include "xls/FormatAffixes.hpp"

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
    // Clearing the waiting text is what drops anything between two placeholders; what is still
    // waiting at the end becomes the text after the number.
    const auto placeholderSeen = [&] {
        placeholder = true;
        pending.clear();
    };
    size_t i = 0;
    for (Step step; (step = NextStep(code, i)).kind != Step::End;) {
        if (step.kind != Step::Char) {
            const std::string_view inner = step.text;
            // In a currency bracket without '-', find returns npos and substr clamps the huge
            // length, so the whole rest of the bracket is taken.
            if (step.kind == Step::Literal) {
                literal(inner);
            } else if (step.kind == Step::Bracket) {
                // [$¥-804]: a currency sign, shown; [h], [mm], [ss]: elapsed time.
                if (inner.starts_with('$')) literal(inner.substr(1, inner.find('-') - 1));
                if (ElapsedUnit(inner)) affixes.datesOrExponent = true;
            }
            i = step.next;
            continue;
        }
        const char c = code[i];
        if (c == '0' || c == '#' || c == '?' || c == '@') {
            placeholderSeen();
            ++i;
        } else if (StartsWithNoCase(code.substr(i), "general")) {
            // General is matched before single letters, because its 'e' and 'a' would otherwise
            // mark the format as a date or exponent.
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
