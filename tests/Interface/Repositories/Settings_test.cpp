// The settings file (parsing, the file on disk), the daemon's record of the settings in
// force, and the service that loads and reloads them.
#include "Interface/Repositories/Settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <thread>
#include <vector>

#include "Interface/Repositories/SettingsRecord.hpp"
#include "Interface/Repositories/SettingsService.hpp"
#include "common/ConsoleLine.hpp"
#include "support/ScopedLogDir.hpp"
#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using doctotext::KeywordMatch;

// Value-initialised, so each member takes its own default. TextFormsReadBack spells those out:
// pass, exact, OCR off, 20 pages, 60 seconds, 0 workers, deadline 60, memory 1024.
const Settings kDefaults{};
// Filled by position: the first two members are the unreadable-files rule and the keyword rule,
// and the members after them keep their defaults.
const Settings kBlockFolded{UnreadableFiles::Block, KeywordMatch::Folded};
// Designated initialisers must follow the order in which Settings declares its members, so
// reordering them there breaks this line and kOcr.
const Settings kTwoWorkers{.workers = 2, .deadlineSeconds = 5, .workerMemoryMiB = 512};
const Settings kOcr{.ocr = true, .ocrPages = 3, .ocrSeconds = 10};

TEST(Settings, GoodFilesAndDefaults) {
    struct Case {
        const char* toml;
        Settings want;
    };
    // The expected value is a whole Settings, so a text that sets one key also proves that the
    // other settings stay at their defaults.
    const Case cases[] = {
        {"", kDefaults},
        {"# nothing set\n\n", kDefaults},
        {"[check]\n", kDefaults},
        {"[check]\nunreadable = \"block\"\n", {UnreadableFiles::Block, KeywordMatch::Exact}},
        {"[check]\nunreadable = \"pass\"\n", {UnreadableFiles::Pass, KeywordMatch::Exact}},
        {"[check]\nkeywords = \"folded\"\n", {UnreadableFiles::Pass, KeywordMatch::Folded}},
        {"[check]\nkeywords = \"exact\"\n", {UnreadableFiles::Pass, KeywordMatch::Exact}},
        {"[check] # both\nkeywords = 'folded'\nunreadable = \"block\"  # strict\n", kBlockFolded},
        // The other ways TOML writes the same table.
        {"check.unreadable = \"block\"\ncheck.keywords = \"folded\"\n", kBlockFolded},
        {"check = { unreadable = \"block\", keywords = \"folded\" }\n", kBlockFolded},
        {"[workers]\ncount = 2\ndeadline = 5\nmemory = 512\n", kTwoWorkers},
        {"[workers]\ncount = 0\ndeadline = 3600\nmemory = 256\n",
         {.workers = 0, .deadlineSeconds = 3600, .workerMemoryMiB = 256}},
        {"[check]\nocr = true\nocr_pages = 3\nocr_seconds = 10\n", kOcr},
        {"[check]\nocr = false\n", kDefaults},
    };
    for (const auto& c : cases) {
        auto s = ParseSettings(c.toml);
        // GoogleTest evaluates the streamed part only when the assertion fails, so error() is not
        // asked of a result that holds a value.
        ASSERT_TRUE(s) << c.toml << s.error().message;
        EXPECT_EQ(*s, c.want) << c.toml << "gave " << SettingsLine(*s);
    }
}

