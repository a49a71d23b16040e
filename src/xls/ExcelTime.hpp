#pragma once
// Excel serial dates (days since 1899-12-30, or since 1904-01-01 in the 1904
// system) to a UTC calendar time. Small serials go through the Julian day
// number, as Excel's own epoch rules differ before March 1900.
#include <cstdint>
#include <optional>
#include <string>

namespace dlp::xls {

struct CalendarTime {
    int64_t year = 0;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int64_t nanosecond = 0;
};

// Serials whose day count cannot be represented give no time.
std::optional<CalendarTime> timeFromExcelTime(double value, bool date1904);
std::optional<CalendarTime> julianDateToGregorianTime(double part1, double part2);
void doTheFliegelAndVanFlandernAlgorithm(int64_t jd, int& day, int& month, int64_t& year);
void fractionOfADay(double fraction, int& hours, int& minutes, int& seconds, int64_t& nanoseconds);

// "2006.01": four-digit year, a full stop, two-digit month.
std::string FormatYearMonth(const CalendarTime& t);
// RFC 3339 in UTC: "2024-03-05T14:30:00Z".
std::string FormatRfc3339(const CalendarTime& t);

}  // namespace dlp::xls
