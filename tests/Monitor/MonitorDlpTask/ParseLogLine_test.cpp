/*
 * Runs parseLogLine over tables of kernel log text and checks what it extracts or refuses. The
 * first test passes a fixed current time, because the log stamp carries no year, and compares the
 * event's fields after FormatEventTime has turned its time back into text. The second captures the
 * console around each call, since a refusal can be silent or can print a time parsing error. Rows
 * carry a name that is printed on failure.
 */
#include "Monitor/MonitorDlpTask/ParseLogLine.hpp"

#include <gtest/gtest.h>

#include "common/ConsoleLine.hpp"

namespace dlp {
namespace {

// Builds a local time, as the stamps are read in local time. The fields of std::tm count years
// from 1900 and months from 0, and tm_isdst = -1 lets mktime work out daylight saving for that
// date.
std::time_t localTime(int year, int month, int day, int hour = 12) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

}  // namespace

TEST(ParseLogLine, Events) {
    const std::time_t in2025 = localTime(2025, 6, 15);
    struct Case {
        const char* name;
        std::string text;
        // Supplies the missing year: "Dec 31" read with a now of 1 January 2026 is expected to
        // become 2026-12-31, not 2025-12-31.
        std::time_t now;
        std::string time, uid, file, current, type;
    };
    const Case cases[] = {
        {"one-digit day after a double space",
         "Mar  4 09:05:07 host kernel: [ 123.456] qz_dlp_ko:file_open uid=1000 "
         "file=/media/u/a.txt\n",
         in2025, "2025-03-04 09:05:07", "1000", "/media/u/a.txt", "", "usb"},
        {"one-digit hour, tag inside a longer field",
         "Mar 14 9:05:07 host kernel: [1.2]qz_dlp_ko:inode_unlink: uid=7 file=/x", in2025,
         "2025-03-14 09:05:07", "7", "/x", "", "usb"},
        {"inode_create is usb", "Dec 31 23:59:59 h k: qz_dlp_ko:inode_create uid=1 file=/f", in2025,
         "2025-12-31 23:59:59", "1", "/f", "", "usb"},
        {"burner", "Oct 10 10:10:10 h k: qz_dlp_ko:burner uid=1000 current=cdrecord", in2025,
         "2025-10-10 10:10:10", "1000", "", "cdrecord", "burner"},
        {"two lines in one chunk",
         "Jan  2 03:04:05 h k: qz_dlp_ko:inode_create uid=1000 file=/a\n"
         "Jan  2 03:04:06 h k: qz_dlp_ko:burner uid=1001 file=/b current=wodim\n",
         in2025, "2025-01-02 03:04:05", "1001", "/b", "wodim", "burner"},
        {"path with a space is cut",
         "Apr  1 00:00:00 h k: qz_dlp_ko:file_open uid=5 file=/media/a b.txt", in2025,
         "2025-04-01 00:00:00", "5", "/media/a", "", "usb"},
        {"missing uid", "Apr  1 00:00:00 h k: qz_dlp_ko:file_open file=/m", in2025,
         "2025-04-01 00:00:00", "", "/m", "", "usb"},
        {"tabs and month in capitals", "MAR\t4\t01:02:03\tqz_dlp_ko:file_open\tuid=3", in2025,
         "2025-03-04 01:02:03", "3", "", "", "usb"},
        {"31 December handled on 1 January",
         "Dec 31 23:59:59 h k: qz_dlp_ko:file_open uid=1 file=/f", localTime(2026, 1, 1, 0),
         "2026-12-31 23:59:59", "1", "/f", "", "usb"},
        {"29 February in a common year", "Feb 29 08:00:00 qz_dlp_ko:file_open uid=1", in2025,
         "2025-03-01 08:00:00", "1", "", "", "usb"},
        {"29 February in a leap year", "Feb 29 08:00:00 qz_dlp_ko:file_open uid=1",
         localTime(2024, 7, 1), "2024-02-29 08:00:00", "1", "", "", "usb"},
    };
    // In the two-line chunk the time is that of the first line (03:04:05), while uid 1001, file /b
    // and type burner come from the second.
    for (const auto& c : cases) {
        auto e = parseLogLine(c.text, c.now);
        ASSERT_TRUE(e.has_value()) << c.name;
        EXPECT_EQ(FormatEventTime(e->Time), c.time) << c.name;
        EXPECT_EQ(e->UID, c.uid) << c.name;
        EXPECT_EQ(e->File, c.file) << c.name;
        EXPECT_EQ(e->Current, c.current) << c.name;
        EXPECT_EQ(e->TransType, c.type) << c.name;
    }
}

TEST(ParseLogLine, NotEvents) {
    struct Case {
        const char* name;
        std::string text;
        // False where the text has no tag or fewer than three fields, so no stamp is tried; true
        // where a stamp is tried and rejected.
        bool printsError;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"ordinary syslog line", "Mar  4 09:05:07 host systemd[1]: Started foo.service.", false},
        {"tag alone", "qz_dlp_ko:burner", false},
        {"tag with two fields", "Mar4qz_dlp_ko:burner x", false},
        {"unknown month", "Foo  4 09:05:07 qz_dlp_ko:file_open uid=1", true},
        {"day 30 of February", "Feb 30 09:05:07 qz_dlp_ko:file_open uid=1", true},
        {"day 0", "Mar 0 09:05:07 qz_dlp_ko:file_open uid=1", true},
        {"hour 24", "Mar 4 24:05:07 qz_dlp_ko:file_open uid=1", true},
        {"one-digit minutes", "Mar 4 09:5:07 qz_dlp_ko:file_open uid=1", true},
        {"fraction of a second", "Mar 4 09:05:07.5 qz_dlp_ko:file_open uid=1", true},
        {"ISO stamp", "2025-03-04T09:05:07 host qz_dlp_ko:file_open uid=1", true},
    };
    for (const auto& c : cases) {
        // Must exist before the call and be new for each row, so that one row's output is not
        // counted for the next.
        const dlp::ConsoleCapture console;
        // Uses the default current time; no row depends on the year, as 30 February exists in
        // none.
        auto e = parseLogLine(c.text);
        std::string out = console.Stdout();
        EXPECT_FALSE(e.has_value()) << c.name;
        EXPECT_EQ(!out.empty(), c.printsError) << c.name << ": " << out;
        if (c.printsError) {
            EXPECT_TRUE(out.starts_with("parsing time \"")) << out;
        }
    }
}

}  // namespace dlp
