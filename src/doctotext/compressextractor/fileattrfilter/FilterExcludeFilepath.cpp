/*
 * Matches a member's path against the rule's prefix list and then its suffix list, both separated
 * by semicolons, and stops at the first hit. SplitAll, which cuts the lists up, also serves the
 * size filter.
 */
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext::compress {

namespace {
constexpr std::string_view kExcludedByPath =
    "触发文件路径例外规则，将对其进行放行处理，不做内容检测！";
}

// Splitting "a;b" at ";" gives "a" and "b". The separator must not be empty: find would return 0
// each time and the loop would not end.
std::vector<std::string> SplitAll(std::string_view s, std::string_view sep) {
    std::vector<std::string> parts;
    for (;;) {
        const size_t at = s.find(sep);
        if (at == std::string_view::npos) break;
        parts.emplace_back(s.substr(0, at));
        s.remove_prefix(at + sep.size());
    }
    parts.emplace_back(s);
    return parts;
}

bool FilterExcludeFilepath(std::string_view path, const FilepathFilterRule& rule) {
    DebugPrint("过滤例外文件路径...");
    for (const std::string& prefix : SplitAll(rule.Body.StartsWithList, ";")) {
        if (path.starts_with(prefix)) {
            DebugPrint("文件路径前缀:", prefix, kExcludedByPath);
            return true;
        }
    }
    for (const std::string& suffix : SplitAll(rule.Body.EndsWithList, ";")) {
        if (path.ends_with(suffix)) {
            DebugPrint("文件路径后缀:", suffix, kExcludedByPath);
            return true;
        }
    }
    return false;
}

}  // namespace dlp::doctotext::compress
