#include "Interface/Repositories/FileConfig.hpp"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "Interface/BusContract.hpp"
#include "Interface/Components/Tools.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "common/ConsoleLine.hpp"
#include "common/FileIO.hpp"
#include "common/JsonWriter.hpp"

namespace dlp {
namespace {

std::string encode(const KeywordStrategy& r, std::string indent) {
    JsonWriter w(std::move(indent));
    w.BeginObject()
        .Key(field::kKeywordsId)
        .String(r.KeywordsId)
        .Key(field::kKeywordsName)
        .String(r.KeywordsName);
    w.Key(field::kKeywords);
    if (r.Keywords) {
        w.BeginArray();
        for (const auto& k : *r.Keywords) w.String(k);
        w.EndArray();
    } else {
        w.Null();
    }
    return w.EndObject().Take();
}

std::string encode(const WatermarkStrategyParameter& r, std::string indent) {
    JsonWriter w(std::move(indent));
    w.BeginObject().Key(field::kWatermarkId).String(r.WatermarkId);
    w.Key(field::kWatermarkText).String(r.WatermarkText);
    return w.EndObject().Take();
}

// Both sides are folded, so "keywordsid" matches "KeywordsId". The casts keep bytes above 127 from
// reaching tolower as negative values, which is undefined.
bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

const char* typeName(simdjson::dom::element_type t) {
    using T = simdjson::dom::element_type;
    switch (t) {
        case T::ARRAY:
            return "array";
        case T::OBJECT:
            return "object";
        case T::STRING:
            return "string";
        case T::BOOL:
            return "bool";
        case T::NULL_VALUE:
            return "null";
        default:
            return "number";
    }
}

// A number given for KeywordsId reads "json: cannot unmarshal number into field KeywordsId of type
// string".
Error typeError(simdjson::dom::element v, std::string_view field, std::string_view want) {
    return Error("json: cannot unmarshal " + std::string(typeName(v.type())) + " into field " +
                 std::string(field) + " of type " + std::string(want));
}

// null leaves a field as it is, as for a missing key.
Status readString(simdjson::dom::element v, std::string_view field, std::string& out) {
    if (v.is_null()) return {};
    if (!v.is_string()) return Fail(typeError(v, field, "string"));
    std::string_view text;
    if (v.get_string().get(text)) return Fail(typeError(v, field, "string"));
    out = std::string(text);
    return {};
}

Status readStrings(simdjson::dom::element v, std::string_view field,
                   std::optional<std::vector<std::string>>& out) {
    if (v.is_null()) return {};
    if (!v.is_array()) return Fail(typeError(v, field, "[]string"));
    simdjson::dom::array array;
    if (v.get_array().get(array)) return Fail(typeError(v, field, "[]string"));
    // Items are gathered aside so that a bad element leaves out untouched.
    std::vector<std::string> items;
    for (simdjson::dom::element item : array) {
        if (item.is_null()) {
            // A null element becomes an empty string and keeps its place: ["a",null,"b"] gives
            // three items.
            items.emplace_back();
            continue;
        }
        if (!item.is_string()) return Fail(typeError(item, field, "string"));
        std::string_view text;
        if (item.get_string().get(text)) return Fail(typeError(item, field, "string"));
        items.emplace_back(text);
    }
    out = std::move(items);
    return {};
}

// Parses text and hands each member of the object to assign(key, value).
template <class Assign>
Status decodeObject(std::string_view text, Assign assign) {
    // Keys and strings reached through assign are views into memory owned by parser, so assign
    // must copy what it keeps.
    simdjson::dom::parser parser;
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (auto err = parser.parse(padded).get(root))
        return Fail(std::string("json: ") + simdjson::error_message(err));
    if (root.is_null()) return {};
    simdjson::dom::object object;
    if (root.get_object().get(object))
        return Fail(Error("json: cannot unmarshal " + std::string(typeName(root.type())) +
                          " into an object"));
    // Members are assigned in document order, so a repeated key overwrites the earlier value
    // unless it is null: {"KeywordsId":"a","keywordsid":null} leaves "a". The first error stops
    // the walk, with earlier members already stored in the record.
    for (simdjson::dom::key_value_pair member : object)
        if (auto s = assign(member.key, member.value); !s) return s;
    return {};
}

// The returned reference stays valid after guard is released, since map nodes do not move and no
// entry is removed. guard covers just the lookup, so writers of different paths do not wait for
// each other's disk work. The key is the path text, so writers of one file must spell its path
// alike.
std::mutex& lockFor(const std::string& path) {
    static std::mutex guard;
    static std::map<std::string, std::mutex> locks;
    std::lock_guard lk(guard);
    return locks[path];
}

// The directory is "." for "data.json", "/" for "/data.json" and "/opt/print-control" for
// "/opt/print-control/data.json".
Status syncDirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) return Fail(Error::FromErrno(errno, "fsync", dir));
    return {};
}

