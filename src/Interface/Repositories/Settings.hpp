#pragma once
// The administrator's settings of the daemon: a TOML file under /etc. Every setting has
// a default, so a missing or empty file means the defaults; anything the file holds
// that is not a setting (an unknown table or key, a wrong type, an unknown value) is an
// error, so that a typo never passes for a setting.
//
//   [check]
//   unreadable = "pass"   # or "block"
//   keywords = "exact"    # or "folded"
//   ocr = false           # or true: images and image-only PDF pages recognised
//   ocr_pages = 20        # images and pages one file may have recognised
//   ocr_seconds = 60      # seconds of recognition one file may take
//
//   [workers]
//   count = 0             # extraction workers; 0: one per core
//   deadline = 60         # seconds one file may take
//   memory = 1024         # MiB of address space of each worker
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "doctotext/keywords/KeywordMatcher.hpp"

namespace dlp {

inline constexpr const char* kSettingsFile = "/etc/dlp-transcontrol/dlp-transcontrol.conf";
// A settings file is a few lines; anything this large is not one.
inline constexpr size_t kMaxSettingsFile = 1 << 20;

// What a file the keyword check could not read whole counts as.
enum class UnreadableFiles {
    Pass,   // clean
    Block,  // as if a keyword were found
};

inline constexpr int64_t kMaxWorkers = 256;
inline constexpr int64_t kMaxOcrPages = 10000;
inline constexpr int64_t kMaxDeadlineSeconds = 3600;
inline constexpr int64_t kMinWorkerMemoryMiB = 256;
inline constexpr int64_t kMaxWorkerMemoryMiB = int64_t{1} << 20;

struct Settings {
    UnreadableFiles unreadable = UnreadableFiles::Pass;
    doctotext::KeywordMatch keywords = doctotext::KeywordMatch::Exact;
    bool ocr = false;
    int64_t ocrPages = 20;
    int64_t ocrSeconds = 60;
    int64_t workers = 0;  // extraction workers; 0: one per core
    int64_t deadlineSeconds = 60;
    int64_t workerMemoryMiB = 1024;

    bool operator==(const Settings&) const = default;
};

// The settings a TOML text holds. Errors read "LINE:COLUMN: TABLE.KEY: what is wrong"
// (a syntax error: "LINE:COLUMN: what the parser saw").
Result<Settings> ParseSettings(std::string_view toml);

// The settings file at path, parsed; the defaults when there is no file. *found (when
// given) tells whether there was one. Errors start with the path ("PATH:LINE:COLUMN: ...",
// or "open PATH: reason").
Result<Settings> ReadSettingsFile(const std::string& path = kSettingsFile, bool* found = nullptr);

// One setting as it is written: its table, its key, and the word of its value (a
// number's decimal digits).
struct SettingValue {
    enum class Kind { Word, Number, Boolean };
    std::string_view table, key;
    std::string_view word;
    Kind kind = Kind::Word;
};

// Each setting in file order.
void ForEachSetting(const Settings& s, const std::function<void(const SettingValue&)>& visit);

// Sets one setting from the word of its value; the error names what is unknown or out
// of range ("TABLE.KEY: unknown value "WORD" (pass or block)", "unknown key TABLE.KEY",
// "TABLE.KEY: 0 is out of range (1 to 3600)").
Status SetSetting(Settings& s, std::string_view table, std::string_view key, std::string_view word);

// One line for the log: "check.unreadable=pass check.keywords=exact".
std::string SettingsLine(const Settings& s);
// The settings as TOML, a line per table header and setting: "[check]\nunreadable = "pass"\n...".
std::string SettingsToml(const Settings& s);

}  // namespace dlp
