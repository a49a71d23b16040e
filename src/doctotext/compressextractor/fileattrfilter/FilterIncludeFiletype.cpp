#include "common/TextFields.hpp"
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"

namespace dlp::doctotext::compress {
namespace {

bool RowNames(const FiletypeObject& row, std::string_view mimeType) {
    // Outside text types a whole-string match is needed: "text/plain; charset=gbk" fits the ".txt"
    // row, but "application/json; charset=utf-8" does not fit the ".json" one.
    if (mimeType == row.Mimetype) return true;
    // A text type names its text in any character set.
    if (row.Mimetype.starts_with("text/") && mimeType.starts_with(row.Mimetype) &&
        mimeType.substr(row.Mimetype.size()).starts_with("; charset="))
        return true;
    if (row.MimetypeAliases.empty()) return false;
    for (const std::string& alias : SplitAll(row.MimetypeAliases, ", "))
        if (mimeType == alias) return true;
    return false;
}

void Report(std::string_view mimeType, std::string_view extension, std::string_view text) {
    DebugPrint("文件类型:", mimeType, "后缀:", extension, text);
}

}  // namespace

bool FilterIncludeFiletype(std::string_view mimeType, std::string_view extension,
                           const FiletypeFilterRule& rule) {
    DebugPrint("过滤检测文件类型...");
    constexpr std::string_view kInspected = "触发了文件类型检测规则，将对其进行内容检测！";
    // A compound document of no narrower kind is always inspected.
    if (mimeType == mime::kOleStorage) {
        Report(mimeType, extension, kInspected);
        return true;
    }
    if (rule.Summary.Exception) {
        Report(mimeType, extension, "未配置文件类型检测规则，将对所有类型进行内容检测！");
        return true;
    }
    for (const FiletypeObject& row : rule.Body) {
        // With no extension the type alone decides. Otherwise the comparison is exact, so "txt" or
        // ".TXT" misses the ".txt" row. A type mismatch does not end the search, as ".png" has two
        // rows.
        if (!extension.empty() && row.Extension != extension) continue;
        if (RowNames(row, mimeType)) {
            Report(mimeType, extension, kInspected);
            return true;
        }
    }
    Report(mimeType, extension,
           "已配置文件类型检测规则，但未被触发，将对其进行放行处理，不做内容检测！");
    return false;
}

}  // namespace dlp::doctotext::compress
