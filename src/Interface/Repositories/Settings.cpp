/*
 * Reads, checks and writes settings through one list of rows, kFields, where each row ties a table
 * and key to a pair of functions on the Settings struct. Text from the file goes through the TOML
 * parser and then row by row into a fresh struct. Single words from other callers enter by
 * SetSetting, which applies the same ranges and word lists. The way out is ForEachSetting, on
 * which both the log line and the TOML text are built, so a new row shows up in reading and
 * writing alike.
 */
#include "Interface/Repositories/Settings.hpp"

#include <cerrno>
#include <charconv>
#include <span>

#include "Interface/Logger/Logger.hpp"
#include "common/FileIO.hpp"

// toml++ as a header-only library built without exceptions: parse errors come back as
// values, and no exception of the parser can leave this file.
#define TOML_HEADER_ONLY 1
// Must be set before the include: with exceptions on, toml::parse returns a plain table and throws
// on bad input, and the parsed.error() calls below would not compile.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace dlp {
namespace {

using doctotext::KeywordMatch;

// The words of each setting, in the order of its enum.
constexpr std::string_view kUnreadableWords[] = {"pass", "block"};
constexpr std::string_view kKeywordWords[] = {"exact", "folded"};
// A boolean's words, as TOML writes its values.
constexpr std::string_view kBooleanWords[] = {"false", "true"};
// The enum's number is used as an index into its word list, so the two orders have to agree. Block
// is 1 and kUnreadableWords[1] is "block"; reordering the enum stops the build here instead of
// swapping meanings.
static_assert(static_cast<int>(UnreadableFiles::Pass) == 0 &&
              static_cast<int>(UnreadableFiles::Block) == 1);
static_assert(static_cast<int>(KeywordMatch::Exact) == 0 &&
              static_cast<int>(KeywordMatch::Folded) == 1);

// One setting: where it lives in the file, the words it takes (or, for a number, the
// range it takes), and its field.
struct Field {
    std::string_view table, key;
    std::span<const std::string_view> words;
    // Every value travels as int64_t: a number as itself, a word or boolean as its index in words.
    // The lambdas capture nothing, which lets them convert to these plain function pointers.
    int64_t (*get)(const Settings&);
    void (*set)(Settings&, int64_t);
    // Both ends are allowed values.
    int64_t min = 0, max = 0;  // a number: words is empty

    bool Numeric() const { return words.empty(); }
    // Compares the address of the list, not its text. A row with its own array of "false" and
    // "true" would count as a word and be written in quotes.
    bool Boolean() const { return words.data() == kBooleanWords; }
    SettingValue::Kind Kind() const {
        return Numeric()   ? SettingValue::Kind::Number
               : Boolean() ? SettingValue::Kind::Boolean
                           : SettingValue::Kind::Word;
    }
};

// Rows of one table must stay next to each other. The writers open a table whenever the name
// changes, so a scattered row would produce a second [check] header, which TOML refuses as a
// duplicate. Row order is also output order.
const Field kFields[] = {
    {"check", "unreadable", kUnreadableWords,
     [](const Settings& s) { return int64_t{static_cast<int>(s.unreadable)}; },
     [](Settings& s, int64_t v) { s.unreadable = static_cast<UnreadableFiles>(v); }},
    {"check", "keywords", kKeywordWords,
     [](const Settings& s) { return int64_t{static_cast<int>(s.keywords)}; },
     [](Settings& s, int64_t v) { s.keywords = static_cast<KeywordMatch>(v); }},
    {"check", "ocr", kBooleanWords, [](const Settings& s) { return int64_t{s.ocr}; },
     [](Settings& s, int64_t v) { s.ocr = v != 0; }},
    {"check",
     "ocr_pages",
     {},
     [](const Settings& s) { return s.ocrPages; },
     [](Settings& s, int64_t v) { s.ocrPages = v; },
     1,
     kMaxOcrPages},
    {"check",
     "ocr_seconds",
     {},
     [](const Settings& s) { return s.ocrSeconds; },
     [](Settings& s, int64_t v) { s.ocrSeconds = v; },
     1,
     kMaxDeadlineSeconds},
    {"workers",
     "count",
     {},
     [](const Settings& s) { return s.workers; },
     [](Settings& s, int64_t v) { s.workers = v; },
     0,
     kMaxWorkers},
    {"workers",
     "deadline",
     {},
     [](const Settings& s) { return s.deadlineSeconds; },
     [](Settings& s, int64_t v) { s.deadlineSeconds = v; },
     1,
     kMaxDeadlineSeconds},
    {"workers",
     "memory",
     {},
     [](const Settings& s) { return s.workerMemoryMiB; },
     [](Settings& s, int64_t v) { s.workerMemoryMiB = v; },
     kMinWorkerMemoryMiB,
     kMaxWorkerMemoryMiB},
};

std::string range(const Field& f) {
    return std::to_string(f.min) + " to " + std::to_string(f.max);
}

// A number's setting from its value.
Status setNumber(Settings& s, const Field& f, int64_t v) {
    // On failure the struct is left untouched. For workers.deadline a 0 gives "workers.deadline: 0
    // is out of range (1 to 3600)", while 1 and 3600 pass.
    if (v < f.min || v > f.max)
        return Fail(std::string(f.table) + "." + std::string(f.key) + ": " + std::to_string(v) +
                    " is out of range (" + range(f) + ")");
    f.set(s, v);
    return {};
}

// A table exists by having a row in kFields; there is no separate list of table names to keep up
// to date.
bool isTable(std::string_view table) {
    for (const Field& f : kFields)
        if (f.table == table) return true;
    return false;
}

// The pointer refers to the static list, so it stays valid; null means no such setting.
const Field* findField(std::string_view table, std::string_view key) {
    for (const Field& f : kFields)
        if (f.table == table && f.key == key) return &f;
    return nullptr;
}

// "pass or block", "a, b or c".
std::string alternatives(std::span<const std::string_view> words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        // With three words, i = 1 puts ", " before the second and i = 2, the last, puts " or "
        // before the third. With two words the last rule applies at once: "pass or block".
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

std::string at(const toml::source_region& where) {
    return std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column);
}

// The kind of a value, with its article: "an integer".
std::string_view kindOf(toml::node_type t) {
    switch (t) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a float";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::date:
            return "a date";
        case toml::node_type::time:
            return "a time";
        case toml::node_type::date_time:
            return "a date-time";
        case toml::node_type::none:
            break;
    }
    return "a value";
}