TEST(Settings, BrokenFilesNamePositionAndKey) {
    struct Case {
        const char* toml;
        const char* error;  // the whole message, or its start for the parser's own words
        bool whole;
    };
    // Positions are line:column, both counted from 1. An unknown key is reported where its name
    // starts, a bad value where the value starts: in 'unreadable = true' the name and ' = ' take
    // 13 characters, so the value is at column 14. An unclosed string or table header is reported
    // at the line's end: '[check' has 6 characters, hence 1:7.
    const Case cases[] = {
        // Syntax errors: the parser's words after the position.
        {"[check]\nunreadable = \"block\n", "2:20: ", false},
        {"[check]\nunreadable = \"pass\"\nunreadable = \"block\"\n", "3:14: ", false},
        {"[check\n", "1:7: ", false},
        // Typos are errors, never ignored.
        {"[check]\nunreadble = \"block\"\n", "2:1: unknown key check.unreadble", true},
        {"[chek]\nunreadable = \"block\"\n", "1:2: unknown table chek", true},
        {"unreadable = \"block\"\n[check]\n", "1:1: unknown key unreadable (it belongs in [check])",
         true},
        // Wrong types.
        {"[check]\nunreadable = true\n",
         "2:14: check.unreadable: a boolean, not a string (pass or block)", true},
        {"[check]\nkeywords = [\"exact\"]\n",
         "2:12: check.keywords: an array, not a string (exact or folded)", true},
        {"check = 1\n", "1:9: check: an integer, not a table", true},
        {"[[check]]\n", "1:1: check: an array, not a table", true},
        // Unknown values; a word is matched as written.
        {"[check]\nkeywords = \"Folded\"\n",
         "2:12: check.keywords: unknown value \"Folded\" (exact or folded)", true},
        {"[check]\n\n  unreadable = \"\"\n",
         "3:16: check.unreadable: unknown value \"\" (pass or block)", true},
        {"[check]\nunreadable = \"pass\\n\"\n",
         "2:14: check.unreadable: unknown value \"pass\\n\" (pass or block)", true},
        // Numbers: integers within their range.
        {"[workers]\ndeadline = 0\n", "2:12: workers.deadline: 0 is out of range (1 to 3600)",
         true},
        {"[workers]\ncount = -1\n", "2:9: workers.count: -1 is out of range (0 to 256)", true},
        {"[workers]\nmemory = 100\n", "2:10: workers.memory: 100 is out of range (256 to 1048576)",
         true},
        {"[workers]\ndeadline = \"60\"\n",
         "2:12: workers.deadline: a string, not an integer (1 to 3600)", true},
        {"[workers]\ndeadline = 1.5\n",
         "2:12: workers.deadline: a float, not an integer (1 to 3600)", true},
        {"[check]\nocr = \"yes\"\n", "2:7: check.ocr: a string, not a boolean (true or false)",
         true},
        {"[check]\nocr = 1\n", "2:7: check.ocr: an integer, not a boolean (true or false)", true},
        {"[check]\nocr_pages = 0\n", "2:13: check.ocr_pages: 0 is out of range (1 to 10000)", true},
    };
    for (const auto& c : cases) {
        auto s = ParseSettings(c.toml);
        // Reading *s in the message is valid here, because it is evaluated only when the parse
        // unexpectedly succeeded.
        ASSERT_FALSE(s) << c.toml << "gave " << SettingsLine(*s);
        // Our own messages are compared in full. For syntax errors only the position is fixed, and
        // the size test demands that some explanation follows it.
        if (c.whole)
            EXPECT_EQ(s.error().message, c.error) << c.toml;
        else
            EXPECT_TRUE(s.error().message.starts_with(c.error) &&
                        s.error().message.size() > std::string_view(c.error).size())
                << c.toml << "gave " << s.error().message;
    }
}

TEST(Settings, TextFormsReadBack) {
    EXPECT_EQ(SettingsLine(kBlockFolded),
              "check.unreadable=block check.keywords=folded check.ocr=false check.ocr_pages=20 "
              "check.ocr_seconds=60 workers.count=0 workers.deadline=60 workers.memory=1024");
    // Unlike the one-line form, this one is a real settings file: words are quoted and the keys
    // stand under their tables, which lets ParseSettings take it back below.
    EXPECT_EQ(SettingsToml(kDefaults),
              "[check]\nunreadable = \"pass\"\nkeywords = \"exact\"\nocr = false\n"
              "ocr_pages = 20\nocr_seconds = 60\n\n"
              "[workers]\ncount = 0\ndeadline = 60\nmemory = 1024\n");
    // Between them these four give each of the eight settings a non-default value, so one that
    // SettingsToml left out would come back as its default and fail the comparison.
    for (const Settings& s : {kDefaults, kBlockFolded, kTwoWorkers, kOcr}) {
        auto back = ParseSettings(SettingsToml(s));
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, s);
    }
}

