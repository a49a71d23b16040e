#pragma once
// The text of a number cell under its number format. Only the first section of a
// format (up to an unquoted ';') counts. The rule:
//
// - Percentages: a format with '%' outside quotes and escapes (built-ins 9 "0%"
//   and 10 "0.00%"). The value times 100, rounded half away from zero to as many
//   decimals as the format has digit placeholders after its decimal point (at
//   most 30), then "%": 0.125 under "0%" is "13%".
// - Dates and times: built-ins 14-22 and 45-47, and custom formats made only of
//   date/time tokens once quoted text, backslash escapes, _x and *x layout, and
//   bracketed locales, colours and conditions are set aside: no 0/#/?
//   placeholder, no "@", no other letter (so no "General"). The serial, in the
//   workbook's date system, is rounded to the shown second (or fraction of one)
//   and drawn token by token: y and yy two-digit year, yyy and more four digits;
//   m, mm, mmm "Jan", mmmm "January", mmmmm "J"; d, dd, ddd "Mon", dddd
//   "Monday"; h and hh, on a 12-hour clock when AM/PM or A/P appears; m or mm
//   after an hour or before a second are minutes; s and ss; [h] [m] [s] elapsed
//   totals; .0 to .000 after seconds their fraction; quoted and escaped text as
//   written. Serials below 0, from 10000-01-01 on, or not numbers at all are
//   shown as plain numbers.
// - Everything else (General, "0.00", "#,##0", "@", fractions, exponents): the
//   number as FormatNumber writes it, the shortest decimal that reads back
//   to the same double, never in exponent form.
// - Percentages and everything else show the format's literal text around the
//   number (AffixesOf), unless the format has an exponent.
//
// Every token of a date format writes at least one byte, so drawing a value costs
// no more than the text it adds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xls/FormatAffixes.hpp"

namespace dlp::xls {

// The code of a built-in format that is a date, time or percentage; the other
// built-in ids render as plain numbers.
std::optional<std::string_view> BuiltInFormatCode(uint32_t id);

class NumberFormat {
  public:
    NumberFormat() = default;  // General
    static NumberFormat FromCode(std::string_view code);
    static NumberFormat BuiltIn(uint32_t id);

    std::string Text(double value, bool date1904) const;
    bool IsDateTime() const { return kind_ == Kind::DateTime; }

  private:
    enum class Kind : uint8_t { Plain, Percent, DateTime };
    enum class Field : uint8_t {
        Literal,
        Year,
        Month,
        Minute,
        Day,
        Hour,
        Second,
        ElapsedHours,
        ElapsedMinutes,
        ElapsedSeconds,
        AmPm,
        Fraction,
    };
    struct Token {
        Field field;
        uint32_t width = 0;  // letters in the token, digits of a fraction
        std::string text;    // Literal: the text; AmPm: the morning form
        std::string after;   // AmPm: the afternoon form
    };

    std::string DateText(double serial, bool date1904) const;

    Kind kind_ = Kind::Plain;
    int decimals_ = 0;           // Percent
    FormatAffixes affixes_;      // Plain, Percent: literal text around the number
    std::vector<Token> tokens_;  // DateTime
    int fractionDigits_ = 0;     // DateTime: the finest fraction of a second shown
    bool twelveHour_ = false;    // DateTime
};

}  // namespace dlp::xls
