/*
 * Parses a number format code into a NumberFormat and writes values with it. FromCode reads the
 * first section into tokens, settles minutes against months and chooses between percent, date and
 * plain; Text then follows that choice. Percent and plain numbers get the literal text found by
 * AffixesOf, whereas dates are written token by token in DateText. A serial that DateText cannot
 * place on the calendar is written as an ordinary number.
 */
#include "xls/NumberFormat.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "xls/ExcelTime.hpp"
#include "xls/FormatAffixes.hpp"
#include "xls/FormatCodeText.hpp"
#include "xls/NumberText.hpp"

namespace dlp::xls {
namespace {

using namespace format_code;

// These caps bound the output a code can ask for: forty zeros after the point of a percentage show
// as 30 decimals, and an elapsed field of twenty letters is padded to 16 digits. The fraction cap
// also keeps the scale in DateText at 1000 or less.
constexpr int kMaxPercentDecimals = 30;
constexpr int kMaxFractionDigits = 3;
constexpr size_t kMaxElapsedWidth = 16;
// 10000-01-01 in the 1900 system: later serials are no dates.
constexpr double kFirstSerialPastDates = 2958466;
constexpr int64_t kSecondsPerDay = 86400;

constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// Sunday 0 .. Saturday 6 of a Gregorian date.
int Weekday(int64_t year, int month, int day) {
    static constexpr int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so the leap day falls at the end of the
    // counted year. For 2024-03-05 the sum is 2024 + 506 - 20 + 5 + 2 + 5 = 2522, which leaves 2
    // modulo 7: Tuesday.
    if (month < 3) --year;
    const int64_t w = year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day;
    return static_cast<int>(((w % 7) + 7) % 7);
}

// Runs longer than two letters are padded like two: 5 gives "5" for h, and "05" for hh and hhh.
std::string Padded(int64_t value, uint32_t width) {
    return fmt::format("{:0{}d}", value, std::min<uint32_t>(width, 2));
}

// A value to 15 significant digits, as spreadsheets show numbers: 14.499999999999998
// (0.145 times 100) is 14.5.
double ToShownPrecision(double value) {
    std::array<char, 64> buf;
    // The value is printed to 15 digits and read back, which removes the noise of binary
    // multiplication before any digit is used for rounding.
    const auto written =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 15);
    double shown = value;
    if (written.ec == std::errc()) std::from_chars(buf.data(), written.ptr, shown);
    return shown;
}

// The value times 100 to the given decimals, rounded half away from zero on its
// decimal form.
std::string PercentText(double value, int decimals) {
    const double scaled = value * 100;
    // A finite value can overflow when multiplied by 100; it is then written as it stands, without
    // a percent sign.
    if (!std::isfinite(scaled)) return FormatNumber(value);
    std::string s = FormatNumber(ToShownPrecision(scaled));
    const bool negative = s.starts_with('-');
    if (negative) s.erase(0, 1);
    const size_t point = s.find('.');
    std::string digits = s.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : s.substr(point + 1);
    const auto places = static_cast<size_t>(decimals);
    bool roundUp = false;
    if (fraction.size() > places) {
        // The first dropped digit alone decides, which is enough for rounding half away from zero
        // because the sign was taken off before.
        roundUp = fraction[places] >= '5';
        fraction.resize(places);
    } else {
        fraction.append(places - fraction.size(), '0');
    }
    digits += fraction;
    if (roundUp) {
        // The carry runs leftwards over nines, through the joined whole and decimal digits. 0.9996
        // at one decimal starts as "999" with a 6 dropped, turns into "000", gains a leading 1 and
        // comes out as 100.0%.
        size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[k - 1];
    }
    std::string out;
    // The sign is left out when every remaining digit is zero, so -0.001 at no decimals shows 0%
    // and not -0%.
    if (negative && digits.find_first_not_of('0') != std::string::npos) out.push_back('-');
    // The point is placed by counting from the end, since a carry may have made the whole part one
    // digit longer.
    out.append(digits, 0, digits.size() - places);
    if (places > 0) {
        out.push_back('.');
        out.append(digits, digits.size() - places);
    }
    out.push_back('%');
    return out;
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run. Ids not listed give
// nothing, and BuiltIn then returns a default NumberFormat.
std::optional<std::string_view> BuiltInFormatCode(uint32_t id) {
    switch (id) {
        case 9:
            return "0%";
        case 10:
            return "0.00%";
        case 14:
            return "mm-dd-yy";
        case 15:
            return "d-mmm-yy";
        case 16:
            return "d-mmm";
        case 17:
            return "mmm-yy";
        case 18:
            return "h:mm AM/PM";
        case 19:
            return "h:mm:ss AM/PM";
        case 20:
            return "h:mm";
        case 21:
            return "h:mm:ss";
        case 22:
            return "m/d/yy h:mm";
        case 45:
            return "mm:ss";
        case 46:
            return "[h]:mm:ss";
        case 47:
            return "mmss.0";
        default:
            return std::nullopt;
    }
}

NumberFormat NumberFormat::BuiltIn(uint32_t id) {
    const auto code = BuiltInFormatCode(id);
    return code ? FromCode(*code) : NumberFormat();
}

NumberFormat NumberFormat::FromCode(std::string_view code) {
    std::vector<Token> tokens;
    // Neighbouring literals are merged into one token. The search for minutes further down steps
    // over a single literal on each side and relies on this.
    auto literal = [&](std::string_view s) {
        if (s.empty()) return;
        if (!tokens.empty() && tokens.back().field == Field::Literal)
            tokens.back().text.append(s);
        else
            tokens.push_back({Field::Literal, 0, std::string(s), {}});
    };
    bool placeholder = false, textSign = false, otherLetter = false, percent = false;
    bool dateToken = false, afterPoint = false, twelveHour = false;
    int decimals = 0;
    size_t i = 0;
    for (Step step; (step = NextStep(code, i)).kind != Step::End;) {
        if (step.kind != Step::Char) {
            if (step.kind == Step::Literal) literal(step.text);
            // For steps other than brackets the text is empty, so ElapsedUnit finds no unit.
            // Layout steps and brackets such as colours or conditions therefore leave no token.
            const std::string_view inner = step.kind == Step::Bracket ? step.text : "";
            if (const char unit = ElapsedUnit(inner)) {
                const Field f = unit == 'h'   ? Field::ElapsedHours
                                : unit == 'm' ? Field::ElapsedMinutes
                                              : Field::ElapsedSeconds;
                tokens.push_back(
                    {f, static_cast<uint32_t>(std::min(inner.size(), kMaxElapsedWidth)), {}, {}});
                dateToken = true;
            }
            i = step.next;
            continue;
        }
        const char c = code[i];
        if (StartsWithNoCase(code.substr(i), "am/pm") || StartsWithNoCase(code.substr(i), "a/p")) {
            // AM/PM has to be recognised before the letter runs, or its 'a' would count as an
            // unknown letter and its 'm' as a month. The token keeps both halves as the code
            // spells them, so a/p shows a lower-case letter.
            const size_t half = StartsWithNoCase(code.substr(i), "am/pm") ? 2 : 1;
            tokens.push_back({Field::AmPm, 0, std::string(code.substr(i, half)),
                              std::string(code.substr(i + half + 1, half))});
            twelveHour = dateToken = true;
            i += 2 * half + 1;
        } else if (IsAsciiLetter(c)) {
            const char letter = Lower(c);
            size_t run = 1;
            while (i + run < code.size() && Lower(code[i + run]) == letter) ++run;
            Field f;
            switch (letter) {
                case 'y':
                    f = Field::Year;
                    break;
                case 'm':
                    f = Field::Month;
                    break;
                case 'd':
                    f = Field::Day;
                    break;
                case 'h':
                    f = Field::Hour;
                    break;
                case 's':
                    f = Field::Second;
                    break;
                default:
                    // One unknown letter outside quotes is enough to keep the code from being
                    // treated as a date, even if date letters were found as well.
                    otherLetter = true;
                    literal(code.substr(i, run));
                    i += run;
                    continue;
            }
            tokens.push_back({f, static_cast<uint32_t>(run), {}, {}});
            dateToken = true;
            i += run;
        } else if (c == '.' && !tokens.empty() &&
                   (tokens.back().field == Field::Second ||
                    tokens.back().field == Field::ElapsedSeconds) &&
                   i + 1 < code.size() && code[i + 1] == '0') {
            // These zeros are consumed here so that they do not count as digit placeholders, which
            // would rule out a date. Thus mmss.0 yields a month token (later turned into minutes),
            // a seconds token and a one-digit fraction.
            size_t zeros = 0;
            while (i + 1 + zeros < code.size() && code[i + 1 + zeros] == '0') ++zeros;
            tokens.push_back({Field::Fraction, static_cast<uint32_t>(zeros), {}, {}});
            i += 1 + zeros;
        } else {
            if (c == '0' || c == '#' || c == '?') {
                placeholder = true;
                // Placeholders count as decimals once a point has been passed: 0.00% gives two.
                if (afterPoint) ++decimals;
            } else if (c == '@') {
                textSign = true;
            } else {
                if (c == '.') afterPoint = true;
                if (c == '%') percent = true;
                // The point and the percent sign are kept as literal text too, which is how
                // dd.mm.yy shows its points.
                literal(code.substr(i, CharLength(code, i)));
                i += CharLength(code, i);
                continue;
            }
            ++i;
        }
    }

    NumberFormat format;
    // With date letters or an exponent the affixes stay at their default, and Around then returns
    // the number alone.
    if (FormatAffixes affixes = AffixesOf(code); affixes.HasText() && !affixes.datesOrExponent)
        format.affixes_ = std::move(affixes);
    // Percent is decided before dates, so a code with an unquoted '%' is a percentage whatever
    // letters it holds.
    if (percent) {
        format.kind_ = Kind::Percent;
        format.decimals_ = std::min(decimals, kMaxPercentDecimals);
        return format;
    }
    // Mixed codes, such as date letters together with a digit placeholder or '@', stay in the
    // default form instead of being shown as a partial date.
    if (!dateToken || placeholder || textSign || otherLetter) return format;
    // m and mm after an hour or before a second are minutes.
    auto isField = [&](size_t k, Field a, Field b) {
        return k < tokens.size() && (tokens[k].field == a || tokens[k].field == b);
    };
    for (size_t k = 0; k < tokens.size(); ++k) {
        // Runs of three or more m are month names and are never minutes. In m/d/yy h:mm the first
        // m has a day after it and stays a month, while mm follows the hour across the ':' and
        // becomes minutes.
        if (tokens[k].field != Field::Month || tokens[k].width > 2) continue;
        size_t before = k;
        if (before > 0 && tokens[before - 1].field == Field::Literal) --before;
        size_t next = k + 1;
        if (next < tokens.size() && tokens[next].field == Field::Literal) ++next;
        if ((before > 0 && isField(before - 1, Field::Hour, Field::ElapsedHours)) ||
            isField(next, Field::Second, Field::ElapsedSeconds))
            tokens[k].field = Field::Minute;
    }
    for (Token& t : tokens) {
        if (t.field != Field::Fraction) continue;
        t.width = std::min<uint32_t>(t.width, kMaxFractionDigits);
        // The widest fraction sets the precision for the whole format, so all fields come from one
        // rounding.
        format.fractionDigits_ = std::max(format.fractionDigits_, static_cast<int>(t.width));
    }
    format.kind_ = Kind::DateTime;
    format.tokens_ = std::move(tokens);
    format.twelveHour_ = twelveHour;
    return format;
}

std::string NumberFormat::Text(double value, bool date1904) const {
    switch (kind_) {
        case Kind::Percent:
            return affixes_.Around(PercentText(value, decimals_));
        case Kind::DateTime:
            return DateText(value, date1904);
        case Kind::Plain:
            break;
    }
    return affixes_.Around(FormatNumber(value));
}

std::string NumberFormat::DateText(double serial, bool date1904) const {
    // The condition is written as a negation so that NaN, for which both comparisons are false,
    // also takes this exit.
    if (!(serial >= 0 && serial < kFirstSerialPastDates)) return FormatNumber(serial);
    // Whole units of the finest time shown, so that 12:59:59.9999 shows 13:00:00.
    int64_t scale = 1;
    for (int k = 0; k < fractionDigits_; ++k) scale *= 10;
    const int64_t perDay = kSecondsPerDay * scale;
    // Rounding happens once, before the split into fields, so a carry reaches the date as well.
    // With h:mm:ss, 0.99999999 becomes 86400 units: day 1 at 0:00:00, not 23:59:60. At the largest
    // scale the count stays near 2.6e14, which a double holds exactly.
    const auto units = static_cast<int64_t>(std::llround(serial * static_cast<double>(perDay)));
    const int64_t days = units / perDay;
    // Only whole days are passed on; the time fields come from the rounded units, not from the
    // returned time.
    const auto date = timeFromExcelTime(static_cast<double>(days), date1904);
    if (!date) return FormatNumber(serial);
    const int64_t second = units % perDay / scale;
    const int64_t fraction = units % scale;
    const int64_t hour = second / 3600;

    std::string out;
    for (const Token& t : tokens_) {
        switch (t.field) {
            case Field::Literal:
                out += t.text;
                break;
            case Field::Year:
                if (t.width <= 2)
                    out += fmt::format("{:02d}", date->year % 100);
                else
                    out += fmt::format("{:04d}", date->year);
                break;
            case Field::Month: {
                // Five letters show the initial alone, as in M for March; four, or more than five,
                // show the full name.
                const std::string_view name = kMonths[static_cast<size_t>(date->month - 1)];
                if (t.width <= 2)
                    out += Padded(date->month, t.width);
                else if (t.width == 3)
                    out += name.substr(0, 3);
                else if (t.width == 5)
                    out += name.substr(0, 1);
                else
                    out += name;
                break;
            }
            case Field::Day: {
                const std::string_view name =
                    kWeekdays[static_cast<size_t>(Weekday(date->year, date->month, date->day))];
                if (t.width <= 2)
                    out += Padded(date->day, t.width);
                else if (t.width == 3)
                    out += name.substr(0, 3);
                else
                    out += name;
                break;
            }
            case Field::Hour:
                // On the twelve-hour clock both 0 and 12 show as 12, and 13 shows as 1.
                out += Padded(twelveHour_ ? (hour % 12 == 0 ? 12 : hour % 12) : hour, t.width);
                break;
            case Field::Minute:
                out += Padded(second / 60 % 60, t.width);
                break;
            case Field::Second:
                out += Padded(second % 60, t.width);
                break;
            case Field::ElapsedHours:
                // Elapsed fields divide the whole count, days included, so 1.5 under [h]:mm:ss
                // shows 36:00:00.
                out += fmt::format("{:0{}d}", units / (3600 * scale), t.width);
                break;
            case Field::ElapsedMinutes:
                out += fmt::format("{:0{}d}", units / (60 * scale), t.width);
                break;
            case Field::ElapsedSeconds:
                out += fmt::format("{:0{}d}", units / scale, t.width);
                break;
            case Field::AmPm:
                out += hour < 12 ? t.text : t.after;
                break;
            case Field::Fraction:
                out.push_back('.');
                // The fraction is padded to the common precision before being cut to this token's
                // width; with three digits, 50 becomes "050", so the leading zero is kept.
                out += fmt::format("{:0{}d}", fraction, fractionDigits_).substr(0, t.width);
                break;
        }
    }
    return out;
}

}  // namespace dlp::xls