// The file the package installs sets nothing, and each of its commented settings, taken
// in, is a setting at its default: the file and the code tell the same defaults.
TEST(Settings, ShippedFileShowsTheDefaults) {
    const std::string shipped = test::ReadFile(DLP_SOURCE_DIR "/packaging/dlp-transcontrol.conf");
    // An empty text also parses to the defaults, so without this check an empty shipped file would
    // pass the next assertions.
    ASSERT_NE(shipped, "");
    auto asShipped = ParseSettings(shipped);
    ASSERT_TRUE(asShipped) << asShipped.error().message;
    EXPECT_EQ(*asShipped, kDefaults);

    std::string uncommented;
    size_t settings = 0;
    // There is no step in the loop header: 'at' moves to the start of the next line at the bottom
    // of the body.
    for (size_t at = 0; at < shipped.size();) {
        size_t end = shipped.find('\n', at);
        // The newline stays with its line, and a last line without one ends at the end of the
        // text. For "#a = 1\nb" the pieces are 0 to 7 and 7 to 8.
        end = end == std::string::npos ? shipped.size() : end + 1;
        std::string line = shipped.substr(at, end - at);
        // "#key = value": a setting; "# words": a comment.
        if (line.size() > 1 && line[0] == '#' &&
            std::isalpha(static_cast<unsigned char>(line[1]))) {
            // Dropping just the '#' leaves a line that TOML reads as a setting.
            line.erase(0, 1);
            ++settings;
        }
        // Table headers and prose comments are copied unchanged, so each uncommented key still
        // falls under its own table.
        uncommented += line;
        at = end;
    }
    size_t known = 0;
    // The expected count comes from the code, so a setting added there but not shown in the
    // shipped file makes the test fail.
    ForEachSetting(kDefaults, [&](const SettingValue&) { ++known; });
    // Every setting, each once (a second one would not parse).
    EXPECT_EQ(settings, known) << uncommented;
    // Equal counts would not notice a misspelled key. Parsing does, since unknown keys are errors,
    // and the comparison after it catches a value that differs from the default.
    auto taken = ParseSettings(uncommented);
    ASSERT_TRUE(taken) << taken.error().message << "\n" << uncommented;
    EXPECT_EQ(*taken, kDefaults);
}

TEST(Settings, ReadSettingsFile) {
    test::ScratchDir dir;
    // Starts as true so that the missing file has to set it to false. The empty file must then
    // turn it back to true, which tells the two cases apart although both give the defaults.
    bool found = true;
    auto missing = ReadSettingsFile(dir / "absent.conf", &found);
    ASSERT_TRUE(missing) << missing.error().message;
    EXPECT_EQ(*missing, kDefaults);
    EXPECT_FALSE(found);

    auto empty = ReadSettingsFile(dir.File("empty.conf", ""), &found);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_EQ(*empty, kDefaults);
    EXPECT_TRUE(found);

    // The second argument may be left out when the caller does not need to know whether the file
    // existed.
    auto good = ReadSettingsFile(dir.File("good.conf", "[check]\nkeywords = \"folded\"\n"));
    ASSERT_TRUE(good) << good.error().message;
    EXPECT_EQ(good->keywords, KeywordMatch::Folded);

    const std::string broken = dir.File("broken.conf", "[check]\nkeywords = 1\n");
    auto bad = ReadSettingsFile(broken);
    ASSERT_FALSE(bad);
    // ReadSettingsFile puts the path before the parser's line and column.
    EXPECT_EQ(bad.error().message,
              broken + ":2:12: check.keywords: an integer, not a string (exact or folded)");

    // A folder where the file should be is no missing file.
    auto folder = ReadSettingsFile(dir.Dir("folder.conf"));
    ASSERT_FALSE(folder);
    // '/' binds tighter than '+', so the path is joined first and the text is added around it.
    EXPECT_EQ(folder.error().message, "open " + dir / "folder.conf" + ": not a regular file");
}

