/*
 * Turns a settings record into one JSON object and back, and replaces the record file whole.
 * Writing takes the settings from ForEachSetting as nested objects, one per table, followed by
 * four members about the file and the last load. Reading hands each nested value to SetSetting as
 * a word, so a record passes the same checks as the settings file.
 */
#include "Interface/Repositories/SettingsRecord.hpp"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/FileIO.hpp"
#include "common/JsonWriter.hpp"

namespace dlp {
namespace {

// A record is a few hundred bytes; the cap only bounds what a stray file can cost.
constexpr size_t kMaxRecord = 64 << 10;

// "/run/x/a.json" gives "/run/x", "/a.json" gives "/" and "a.json" gives ".", so mkdir gets a
// usable name in each case.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

Error malformed(const std::string& path, std::string_view what) {
    return Error(path + ": not a settings record: " + std::string(what));
}

}  // namespace

std::string SettingsRecordJson(const SettingsRecord& r) {
    JsonWriter out;
    out.BeginObject();
    std::string_view table;
    ForEachSetting(r.settings, [&](const SettingValue& v) {
        if (v.table != table) {
            // A change of table closes the object before it; the first table has none to close,
            // and the last one is closed after the loop.
            if (!table.empty()) out.EndObject();
            out.Key(v.table).BeginObject();
            table = v.table;
        }
        out.Key(v.key);
        switch (v.kind) {
            case SettingValue::Kind::Number:
                // The word is a view without a promised ending zero, so it is copied for strtoll.
                // Its digits come from std::to_string and cannot fail to parse.
                out.Int(std::strtoll(std::string(v.word).c_str(), nullptr, 10));
                break;
            case SettingValue::Kind::Boolean:
                out.Bool(v.word == "true");
                break;
            case SettingValue::Kind::Word:
                out.String(v.word);
                break;
        }
    });
    if (!table.empty()) out.EndObject();
    out.Key("file").String(r.file).Key("fileFound").Bool(r.fileFound);
    out.Key("reloadFailed").Bool(r.reloadFailed).Key("reloadError").String(r.reloadError);
    out.EndObject();
    return out.Take();
}

Result<SettingsRecord> ReadSettingsRecord(const std::string& path) {
    bool truncated = false;
    auto text = ReadRegularFile(path, kMaxRecord, &truncated);
    if (!text) return Fail(text.error());
    if (truncated) return Fail(malformed(path, "too large"));

    simdjson::dom::parser parser;
    // simdjson reads a little past the end of its input, so the text is copied into a buffer with
    // the padding it needs.
    simdjson::padded_string padded(*text);
    simdjson::dom::object root;
    if (auto err = parser.parse(padded).get_object().get(root))
        return Fail(malformed(path, simdjson::error_message(err)));
    SettingsRecord r;
    bool haveFile = false, haveFound = false, haveFailed = false, haveError = false;
    for (simdjson::dom::key_value_pair member : root) {
        const std::string_view key = member.key;
        std::string_view s;
        bool b = false;
        // get returns an error code, so "!" means the type fits. A known name with a wrong type
        // falls through: "file":3 ends as "unexpected member file".
        if (key == "file" && !member.value.get_string().get(s)) {
            r.file = s;
            haveFile = true;
        } else if (key == "reloadError" && !member.value.get_string().get(s)) {
            r.reloadError = s;
            haveError = true;
        } else if (key == "fileFound" && !member.value.get_bool().get(b)) {
            r.fileFound = b;
            haveFound = true;
        } else if (key == "reloadFailed" && !member.value.get_bool().get(b)) {
            r.reloadFailed = b;
            haveFailed = true;
        } else if (simdjson::dom::object table; !member.value.get_object().get(table)) {
            // A table of settings: each member a setting and the word of its value (a
            // number as itself).
            for (simdjson::dom::key_value_pair setting : table) {
                std::string_view word;
                // Declared outside the if because word points into it until SetSetting has run.
                std::string digits;
                if (int64_t n = 0; !setting.value.get_int64().get(n)) {
                    digits = std::to_string(n);
                    word = digits;
                } else if (bool b = false; !setting.value.get_bool().get(b)) {
                    word = b ? "true" : "false";
                } else if (setting.value.get_string().get(word)) {
                    return Fail(malformed(path, std::string(key) + "." + std::string(setting.key) +
                                                    " is no string, number or boolean"));
                }
                if (auto set = SetSetting(r.settings, key, setting.key, word); !set)
                    return Fail(malformed(path, set.error().message));
            }
        } else {
            return Fail(malformed(path, "unexpected member " + std::string(key)));
        }
    }
    // A repeated member overwrites the earlier one; an absent one is an error, so its default is
    // not mistaken for a recorded state.
    if (!haveFile || !haveFound || !haveFailed || !haveError)
        return Fail(malformed(path, "a member is missing"));
    return r;
}

Status WriteSettingsRecord(const SettingsRecord& record, const std::string& path) {
    const std::string dir = folderOf(path);
    // Makes the last folder alone; its parent must exist. A folder already there keeps its mode.
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        return Fail(Error::FromErrno(errno, "mkdir", dir));
    // Placed beside the target, because rename replaces a file in one step within one file system.
    // mkostemp writes the real name over the X's, so later uses of tmp mean the file made.
    std::string tmp = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!fd) return Fail(Error::FromErrno(errno, "create", tmp));
    // mkostemp makes the file 0600; readers are every user running dlpctl.
    Status w =
        ::fchmod(fd.get(), 0644) == 0 ? Status{} : Fail(Error::FromErrno(errno, "chmod", tmp));
    // Each step runs if those before it succeeded, so w keeps the first error. The old record
    // stays until the rename.
    if (w) w = WriteOnce(fd.get(), SettingsRecordJson(record) + "\n", tmp);
    if (w && ::rename(tmp.c_str(), path.c_str()) != 0)
        w = Fail(Error::FromErrno(errno, "rename", path));
    if (!w) ::unlink(tmp.c_str());
    return w;
}

}  // namespace dlp
