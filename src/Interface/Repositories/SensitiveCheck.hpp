#pragma once
// The keyword check of a group of files before burning: every file's text is
// extracted and searched for the burn keywords; the first file that holds one
// decides the answer (1) and stops the rest, files not yet started are never
// extracted; no hit answers 0.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Interface/Components/CallerIdentity.hpp"
#include "common/CancelSignal.hpp"
#include "common/Error.hpp"

namespace dlp {

struct ProcessResult {
    std::string FilePath;
    std::string Content;  // the start of the extracted text (enough for the final log line)
    std::string SensitiveWord;
    std::string Where;  // the member that holds the keyword (empty: the file itself)
    // The file was not checked whole and the settings block such files: it answers
    // as a file that holds a keyword. Unread says why.
    bool Blocked = false;
    std::string Unread;

    bool Refused() const { return !SensitiveWord.empty() || Blocked; }
};

inline constexpr size_t kContentSummaryBytes = 60;

// Extracts and searches one file; cancelled turns true once the check has its answer.
using FileFunction =
    std::function<ProcessResult(const std::string& path, const CancelSignal& cancelled)>;

// Files of one check are handled by at most this many tasks at a time.
size_t MaxFileTasks();

// Runs fn over the files on at most maxTasks tasks and returns the first result that
// holds a keyword as soon as it is known; files not started by then are never handed to
// fn. Tasks still running afterwards end on their own and their results are dropped.
std::optional<ProcessResult> concurrentProcess(const std::vector<std::string>& files,
                                               FileFunction fn, size_t maxTasks = MaxFileTasks());

// 1 when a file of the group holds a keyword, 0 when none does. Files are read as
// `caller`: one the caller may not read counts as a file that cannot be read.
Result<int32_t> GetSensitiveInformationCheck(const std::string& orderNo,
                                             const std::vector<std::string>& files,
                                             const CallerIdentity& caller = {});

// The burn strategy's keywords, or "文件不存在", "读取错误: ...", "文件内容为空",
// "解析JSON失败: ...".
Result<std::vector<std::string>> getStrategy();

}  // namespace dlp