Status writeFile(const std::string& text, const std::string& path) {
    std::lock_guard lk(lockFor(path));
    // The new text goes to a file beside the old one and is renamed over it once it is
    // complete, so a failed write never destroys the stored record.
    std::string tmp = path + ".tmp-" + GetRandomString(8);
    // O_EXCL refuses a name already in use, so no other file is overwritten. The temporary file
    // sits in the target's directory because rename cannot cross file systems.
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) {
        Error e = Error::FromErrno(errno, "open", path);
        WriteStdoutLine("打开文件失败::");
        LogDebug("打开文件失败:" + e.message);
        return Fail(std::move(e));
    }
    auto w = WriteOnce(fd.get(), text, path);
    // Each step runs only while w still holds success. The data is synced before the rename, so
    // that a crash cannot leave the target name on text that had not reached the disk.
    if (w && ::fsync(fd.get()) != 0) w = Fail(Error::FromErrno(errno, "write", path));
    if (w && ::rename(tmp.c_str(), path.c_str()) != 0)
        w = Fail(Error::FromErrno(errno, "rename", path));
    // The rename itself is durable only once the directory is synced.
    if (w) w = syncDirectoryOf(path);
    // A failed directory sync comes after the rename: the new record is then in place although an
    // error is returned, and unlink finds no temporary file.
    if (!w) {
        ::unlink(tmp.c_str());
        WriteStdoutLine("写入文件失败:");
        LogDebug("写入文件失败:" + w.error().message);
    }
    return w;
}

template <class Record>
Status readFile(const std::string& path, Record& r) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        Error e = Error::FromErrno(errno, "open", path);
        LogDebug("打开文件失败:" + e.message);
        return Fail(std::move(e));
    }
    auto text = ReadAll(fd.get(), path);
    if (!text) {
        LogDebug("读取文件失败:" + text.error().message);
        return Fail(text.error());
    }
    if (auto d = DecodeRecord(*text, r); !d) {
        LogDebug("JSON 解码失败:" + d.error().message);
        return d;
    }
    return {};
}

}  // namespace

std::string EncodeIndented(const KeywordStrategy& r) {
    return encode(r, "  ");
}
std::string EncodeIndented(const WatermarkStrategyParameter& r) {
    return encode(r, "  ");
}
std::string EncodeCompact(const KeywordStrategy& r) {
    return encode(r, "");
}
std::string EncodeCompact(const WatermarkStrategyParameter& r) {
    return encode(r, "");
}

Status DecodeRecord(std::string_view text, KeywordStrategy& r) {
    return decodeObject(text, [&](std::string_view key, simdjson::dom::element v) -> Status {
        if (sameKey(key, field::kKeywordsId))
            return readString(v, field::kKeywordsId, r.KeywordsId);
        if (sameKey(key, field::kKeywordsName))
            return readString(v, field::kKeywordsName, r.KeywordsName);
        if (sameKey(key, field::kKeywords)) return readStrings(v, field::kKeywords, r.Keywords);
        return {};
    });
}
Status DecodeRecord(std::string_view text, WatermarkStrategyParameter& r) {
    return decodeObject(text, [&](std::string_view key, simdjson::dom::element v) -> Status {
        if (sameKey(key, field::kWatermarkId))
            return readString(v, field::kWatermarkId, r.WatermarkId);
        if (sameKey(key, field::kWatermarkText))
            return readString(v, field::kWatermarkText, r.WatermarkText);
        return {};
    });
}

Status WriteToJSONFile(const KeywordStrategy& r, const std::string& path) {
    return writeFile(EncodeIndented(r), path);
}
Status WriteToJSONFile(const WatermarkStrategyParameter& r, const std::string& path) {
    return writeFile(EncodeIndented(r), path);
}
// On a decoding error r may already hold some of the file's members.
Status ReadFromJSONFile(const std::string& path, KeywordStrategy& r) {
    return readFile(path, r);
}
Status ReadFromJSONFile(const std::string& path, WatermarkStrategyParameter& r) {
    return readFile(path, r);
}

}  // namespace dlp
