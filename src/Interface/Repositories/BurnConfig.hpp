#pragma once
// The burn strategy file as the sensitive check reads it: only its "Keywords" list,
// object keys matched without regard to case (the last matching key wins), a missing
// or null list read as "no list", any other shape a decoding error. (The BurnStrategy
// methods write and read back the whole record through FileConfig.)
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.hpp"
#include "doctotext/keywords/KeywordMatcher.hpp"

namespace dlp {

inline constexpr const char* kBurnStrategyFile = "/opt/burn-control/data.json";

// No value: the text has no "Keywords" or it is null. Errors: "解析JSON失败: " + the
// decoding error.
Result<std::optional<std::vector<std::string>>> ParseBurnKeywords(std::string_view json);

class BurnConfig {
  public:
    explicit BurnConfig(std::string path = kBurnStrategyFile) : path_(std::move(path)) {}

    // The file's list; errors "文件不存在", "读取错误: " + reason, "文件内容为空",
    // "解析JSON失败: " + reason. A missing or null list reads as an empty one here.
    Result<std::vector<std::string>> Keywords() const;

    // The matcher of the file's list, kept between calls: when the file's identity, size
    // or times change (a BurnStrategy call replaces it), the next call reads it again. A
    // file that cannot be read, or holds no list, leaves an unfilled matcher unfilled
    // (null) and a filled one as it was. A matcher is made again, from the list it
    // holds, when it is asked for with another way of matching.
    std::shared_ptr<const doctotext::KeywordMatcher> Matcher(
        doctotext::KeywordMatch match = doctotext::KeywordMatch::Exact);

    // The burn strategy of the service, shared by all its checks.
    static BurnConfig& Service();

  private:
    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        int64_t mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Identity&) const = default;
    };

    std::string path_;
    std::mutex mu_;
    Identity identity_;
    std::shared_ptr<const doctotext::KeywordMatcher> matcher_;
};

}  // namespace dlp
