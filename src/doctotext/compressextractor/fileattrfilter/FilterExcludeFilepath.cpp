#include "common/TextFields.hpp"
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext::compress {

namespace {
constexpr std::string_view kExcludedByPath =
    "触发文件路径例外规则，将对其进行放行处理，不做内容检测！";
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