// The settings of one table of the file.
Status readTable(Settings& s, std::string_view table, const toml::table& entries) {
    // Settings are stored as they are met, so an error can leave s half filled; the caller must
    // then drop it. toml++ walks a table in key order, so of two mistakes the one reported need
    // not come first in the file.
    for (auto&& [key, value] : entries) {
        const std::string name = std::string(table) + "." + std::string(key.str());
        const Field* field = findField(table, key.str());
        if (!field) return Fail(at(key.source()) + ": unknown key " + name);
        if (field->Numeric()) {
            // The type must match exactly: 20.0 or "20" gives null here and is refused, not
            // converted.
            const auto* number = value.as_integer();
            if (!number)
                return Fail(at(value.source()) + ": " + name + ": " +
                            std::string(kindOf(value.type())) + ", not an integer (" +
                            range(*field) + ")");
            if (auto set = setNumber(s, *field, number->get()); !set)
                return Fail(at(value.source()) + ": " + set.error().message);
            continue;
        }
        if (field->Boolean()) {
            const auto* flag = value.as_boolean();
            if (!flag)
                return Fail(at(value.source()) + ": " + name + ": " +
                            std::string(kindOf(value.type())) + ", not a boolean (true or false)");
            // 1 and 0 are the places of "true" and "false" in kBooleanWords, which is how
            // ForEachSetting turns the field back into a word.
            field->set(s, flag->get() ? 1 : 0);
            continue;
        }
        const auto* word = value.as_string();
        if (!word)
            return Fail(at(value.source()) + ": " + name + ": " +
                        std::string(kindOf(value.type())) + ", not a string (" +
                        alternatives(field->words) + ")");
        if (auto set = SetSetting(s, table, key.str(), word->get()); !set)
            return Fail(at(value.source()) + ": " + set.error().message);
    }
    return {};
}

}  // namespace

Status SetSetting(Settings& s, std::string_view table, std::string_view key,
                  std::string_view word) {
    const Field* field = findField(table, key);
    if (!field) return Fail("unknown key " + std::string(table) + "." + std::string(key));
    if (field->Numeric()) {
        int64_t v = 0;
        // from_chars accepts no leading space or plus sign and reports an empty word or an int64_t
        // overflow through ec. It stops quietly at the first other character, so "60s" yields 60
        // with end at the "s"; comparing end with the word's end refuses it.
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (ec != std::errc() || end != word.data() + word.size())
            return Fail(std::string(table) + "." + std::string(key) + ": \"" + CallerText(word) +
                        "\" is not a number (" + range(*field) + ")");
        return setNumber(s, *field, v);
    }
    for (size_t i = 0; i < field->words.size(); ++i) {
        // The match is exact, case included: "Block" is an unknown value. The index found becomes
        // the enum's number.
        if (field->words[i] == word) {
            field->set(s, static_cast<int>(i));
            return {};
        }
    }
    return Fail(std::string(table) + "." + std::string(key) + ": unknown value \"" +
                CallerText(word) + "\" (" + alternatives(field->words) + ")");
}