TEST(SettingsRecord, LayoutAndRoundTrip) {
    test::ScratchDir dir;
    // The error text contains quotes so that the JSON must escape them and the reader must undo
    // it.
    const SettingsRecord failed{kBlockFolded, "/etc/x.conf", true, true,
                                "/etc/x.conf:1:1: unknown table \"q\""};
    EXPECT_EQ(SettingsRecordJson(failed),
              R"({"check":{"unreadable":"block","keywords":"folded","ocr":false,"ocr_pages":20,)"
              R"("ocr_seconds":60},)"
              R"("workers":{"count":0,"deadline":60,"memory":1024},"file":"/etc/x.conf",)"
              R"("fileFound":true,"reloadFailed":true,)"
              R"("reloadError":"/etc/x.conf:1:1: unknown table \"q\""})");

    // The folder is made when missing; the file is readable by every user.
    const std::string path = dir / "run/settings.json";
    // All four go to the same path, so the later writes must replace an existing record
    // completely. The kOcr record comes last and is the one the checks after the loop expect.
    for (const SettingsRecord& r :
         {failed, SettingsRecord{kDefaults, "/etc/y.conf", false, false, ""},
          SettingsRecord{kTwoWorkers, "/etc/z.conf", true, false, ""},
          SettingsRecord{kOcr, "/etc/o.conf", true, false, ""}}) {
        ASSERT_TRUE(WriteSettingsRecord(r, path));
        auto back = ReadSettingsRecord(path);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, r);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask also covers the setuid, setgid and sticky bits, so the mode must be exactly 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(test::ReadFile(path),
              SettingsRecordJson({kOcr, "/etc/o.conf", true, false, ""}) + "\n");
    // No temporary file is left beside it.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "run"))
        ++entries;
    EXPECT_EQ(entries, 1u);

    // In turn: an unknown word, no "file", a string for a boolean, a negative count, a boolean for
    // a count, and an array instead of an object. Each must make the whole read fail, not fall
    // back to a default.
    for (const char* bad : {
             R"({"check":{"unreadable":"maybe"},"file":"f","fileFound":true,)"
             R"("reloadFailed":false,"reloadError":""})",
             R"({"check":{"unreadable":"pass"},"fileFound":true,"reloadFailed":false,)"
             R"("reloadError":""})",
             R"({"check":{},"file":"f","fileFound":"yes","reloadFailed":false,"reloadError":""})",
             R"({"workers":{"count":-1},"file":"f","fileFound":true,"reloadFailed":false,)"
             R"("reloadError":""})",
             R"({"workers":{"count":true},"file":"f","fileFound":true,"reloadFailed":false,)"
             R"("reloadError":""})",
             "[]",
         }) {
        auto r = ReadSettingsRecord(dir.File("bad.json", bad));
        ASSERT_FALSE(r) << bad;
        // The literal is joined to the folder as if it were a file name, which gives the path of
        // bad.json followed directly by the message.
        EXPECT_TRUE(r.error().message.starts_with(dir / "bad.json: not a settings record: "))
            << r.error().message;
    }
}

// A SettingsService on files of a scratch folder, logging into a scratch logs/.
struct ServiceFiles {
    // Must stay the first member: conf and record are built from it, and members are initialised
    // in declaration order.
    test::ScratchDir dir;
    test::ScopedLogDir logs;
    ConsoleCapture console;  // the failed loads' lines
    std::string conf = dir / "dlp-transcontrol.conf";
    std::string record = dir / "run/settings.json";

    SettingsRecord Record() const {
        // EXPECT, not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. An unreadable record gives an empty one, and the caller's
        // comparison then fails as well.
        auto r = ReadSettingsRecord(record);
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(SettingsRecord{});
    }
};

