/*
 * Converts serial day numbers to calendar fields and writes those as text. timeFromExcelTime
 * splits the work: serials from 62 up are added to an epoch counted in days from 1970, while
 * smaller and negative ones go through the Julian day number. Both paths end in civilFromNs, which
 * carries surplus or negative nanoseconds into the date, so callers need not normalise first.
 */
#include "xls/ExcelTime.hpp"

#include <fmt/format.h>

#include <cmath>

namespace dlp::xls {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerDay = 86'400 * kNsPerSecond;
// Beyond this many days from the epoch (about 2.7 million years) a serial is
// no date that can be computed safely.
constexpr double kMaxSerialDays = 1e9;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March, which puts the leap day last, so January and February belong
    // to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CalendarTime civilFromNs(int64_t days, int64_t ns) {
    // C++ division truncates toward zero, so a negative remainder is lifted by one day and the day
    // count lowered: day 0 with -1 ns becomes 23:59:59.999999999 of day -1.
    days += ns / kNsPerDay;
    ns %= kNsPerDay;
    if (ns < 0) {
        ns += kNsPerDay;
        --days;
    }
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CalendarTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = yoe + era * 400 + (t.month <= 2);
    int64_t secs = ns / kNsPerSecond;
    t.nanosecond = ns % kNsPerSecond;
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    return t;
}

std::string yearText(int64_t y) {
    return y < 0 ? fmt::format("-{:04d}", -y) : fmt::format("{:04d}", y);
}

}  // namespace

void doTheFliegelAndVanFlandernAlgorithm(int64_t jd, int& day, int& month, int64_t& year) {
    // The steps depend on their order, as l is reduced in turn to the days left in the century,
    // then in the year. Day 2415020 gives n = 67, i = 99, j = 10, hence 1899-12-31.
    int64_t l = jd + 68569;
    int64_t n = (4 * l) / 146097;
    l = l - (146097 * n + 3) / 4;
    int64_t i = (4000 * (l + 1)) / 1461001;
    l = l - (1461 * i) / 4 + 31;
    int64_t j = (80 * l) / 2447;
    int64_t d = l - (2447 * j) / 80;
    l = j / 11;
    int64_t m = j + 2 - (12 * l);
    year = 100 * (n - 49) + i + l;
    day = static_cast<int>(d);
    month = static_cast<int>(m);
}

void fractionOfADay(double fraction, int& hours, int& minutes, int& seconds, int64_t& nanoseconds) {
    constexpr double c1us = 1e3, c1s = 1e9, c1day = 24.0 * 60 * 60 * c1s;
    // Rounded to the microsecond: serials carry no finer precision.
    auto frac = static_cast<int64_t>(c1day * fraction + c1us / 2);
    nanoseconds = (frac % kNsPerSecond) / 1000 * 1000;
    frac /= kNsPerSecond;
    seconds = static_cast<int>(frac % 60);
    frac /= 60;
    minutes = static_cast<int>(frac % 60);
    // Hours are not wrapped at 24: a fraction that rounds up to a full day gives 24, which the
    // caller carries into the date.
    hours = static_cast<int>(frac / 60);
}

std::optional<CalendarTime> julianDateToGregorianTime(double part1, double part2) {
    double part1I, part2I;
    double part1F = std::modf(part1, &part1I);
    double part2F = std::modf(part2, &part2I);
    double days = part1I + part2I;
    double fraction = part1F + part2F;
    // Julian days begin at noon, calendar days at midnight, hence the half-day shift. Serial 1.25
    // in the 1900 system adds up to day 2415019 and fraction 0.75, which becomes day 2415020 and
    // 0.25: 06:00 on 1899-12-31.
    if (-0.5 < fraction && fraction < 0.5) {
        fraction += 0.5;
    } else if (fraction >= 0.5) {
        days += 1;
        fraction -= 0.5;
    } else {
        days -= 1;
        fraction += 1.5;
    }
    int day, month;
    int64_t year;
    doTheFliegelAndVanFlandernAlgorithm(static_cast<int64_t>(days), day, month, year);
    int hours, minutes, seconds;
    int64_t ns;
    fractionOfADay(fraction, hours, minutes, seconds, ns);
    // Normalised like a calendar does (the fraction may exceed one day).
    int64_t total = ((hours * 60LL + minutes) * 60 + seconds) * kNsPerSecond + ns;
    return civilFromNs(daysFromCivil(year, month, day), total);
}

std::optional<CalendarTime> timeFromExcelTime(double value, bool date1904) {
    // The range check must come before the casts to int64_t, which are undefined for NaN,
    // infinities and values too large.
    if (!std::isfinite(value) || std::fabs(value) > kMaxSerialDays) return std::nullopt;
    double whole = std::trunc(value);
    if (whole > 61) {
        int64_t epoch = date1904 ? daysFromCivil(1904, 1, 1) : daysFromCivil(1899, 12, 30);
        auto ns = static_cast<int64_t>((value - whole) * 86400 * 1e9);
        return civilFromNs(epoch + static_cast<int64_t>(whole), ns);
    }
    return julianDateToGregorianTime(date1904 ? 2416480.5 : 2415018.5, value);
}

std::string FormatYearMonth(const CalendarTime& t) {
    return fmt::format("{}.{:02d}", yearText(t.year), t.month);
}

std::string FormatRfc3339(const CalendarTime& t) {
    return fmt::format("{}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", yearText(t.year), t.month, t.day,
                       t.hour, t.minute, t.second);
}

}  // namespace dlp::xls
