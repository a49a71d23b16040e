#include "Monitor/MonitorDlpTask/ParseLogLine.hpp"

#include <array>
#include <cstdio>
#include <vector>

#include "common/ConsoleLine.hpp"
#include "common/Error.hpp"
#include "common/TextFields.hpp"

namespace dlp {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Days per month in a leap year: a stamp carries no year, so 29 February is valid.
constexpr std::array<int, 12> kMaxDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct Stamp {
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// A number of minDigits to maxDigits digits at the front of s, consumed.
std::optional<unsigned> takeNumber(std::string_view& s, size_t minDigits, size_t maxDigits) {
    // With limits 1 and 2, "123" yields 12 and leaves "3" for the next step to reject. With too
    // few digits s stays untouched.
    size_t n = 0;
    unsigned v = 0;
    while (n < maxDigits && n < s.size() && isDigit(s[n]))
        v = v * 10 + static_cast<unsigned>(s[n++] - '0');
    if (n < minDigits) return std::nullopt;
    s.remove_prefix(n);
    return v;
}

bool takeChar(std::string_view& s, char c) {
    if (s.empty() || s[0] != c) return false;
    s.remove_prefix(1);
    return true;
}

// "Jan 2 15:04:05": month abbreviation (any case), day of one or two digits, hour of one or
// two digits, minutes and seconds of two.
Result<Stamp> parseStamp(std::string_view text) {
    // Quotes the whole stamp from text, since s has already lost the parts consumed so far.
    auto bad = [&](std::string_view what) {
        return Fail("parsing time \"" + std::string(text) + "\": " + std::string(what));
    };
    std::string_view s = text;
    Stamp st;
    bool found = false;
    for (size_t m = 0; m < kMonths.size() && !found; ++m) {
        if (s.size() < 3) break;
        if (lower(s[0]) == lower(kMonths[m][0]) && lower(s[1]) == lower(kMonths[m][1]) &&
            lower(s[2]) == lower(kMonths[m][2])) {
            st.month = static_cast<unsigned>(m + 1);
            found = true;
        }
    }
    if (!found) return bad("cannot parse the month");
    s.remove_prefix(3);
    if (!takeChar(s, ' ')) return bad("cannot parse the space after the month");
    auto day = takeNumber(s, 1, 2);
    if (!day) return bad("cannot parse the day");
    if (!takeChar(s, ' ')) return bad("cannot parse the space after the day");
    auto hour = takeNumber(s, 1, 2);
    if (!hour) return bad("cannot parse the hour");
    if (!takeChar(s, ':')) return bad("cannot parse the colon after the hour");
    auto minute = takeNumber(s, 2, 2);
    if (!minute) return bad("cannot parse the minutes");
    if (!takeChar(s, ':')) return bad("cannot parse the colon after the minutes");
    auto second = takeNumber(s, 2, 2);
    if (!second) return bad("cannot parse the seconds");
    if (!s.empty()) return bad("extra text: \"" + std::string(s) + "\"");
    if (*hour > 23) return bad("hour out of range");
    if (*minute > 59) return bad("minute out of range");
    if (*second > 59) return bad("second out of range");
    // The day's limit depends on the month, so 30 February fails here while 29 February passes.
    // The month index is valid because a missing month has returned earlier.
    if (*day < 1 || static_cast<int>(*day) > kMaxDays[st.month - 1]) return bad("day out of range");
    st.day = *day;
    st.hour = *hour;
    st.minute = *minute;
    st.second = *second;
    return st;
}

int localYear(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

}  // namespace

std::string FormatEventTime(std::chrono::sys_seconds time) {
    using namespace std::chrono;
    // Rounding down to midnight leaves a remainder between 0 and 86399 seconds, even for times
    // before 1970, so the clock fields are never negative.
    auto days = floor<std::chrono::days>(time);
    year_month_day ymd(days);
    hh_mm_ss hms(time - days);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
}

std::optional<LogEntry> parseLogLine(std::string_view text, std::time_t now) {
    bool tagged = false;
    for (auto tag : kEventTags)
        if (text.find(tag) != std::string_view::npos) {
            tagged = true;
            break;
        }
    if (!tagged) return std::nullopt;

    auto fields = SplitFields(text);
    if (fields.size() < 3) return std::nullopt;  // no time stamp: not an event
    std::string stampText =
        std::string(fields[0]) + " " + std::string(fields[1]) + " " + std::string(fields[2]);
    auto stamp = parseStamp(stampText);
    if (!stamp) {
        WriteStdoutLine(stamp.error().message);
        return std::nullopt;
    }

    using namespace std::chrono;
    // A day past the end of the month (29 February of a common year) rolls over
    // into the next month.
    year_month_day ymd{year{localYear(now)}, month{stamp->month}, day{1}};
    LogEntry entry;
    entry.Time = sys_days(ymd) + days{stamp->day - 1} + hours{stamp->hour} +
                 minutes{stamp->minute} + seconds{stamp->second};

    for (auto f : fields) {
        if (f.starts_with("uid="))
            entry.UID = f.substr(4);
        else if (f.starts_with("file="))
            entry.File = f.substr(5);
        else if (f.starts_with("current="))
            entry.Current = f.substr(8);
    }
    entry.TransType =
        text.find(kBurnerTag) != std::string_view::npos ? kTransTypeBurner : kTransTypeUsb;
    return entry;
}

}  // namespace dlp