Result<Settings> ParseSettings(std::string_view text) {
    toml::parse_result parsed = toml::parse(text);
    if (!parsed)
        return Fail(at(parsed.error().source()) + ": " + std::string(parsed.error().description()));
    // Starts from the defaults, so a table or key the text leaves out keeps its default. The
    // struct is handed out after every table has been read without error.
    Settings s;
    for (auto&& [key, value] : parsed.table()) {
        const std::string_view name = key.str();
        if (!isTable(name)) {
            // A setting written above its table's header is a common slip: name the table.
            std::string hint;
            // With "ocr = true" above the headers, the name ocr is no table but matches a key, and
            // the message ends in "unknown key ocr (it belongs in [check])".
            for (const Field& f : kFields)
                if (f.key == name) hint = " (it belongs in [" + std::string(f.table) + "])";
            return Fail(at(key.source()) + ": unknown " + (value.is_table() ? "table " : "key ") +
                        std::string(name) + hint);
        }
        // Null when a known table name is used as a key, as in "check = 1", which is reported as
        // "an integer, not a table".
        const toml::table* entries = value.as_table();
        if (!entries)
            return Fail(at(value.source()) + ": " + std::string(name) + ": " +
                        std::string(kindOf(value.type())) + ", not a table");
        if (auto read = readTable(s, name, *entries); !read) return Fail(read.error());
    }
    return s;
}

Result<Settings> ReadSettingsFile(const std::string& path, bool* found) {
    if (found) *found = false;
    bool truncated = false;
    auto text = ReadRegularFile(path, kMaxSettingsFile, &truncated);
    if (!text) {
        // A file that does not exist is a normal case and gives the defaults. Other failures, such
        // as a denied read, are errors, so that a file that is there is not silently ignored.
        if (text.error().Is(ENOENT)) return Settings{};
        return Fail(text.error());
    }
    // Set before the size check and the parse, so the caller learns that a file was there even
    // when its content is refused.
    if (found) *found = true;
    // Text cut at the limit could still be valid TOML with its last settings lost, so it is
    // refused before parsing.
    if (truncated)
        return Fail(path + ": larger than " + std::to_string(kMaxSettingsFile) +
                    " bytes: not a settings file");
    auto settings = ParseSettings(*text);
    // No space after the colon: the parse error starts with its position, which makes "PATH:3:1:
    // ...".
    if (!settings) return Fail(path + ":" + settings.error().message);
    return settings;
}

void ForEachSetting(const Settings& s, const std::function<void(const SettingValue&)>& visit) {
    for (const Field& f : kFields) {
        const int64_t v = f.get(s);
        // For words and booleans v indexes the list, so the enum fields must hold one of their
        // named values. The string lives for this one visit; a visitor that keeps the word must
        // copy it.
        const std::string word = f.Numeric() ? std::to_string(v) : std::string(f.words[v]);
        visit({f.table, f.key, word, f.Kind()});
    }
}

std::string SettingsLine(const Settings& s) {
    std::string out;
    ForEachSetting(s, [&](const SettingValue& v) {
        if (!out.empty()) out += ' ';
        out.append(v.table).append(".").append(v.key).append("=").append(v.word);
    });
    return out;
}

std::string SettingsToml(const Settings& s) {
    std::string out;
    // Empty at first and no table has an empty name, so the first setting opens a header too.
    std::string_view current;
    ForEachSetting(s, [&](const SettingValue& v) {
        if (v.table != current) {
            if (!out.empty()) out += '\n';
            out.append("[").append(v.table).append("]\n");
            current = v.table;
        }
        // Numbers and booleans are written bare because readTable refuses them in quotes. Words
        // need no escaping, as they come from the fixed lists above, which hold plain letters.
        if (v.kind != SettingValue::Kind::Word)
            out.append(v.key).append(" = ").append(v.word).append("\n");
        else
            out.append(v.key).append(" = \"").append(v.word).append("\"\n");
    });
    return out;
}

}  // namespace dlp