TEST(SettingsService, ReloadReplacesGoodAndKeepsOnBroken) {
    ServiceFiles f;
    SettingsService service(f.conf, f.record);
    // The defaults are in force from construction, before any load.
    EXPECT_EQ(*service.Current(), kDefaults);

    // No file at start: the defaults, recorded as such.
    ASSERT_TRUE(service.Load());
    EXPECT_EQ(f.Record(), (SettingsRecord{kDefaults, f.conf, false, false, ""}));

    f.dir.File("dlp-transcontrol.conf", "[check]\nunreadable = \"block\"\nkeywords = \"folded\"\n");
    ASSERT_TRUE(service.Reload());
    // Kept for the rest of the test, to show what a reader holding the settings sees across a
    // failed and a successful reload.
    auto before = service.Current();
    EXPECT_EQ(*before, kBlockFolded);
    EXPECT_EQ(f.Record(), (SettingsRecord{kBlockFolded, f.conf, true, false, ""}));
    EXPECT_NE(f.logs.Read("info").find("settings reloaded from " + f.conf +
                                       ": check.unreadable=block check.keywords=folded"),
              std::string::npos)
        << f.logs.Read("info");

    // A broken file: the settings stay, and the log, the console and the record say why.
    f.dir.File("dlp-transcontrol.conf", "[check]\nunreadable = \"blokc\"\n");
    auto failed = service.Reload();
    ASSERT_FALSE(failed);
    const std::string why =
        f.conf + ":2:14: check.unreadable: unknown value \"blokc\" (pass or block)";
    EXPECT_EQ(failed.error().message, why);
    // Compares what Current() hands out, without dereferencing: a failed reload must leave the
    // same object in force, not swap in an equal one.
    EXPECT_EQ(service.Current(), before);
    // The record keeps the settings still in force beside the reason the newer file was refused.
    EXPECT_EQ(f.Record(), (SettingsRecord{kBlockFolded, f.conf, true, true, why}));
    EXPECT_NE(
        f.logs.Read("error").find("check.unreadable=block check.keywords=folded check.ocr=false "
                                  "check.ocr_pages=20 check.ocr_seconds=60 workers.count=0 "
                                  "workers.deadline=60 workers.memory=1024): " +
                                  why),
        std::string::npos)
        << f.logs.Read("error");
    EXPECT_NE(f.console.Stdout().find(why), std::string::npos) << f.console.Stdout();

    // Mended: replaced, and the failure is no longer recorded.
    f.dir.File("dlp-transcontrol.conf", "[check]\nkeywords = \"folded\"\n");
    ASSERT_TRUE(service.Reload());
    // The mended file does not mention unreadable, so it returns to Pass. A reload starts from the
    // defaults, not from the Block that was in force.
    const Settings folded{UnreadableFiles::Pass, KeywordMatch::Folded};
    EXPECT_EQ(*service.Current(), folded);
    EXPECT_EQ(*before, kBlockFolded);  // a reader's copy never changes under it
    EXPECT_EQ(f.Record(), (SettingsRecord{folded, f.conf, true, false, ""}));
}

TEST(SettingsService, BrokenFileAtStartLeavesTheDefaults) {
    ServiceFiles f;
    // The first key is valid and the second is not. The file is refused as a whole, so Block must
    // not take effect either.
    f.dir.File("dlp-transcontrol.conf", "[check]\nunreadable = \"block\"\nkeywords = \"fold\"\n");
    SettingsService service(f.conf, f.record);
    ASSERT_FALSE(service.Load());
    EXPECT_EQ(*service.Current(), kDefaults);
    const SettingsRecord r = f.Record();
    EXPECT_EQ(r.settings, kDefaults);
    EXPECT_TRUE(r.reloadFailed);
    EXPECT_EQ(r.reloadError,
              f.conf + ":3:12: check.keywords: unknown value \"fold\" (exact or folded)");
}

// Readers on other threads see one whole record or the next, never a mix, while loads
// swap them (ThreadSanitizer checks the accesses in its build).
TEST(SettingsService, ReadersDuringReloadsSeeWholeRecords) {
    ServiceFiles f;
    SettingsService service(f.conf, f.record);
    std::atomic<bool> done{false};
    // Readers count bad values here, and the main thread checks the total once they have ended.
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            while (!done.load()) {
                // Copies the settings once, so both comparisons below look at the same value even
                // if a reload happens in between.
                const Settings s = *service.Current();
                // Just these two values are ever in force during the test. Block together with
                // Exact, for example, would be a mix.
                if (s != kDefaults && s != kBlockFolded) ++mixed;
            }
        });
    for (int i = 0; i < 50; ++i) {
        // Even rounds write kBlockFolded's settings and odd rounds an empty file, which means the
        // defaults, so each reload changes the value the readers see.
        f.dir.File("dlp-transcontrol.conf",
                   i % 2 ? "" : "[check]\nunreadable = \"block\"\nkeywords = \"folded\"\n");
        EXPECT_TRUE(service.Reload());  // no ASSERT: the readers must be joined
    }
    // Must come before the joins, because the readers loop until they see it.
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
}  // namespace dlp
