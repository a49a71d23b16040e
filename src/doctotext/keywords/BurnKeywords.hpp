#pragma once
// The "Keywords" list of a burn strategy file, read as the burn check reads it:
// object keys matched without regard to case (the last matching key wins), a
// missing or null list read as "no list", any other shape a decoding error.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.hpp"

namespace dlp::doctotext {

inline constexpr std::string_view kBurnStrategyFile = "/opt/burn-control/data.json";

// No value: the file has no "Keywords" or it is null. Errors: "解析JSON失败: " + the
// decoding error.
Result<std::optional<std::vector<std::string>>> ParseBurnKeywords(std::string_view json);

// The file's list; errors "文件不存在", "读取错误: " + reason, "文件内容为空",
// "解析JSON失败: " + reason. A missing or null list reads as an empty one here.
Result<std::vector<std::string>> ReadBurnKeywords(std::string_view path = kBurnStrategyFile);

}  // namespace dlp::doctotext
