#include "Interface/Repositories/BurnConfig.hpp"

#include <simdjson.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include "common/FileIO.hpp"
#include "common/UniqueFd.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp {
namespace {

using KeywordList = std::optional<std::vector<std::string>>;

constexpr std::string_view kKeywordsKey = "keywords";
constexpr const char* kMissingText = "文件不存在";
constexpr const char* kReadErrorText = "读取错误: ";
constexpr const char* kEmptyText = "文件内容为空";
constexpr const char* kDecodeErrorText = "解析JSON失败: ";

// lowerB must already be lower case, since only a is folded: "KeyWords" matches "keywords", but a
// capital in lowerB could never match. The cast keeps bytes above 127 from reaching tolower as
// negative values, which is undefined.
bool equalsNoCase(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != lowerB[i]) return false;
    return true;
}

std::unexpected<Error> decoding(std::string_view reason) {
    return Fail(kDecodeErrorText + std::string(reason));
}

// The strategy file, opened once so that what is known of it and what is read from
// it describe the same version.
struct OpenStrategy {
    UniqueFd fd;
    struct stat st {};
};

Result<OpenStrategy> openStrategy(const std::string& path) {
    auto fd = OpenRegularFile(path);  // no FIFO or device can stall the check
    if (!fd) {
        if (fd.error().code == ENOENT) return Fail(kMissingText);
        return Fail(kReadErrorText + fd.error().message);
    }
    OpenStrategy f{std::move(*fd)};
    if (::fstat(f.fd.get(), &f.st) != 0)
        return Fail(kReadErrorText + Error::FromErrno(errno, "stat", path).message);
    return f;
}

// The one reading of the file: its text, then its list.
Result<KeywordList> readList(const OpenStrategy& f, const std::string& path) {
    bool truncated = false;
    auto text = ReadAll(f.fd.get(), path, doctotext::kMaxWholeFileRead, &truncated);
    // Reaching the size limit is only reported; the text that was read still goes on to the checks
    // below.
    if (truncated)
        doctotext::DebugPrint(doctotext::kWholeFileLimitMessage, doctotext::kMaxWholeFileRead);
    if (!text) return Fail(kReadErrorText + text.error().message);
    if (text->empty()) return Fail(kEmptyText);
    return ParseBurnKeywords(*text);
}

}  // namespace

Result<KeywordList> ParseBurnKeywords(std::string_view json) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    try {
        // The parser needs readable padding past the end of its input, hence the copy.
        simdjson::padded_string padded(json);
        if (auto err = parser.parse(padded).get(root); err)
            return decoding(simdjson::error_message(err));
    } catch (const std::exception& e) {
        return decoding(e.what());
    }
    if (root.is_null()) return KeywordList();
    simdjson::dom::object object;
    if (root.get(object) != simdjson::SUCCESS) return decoding("the strategy is not a JSON object");
    // Holds the last match even if it is null: {"Keywords":["a"],"KEYWORDS":null} ends as no list,
    // not as ["a"].
    std::optional<simdjson::dom::element> list;
    for (auto field : object)
        if (equalsNoCase(field.key, kKeywordsKey)) list = field.value;  // the last one wins
    if (!list || list->is_null()) return KeywordList();
    simdjson::dom::array array;
    if (list->get(array) != simdjson::SUCCESS) return decoding("\"Keywords\" is not an array");
    std::vector<std::string> keywords;
    for (auto element : array) {
        std::string_view s;
        if (element.get(s) != simdjson::SUCCESS)
            return decoding("an element of \"Keywords\" is not a string");
        // The view points into memory owned by parser, so the text is copied before parser goes
        // away.
        keywords.emplace_back(s);
    }
    return KeywordList(std::move(keywords));
}

Result<std::vector<std::string>> BurnConfig::Keywords() const {
    auto f = openStrategy(path_);
    if (!f) return Fail(f.error());
    auto list = readList(*f, path_);
    if (!list) return Fail(list.error());
    return list->value_or(std::vector<std::string>());
}

std::shared_ptr<const doctotext::KeywordMatcher> BurnConfig::Matcher(
    doctotext::KeywordMatch match) {
    std::lock_guard lk(mu_);
    if (matcher_ && matcher_->Match() != match)
        matcher_ = std::make_shared<const doctotext::KeywordMatcher>(matcher_->Keywords(), match);
    auto f = openStrategy(path_);
    if (!f) return matcher_;
    const struct stat& st = f->st;
    const Identity id{st.st_dev, st.st_ino, st.st_size,
                      int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
                      int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
    if (matcher_ && id == identity_) return matcher_;

    auto list = readList(*f, path_);
    if (!list || !*list) return matcher_;
    matcher_ = std::make_shared<const doctotext::KeywordMatcher>(std::move(**list), match);
    identity_ = id;
    return matcher_;
}

BurnConfig& BurnConfig::Service() {
    static BurnConfig config;
    return config;
}

}  // namespace dlp
