/*
 * Turns the JSON of a strategy file into a list of keywords. ReadBurnKeywords loads the bytes and
 * hands them to ParseBurnKeywords, which keeps "no list" apart from an empty list; only the file
 * reader merges the two. Failures travel back as message text, with no partial list.
 */
#include "doctotext/keywords/BurnKeywords.hpp"

#include <simdjson.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include "doctotext/docextractor/FileReading.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kKeywordsKey = "keywords";

// Only a is folded, so lowerB must already be lower case; "KeyWords" equals "keywords", but not
// the other way round.
bool EqualsNoCase(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != lowerB[i]) return false;
    return true;
}

std::unexpected<Error> Decoding(std::string_view reason) {
    return Fail("解析JSON失败: " + std::string(reason));
}

}  // namespace

Result<std::optional<std::vector<std::string>>> ParseBurnKeywords(std::string_view json) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    try {
        simdjson::padded_string padded(json);
        if (auto err = parser.parse(padded).get(root); err)
            return Decoding(simdjson::error_message(err));
    } catch (const std::exception& e) {
        return Decoding(e.what());
    }
    if (root.is_null()) return std::optional<std::vector<std::string>>();
    simdjson::dom::object object;
    if (root.get(object) != simdjson::SUCCESS) return Decoding("the strategy is not a JSON object");
    // A later null also replaces an earlier array: {"Keywords":["a"],"KEYWORDS":null} gives no
    // list.
    std::optional<simdjson::dom::element> list;
    for (auto field : object)
        if (EqualsNoCase(field.key, kKeywordsKey)) list = field.value;  // the last one wins
    if (!list || list->is_null()) return std::optional<std::vector<std::string>>();
    simdjson::dom::array array;
    if (list->get(array) != simdjson::SUCCESS) return Decoding("\"Keywords\" is not an array");
    std::vector<std::string> keywords;
    // One wrong element fails the whole list: ["a", 1] is an error, not ["a"]. Order and empty
    // strings are kept, since KeywordMatcher ranks by position and stops at the first empty
    // keyword.
    for (auto element : array) {
        std::string_view s;
        if (element.get(s) != simdjson::SUCCESS)
            return Decoding("an element of \"Keywords\" is not a string");
        // Copied, because s points into memory the local parser owns.
        keywords.emplace_back(s);
    }
    return std::optional<std::vector<std::string>>(std::move(keywords));
}

Result<std::vector<std::string>> ReadBurnKeywords(std::string_view path) {
    struct stat st {};
    // Other stat failures fall through to the read below.
    if (::stat(std::string(path).c_str(), &st) != 0 && errno == ENOENT) return Fail("文件不存在");
    WholeFile file = ReadWholeFile(path);
    if (file.openError || file.readError)
        return Fail("读取错误: " + (file.openError ? file.openError : file.readError)->message);
    if (file.bytes.empty()) return Fail("文件内容为空");
    auto parsed = ParseBurnKeywords(file.bytes);
    if (!parsed) return Fail(parsed.error());
    return parsed->value_or(std::vector<std::string>());
}

}  // namespace dlp::doctotext
