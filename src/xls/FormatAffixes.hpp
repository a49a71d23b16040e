#pragma once
// The literal text a number format shows around the number: "机密"0 shows 5 as
// 机密5, 0" kg" as 5 kg, "Total: "#,##0 as Total: 5. Only the first section of a
// format (up to an unquoted ';') counts. Literal text is quoted text, a character
// after a backslash, a character outside ASCII, and the ASCII signs a format
// shows as they are ($ - + / ( ) : ! ^ & ' ~ { } < > = and the space). Text
// before the first digit placeholder (0 # ? or General, and @) comes before the
// number, text after the last one after it; text between placeholders (a
// fraction's slash) is not drawn. A format without a placeholder shows its text
// alone. The sign of a bracketed currency ([$¥-804]) is shown; layout (_x *x),
// the other brackets (colours, conditions), '.', ',' and '%' are no literal text.
#include <string>
#include <string_view>

namespace dlp::xls {

struct FormatAffixes {
    std::string before, after;
    bool showsNumber = true;  // false: a format of literal text alone
    // Date or time letters, or an exponent: the format is not one of literal text
    // around a plain number.
    bool datesOrExponent = false;

    bool HasText() const { return !before.empty() || !after.empty() || !showsNumber; }
    // The text of a number already written as digits.
    std::string Around(std::string_view number) const;
};

FormatAffixes AffixesOf(std::string_view code);

}  // namespace dlp::xls
