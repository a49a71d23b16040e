/*
 * Pins down the filters that decide by path, size and type whether an archive member's content is
 * inspected, together with the debug lines they print. The Exclude filters return true for a
 * member to be let through without inspection, while FilterIncludeFiletype returns true for one to
 * be inspected, so the two senses are opposite. conditionFilter is the comparison of a size with a
 * rule's values and is tested by itself. The printed text is compared whole, so an extra line or a
 * changed space fails a case.
 */
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"

#include <gtest/gtest.h>

#include "support/DebugCapture.hpp"

namespace dlp::doctotext::compress {
namespace {

using testing::CaptureDebug;

// Ending shared by the prefix and suffix messages; what comes before it names the rule that
// matched.
constexpr const char* kPathRule = "触发文件路径例外规则，将对其进行放行处理，不做内容检测！";

// Prefixes count from the start of the path, so "data/backup/x" without its leading slash is kept.
// Suffixes are compared with case and up to the end: ".LOG" and ".dbx" match nothing, and
// "x.db-journal" is reported under its own suffix and not under ".db".
TEST(MemberFilters, PathRule) {
    const struct {
        const char* path;
        bool excluded;
        std::string printed;  // after the first line
    } cases[] = {
        {"/proc/cpuinfo", true, std::string("文件路径前缀: /proc ") + kPathRule + "\n"},
        {"data/backup/x", false, ""},
        {"/data/backup/x", true, std::string("文件路径前缀: /data/backup ") + kPathRule + "\n"},
        {"/home/u/a.LOG", false, ""},
        {"/home/u/a.log", true, std::string("文件路径后缀: .log ") + kPathRule + "\n"},
        {"x.db-journal", true, std::string("文件路径后缀: .db-journal ") + kPathRule + "\n"},
        {"x.db", true, std::string("文件路径后缀: .db ") + kPathRule + "\n"},
        {"x.dbx", false, ""},
        // Prefixes are tried before suffixes.
        {"/sys/a.log", true, std::string("文件路径前缀: /sys ") + kPathRule + "\n"},
        {"docs/report.txt", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        bool excluded = false;
        // CaptureDebug returns what was printed, so the filter's verdict comes out through the
        // captured variable.
        const std::string out = CaptureDebug([&] { excluded = FilterExcludeFilepath(c.path); });
        EXPECT_EQ(excluded, c.excluded);
        EXPECT_EQ(out, "过滤例外文件路径...\n" + c.printed);
    }
}

// The built-in limit is 1073741824 bytes (1 GiB) and is itself excluded, while one byte less is
// kept. The last size doesn't fit in 32 bits, so a narrowed value would show here. The limit holds
// for an empty type too.
TEST(MemberFilters, BuiltinSizeRule) {
    const struct {
        int64_t size;
        bool excluded;
    } cases[] = {{0, false}, {1073741823, false}, {1073741824, true}, {5000000000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        bool excluded = false;
        const std::string out = CaptureDebug([&] { excluded = FilterExcludeFilesize("", c.size); });
        EXPECT_EQ(excluded, c.excluded);
        EXPECT_EQ(
            out, "过滤文件大小...\n" +
                     (c.excluded ? "文件大小: " + std::to_string(c.size) +
                                       " 触发文件大小例外规则，将对其进行放行处理，不做内容检测！\n"
                                 : std::string()));
    }
}

// A row gives a type, a value as text and an operator. The greater-than operator is strict, so 100
// is kept and 101 excluded. The row isn't applied to a member of empty type, although its size is
// over the value.
TEST(MemberFilters, SizeRuleLimitedToOneType) {
    const FilesizeFilterRule rule{{"application/pdf", "100", kSizeGreater}};
    EXPECT_TRUE(FilterExcludeFilesize("application/pdf", 101, rule));
    EXPECT_FALSE(FilterExcludeFilesize("application/pdf", 100, rule));
    EXPECT_FALSE(FilterExcludeFilesize("", 101, rule));
}

// The number of values decides which operators can hold. One value is compared by 1 to 6 (=, !=,
// >, >=, <, <=); two form a range for 7 (between, both ends included) and 8 (outside, both ends
// excluded) or a list for 9 (one of) and 10 (none of); three are a list. An operator that doesn't
// suit the count, such as 7 with one value, gives false and prints nothing.
TEST(MemberFilters, ConditionOperators) {
    constexpr const char* kConv = "文件大小过滤规则操作符转换错误: ";
    const struct {
        const char* what;
        int64_t op;
        // A list is converted and compared from left to right. With operator 9, {"1", "2", "z"}
        // and size 2 match before "z" is looked at, so the result is true without a message; {"1",
        // "y", "3"} and size 3 fail at "y" before the match is reached.
        std::vector<std::string> values;
        int64_t size;
        // A value that can't be converted gives false whatever the operator. This holds for "none
        // of" as well, where a skipped bad value would have made the result true.
        bool result;
        // Conversion messages quote the value as it was given, spaces included. For two values
        // both outcomes are printed, which is why a good first value shows as <nil>. The accepted
        // range is that of int64_t: 9223372036854775808 is one too large, while
        // -9223372036854775808 still fits.
        std::string printed;
    } cases[] = {
        {"= hit", 1, {"10"}, 10, true, ""},
        {"= miss", 1, {"10"}, 11, false, ""},
        {"!=", 2, {"10"}, 11, true, ""},
        {"!= same", 2, {"10"}, 10, false, ""},
        {">", 3, {"10"}, 11, true, ""},
        {"> equal", 3, {"10"}, 10, false, ""},
        {">=", 4, {"10"}, 10, true, ""},
        {"<", 5, {"10"}, 9, true, ""},
        {"< equal", 5, {"10"}, 10, false, ""},
        {"<=", 6, {"10"}, 10, true, ""},
        {"<= over", 6, {"10"}, 11, false, ""},
        {"signed", 5, {"-5"}, -6, true, ""},
        {"plus sign", 1, {"+7"}, 7, true, ""},
        {"one value, range op", 7, {"10"}, 10, false, ""},
        {"between low end", 7, {"10", "20"}, 10, true, ""},
        {"between high end", 7, {"10", "20"}, 20, true, ""},
        {"between inside", 7, {"10", "20"}, 15, true, ""},
        {"between below", 7, {"10", "20"}, 9, false, ""},
        {"outside below", 8, {"10", "20"}, 9, true, ""},
        {"outside above", 8, {"10", "20"}, 21, true, ""},
        {"outside at end", 8, {"10", "20"}, 20, false, ""},
        {"two values, op 1", 1, {"10", "20"}, 10, false, ""},
        {"one of two", 9, {"10", "20"}, 20, true, ""},
        {"none of two", 10, {"10", "20"}, 15, true, ""},
        {"one of three", 9, {"1", "2", "3"}, 3, true, ""},
        {"one of three, miss", 9, {"1", "2", "3"}, 4, false, ""},
        {"none of three", 10, {"1", "2", "3"}, 4, true, ""},
        {"none of three, hit", 10, {"1", "2", "3"}, 2, false, ""},
        {"three values, op 1", 1, {"1", "2", "3"}, 1, false, ""},
        {"three values, op 7", 7, {"1", "2", "3"}, 2, false, ""},
        {"letters",
         1,
         {"ten"},
         10,
         false,
         std::string(kConv) + "parsing \"ten\": invalid syntax\n"},
        {"letters, op 5",
         5,
         {"ten"},
         1,
         false,
         std::string(kConv) + "parsing \"ten\": invalid syntax\n"},
        {"empty condition",
         4,
         {""},
         1,
         false,
         std::string(kConv) + "parsing \"\": invalid syntax\n"},
        {"space", 1, {" 10"}, 10, false, std::string(kConv) + "parsing \" 10\": invalid syntax\n"},
        {"too large",
         1,
         {"9223372036854775808"},
         1,
         false,
         std::string(kConv) + "parsing \"9223372036854775808\": value out of range\n"},
        {"smallest", 1, {"-9223372036854775808"}, INT64_MIN, true, ""},
        {"two values, second bad",
         7,
         {"1", "x"},
         1,
         false,
         std::string(kConv) + "<nil> parsing \"x\": invalid syntax\n"},
        {"bad before the match",
         9,
         {"1", "y", "3"},
         3,
         false,
         std::string(kConv) + "parsing \"y\": invalid syntax\n"},
        {"bad before the match, op 10",
         10,
         {"1", "y", "3"},
         4,
         false,
         std::string(kConv) + "parsing \"y\": invalid syntax\n"},
        {"bad after the match", 9, {"1", "2", "z"}, 2, true, ""},
        {"no value", 9, {}, 0, false, "文件大小过滤规则有误，请检查！\n"},
        {"unknown operator", 11, {"10"}, 10, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool r = false;
        // The result is written through the reference since the captured output takes the return
        // value's place; r starts as false for each case.
        const std::string out = CaptureDebug([&] { r = conditionFilter(c.op, c.values, c.size); });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(out, c.printed);
    }
}

// Type and extension have to fit the same row of the table: "application/gzip" with ".tar" fails
// although the type is known. An empty extension leaves the type to decide alone. A row may accept
// several names for its type, and types are compared with case.
TEST(MemberFilters, TypeRule) {
    const std::string kHit = "触发了文件类型检测规则，将对其进行内容检测！";
    const std::string kMiss =
        "已配置文件类型检测规则，但未被触发，将对其进行放行处理，不做内容检测！";
    const struct {
        const char* mime;
        const char* ext;
        // What the filter returns; it also selects which of the two endings the message must have.
        bool inspected;
    } cases[] = {
        {"text/plain; charset=utf-8", ".txt", true},    // row 1 alias
        {"text/plain; charset=utf-8", ".csv", false},   // no row for .csv
        {"text/plain; charset=utf-8", "", true},        // any row, by alias
        {"text/plain; charset=gb18030", ".txt", true},  // text in any character set
        {"text/plainer", ".txt", false},
        {"text/rtf", ".rtf", true},
        {"application/x-xz", ".xz", true},
        {"image/vnd.mozilla.apng", ".png", true},  // row 15 after row 14
        {"image/png", ".png", true},
        {"image/x-ms-bmp", ".bmp", true},  // second alias
        {"application/x-gzip-compressed", ".gz", true},
        {"application/gzip", ".tar", false},
        {"application/x-rar", ".rar", true},
        {"application/rar", ".rar", false},  // not in the table
        {"application/msword", ".doc", true},
        {"application/octet-stream", "", false},
        {"application/x-ole-storage", ".xyz", true},  // whatever the extension
        {"IMAGE/PNG", ".png", false},                 // case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mime) + " " + c.ext);
        bool r = false;
        const std::string out = CaptureDebug([&] { r = FilterIncludeFiletype(c.mime, c.ext); });
        EXPECT_EQ(r, c.inspected);
        // The type is printed as it was passed, parameters such as the charset included. An empty
        // extension leaves two spaces in a row.
        EXPECT_EQ(out, "过滤检测文件类型...\n文件类型: " + std::string(c.mime) + " 后缀: " + c.ext +
                           " " + (c.inspected ? kHit : kMiss) + "\n");
    }
}

// With the Exception flag set, a type that the built-in table refuses is inspected, and the
// message says that no type rule is configured.
TEST(MemberFilters, TypeRuleException) {
    // An object of its own, so setting the flag here doesn't change the rule that other tests get.
    FiletypeFilterRule rule = BuiltinFiletypeRule();
    rule.Summary.Exception = true;
    bool r = false;
    const std::string out =
        CaptureDebug([&] { r = FilterIncludeFiletype("application/octet-stream", "", rule); });
    EXPECT_TRUE(r);
    EXPECT_EQ(out,
              "过滤检测文件类型...\n文件类型: application/octet-stream 后缀:  "
              "未配置文件类型检测规则，将对所有类型进行内容检测！\n");
    // Counts the rows of the built-in table, so a row added or dropped by accident fails here; a
    // deliberate change needs this number changed too.
    EXPECT_EQ(BuiltinFiletypeRule().Body.size(), 28u);  // with rtf, xz, bzip2, zstd, lzip, lz4
}

}  // namespace
}  // namespace dlp::doctotext::compress
