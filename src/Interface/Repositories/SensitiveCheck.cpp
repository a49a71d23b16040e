#include "Interface/Repositories/SensitiveCheck.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"
#include "Interface/Repositories/BurnConfig.hpp"
#include "Interface/Repositories/CheckWorkers.hpp"
#include "Interface/Repositories/SettingsService.hpp"
#include "common/CancelSignal.hpp"
#include "common/ConsoleLine.hpp"
#include "common/UniqueFd.hpp"
#include "common/UsableCores.hpp"
#include "common/WorkerPool.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/KeywordCheck.hpp"

namespace dlp {
namespace {

// File tasks that may wait for a worker, all checks together.
constexpr size_t kFileTaskQueue = 1024;

// What the tasks of one check share. Tasks still extracting after the answer keep it
// alive until they end; their results are no longer taken.
struct CheckState {
    std::vector<std::string> files;
    FileFunction fn;
    std::atomic<size_t> next{0};
    std::atomic<int32_t> stop{0};  // 0 -> 1 once, by the task that found the first keyword
    CancelSignal cancelled;

    std::mutex mu;
    std::condition_variable done;
    size_t runningTasks = 0;
    std::optional<ProcessResult> hit;
};

// A file opened once, as the caller, for the whole of its check.
struct OpenedFile {
    enum class Outcome { Opened, NoStat, Denied, NotRegular, NoIdentity };
    Outcome outcome = Outcome::Opened;
    UniqueFd fd;
    struct stat st {};
    Error error;
};

OpenedFile openAsCaller(const std::string& path, const CallerIdentity& caller) {
    OpenedFile f;
    const ActAsCaller as(caller);
    if (as.Failed()) {
        f.outcome = OpenedFile::Outcome::NoIdentity;
        return f;
    }
    // Without blocking: a FIFO or device is refused below, never waited on.
    f.fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!f.fd) {
        f.error = Error::FromErrno(errno, "open", path);
        f.outcome = errno == EACCES ? OpenedFile::Outcome::Denied : OpenedFile::Outcome::NoStat;
        return f;
    }
    if (::fstat(f.fd.get(), &f.st) != 0) {
        f.error = Error::FromErrno(errno, "stat", path);
        f.outcome = OpenedFile::Outcome::NoStat;
    } else if (!S_ISREG(f.st.st_mode)) {
        f.outcome = OpenedFile::Outcome::NotRegular;
    }
    return f;
}

// A file the check could not read whole: one log line with the reasons, and the
// settings decide whether it answers as a file that holds a keyword. With no keyword
// to look for, there is nothing a reading could have found.
void notCheckedWhole(ProcessResult& result, std::string reasons, const Settings& settings,
                     bool searching, const CancelSignal& cancelled) {
    LogInfo("文件未完整检查: " + CallerText(result.FilePath) + " 原因: " + CallerText(reasons));
    result.Unread = std::move(reasons);
    result.Blocked =
        searching && !cancelled.Cancelled() && settings.unreadable == UnreadableFiles::Block;
}

// Opens one file as the caller and has an extraction worker read and search it: the
// daemon never parses a caller's bytes itself. Only the open runs with the caller's
// identity; the strategy and the logs stay root's.
ProcessResult processTextAfterExtraction(const std::string& path, const CancelSignal& cancelled,
                                         const CallerIdentity& caller) {
    ProcessResult result;
    result.FilePath = path;
    const auto settings = DaemonSettings().Current();
    auto matcher = BurnConfig::Service().Matcher(settings->keywords);
    if (!matcher)
        matcher = std::make_shared<const doctotext::KeywordMatcher>(std::vector<std::string>{});
    const bool searching = matcher->Size() > 0;
    OpenedFile file = openAsCaller(path, caller);
    switch (file.outcome) {
        case OpenedFile::Outcome::Opened:
            break;
        case OpenedFile::Outcome::NoStat:
            WriteStdoutLine("无法获取文件信息: " + file.error.message);
            notCheckedWhole(result, "cannot be read: " + file.error.message, *settings, searching,
                            cancelled);
            return result;
        case OpenedFile::Outcome::Denied:
            LogInfo("调用者无权读取文件，按无法读取处理: " + CallerText(path));
            notCheckedWhole(result, "cannot be read: the caller may not read it", *settings,
                            searching, cancelled);
            return result;
        case OpenedFile::Outcome::NotRegular:
            notCheckedWhole(result, "not a regular file", *settings, searching, cancelled);
            return result;
        case OpenedFile::Outcome::NoIdentity:
            LogInfo("无法切换到调用者身份，文件不予读取: " + CallerText(path));
            notCheckedWhole(result, "cannot be read: the caller's identity could not be taken",
                            *settings, searching, cancelled);
            return result;
    }

    isolation::FileToCheck request;
    request.fd = file.fd.get();
    request.name = path;
    request.size = file.st.st_size;
    request.matcher = matcher;
    request.caller = caller.uid;
    request.cancel = &cancelled;
    request.ocr = {settings->ocr, static_cast<int>(settings->ocrPages),
                   std::chrono::seconds(settings->ocrSeconds)};
    isolation::CheckedFile checked = CheckWorkers(*settings)->Check(request);
    doctotext::KeywordVerdict& verdict = checked.verdict;
    result.Content = std::move(checked.contentStart);
    LogInfo("提取：" + CallerText(path) + "完成，耗时:" + verdict.elapsed);
    doctotext::Destroy();

    switch (verdict.kind) {
        case doctotext::KeywordVerdict::Kind::Hit:
            result.SensitiveWord = std::move(verdict.keyword);
            result.Where = std::move(verdict.where);
            break;
        case doctotext::KeywordVerdict::Kind::NotCheckedWhole:
            notCheckedWhole(result, verdict.UnreadReasons(), *settings, searching, cancelled);
            break;
        case doctotext::KeywordVerdict::Kind::Clean:
            break;
    }
    return result;
}

void fileTask(const std::shared_ptr<CheckState>& check) {
    for (;;) {
        if (check->cancelled.Cancelled() || check->stop.load() == 1) break;
        size_t i = check->next.fetch_add(1);
        if (i >= check->files.size()) break;
        ProcessResult r = check->fn(check->files[i], check->cancelled);
        if (!r.Refused()) continue;
        int32_t expected = 0;
        if (check->stop.compare_exchange_strong(expected, 1)) {
            if (r.Blocked)
                LogInfo("[中断触发] 文件[" + CallerText(r.FilePath) +
                        "]未能完整检查，按设置(unreadable = block)视同包含敏感词: " +
                        CallerText(r.Unread));
            else
                LogInfo("[中断触发] 文件[" + CallerText(r.FilePath) + "]包含敏感词[" +
                        CallerText(r.SensitiveWord) + "]" +
                        (r.Where.empty() ? "" : " 位置: " + CallerText(r.Where)));
            std::lock_guard lk(check->mu);
            check->hit = std::move(r);
            check->cancelled.Cancel();
            check->done.notify_all();
        }
    }
    std::lock_guard lk(check->mu);
    --check->runningTasks;
    check->done.notify_all();
}

// The service's file workers, shared by every check and made on the first one. A
// task still extracting after its check has answered ends on one of them, never
// on a thread nothing owns.
WorkerPool& FileWorkers() {
    static WorkerPool pool(4 * MaxFileTasks(), kFileTaskQueue);
    return pool;
}

}  // namespace

size_t MaxFileTasks() {
    return std::max(4u, dlp::UsableCores());
}

std::optional<ProcessResult> concurrentProcess(const std::vector<std::string>& files,
                                               FileFunction fn, size_t maxTasks) {
    auto check = std::make_shared<CheckState>();
    check->files = files;
    check->fn = std::move(fn);
    size_t tasks = std::min(files.size(), std::max<size_t>(maxTasks, 1));
    {
        std::lock_guard lk(check->mu);
        check->runningTasks = tasks;
    }
    size_t started = 0;
    for (; started < tasks; ++started)
        if (!FileWorkers().TrySubmit([check, tag = LogTag::Current()] {
                const LogTag request(tag);  // the check's lines carry the request's id
                fileTask(check);
            }))
            break;
    if (started < tasks) {  // the workers' queue is full: the tasks queued share the files
        std::lock_guard lk(check->mu);
        check->runningTasks -= tasks - started;
    }
    if (started == 0) {
        {
            std::lock_guard lk(check->mu);
            ++check->runningTasks;
        }
        fileTask(check);  // no task queued: the call's own thread does the work
    }

    std::unique_lock lk(check->mu);
    check->done.wait(lk, [&] { return check->hit || check->runningTasks == 0; });
    check->cancelled.Cancel();
    return check->hit;
}

namespace {

Result<int32_t> consumer(const std::vector<std::string>& files, const CallerIdentity& caller) {
    if (auto keywords = getStrategy(); !keywords) {
        WriteStdoutLine("获取策略失败: " + keywords.error().message);
        return Fail(keywords.error());
    }
    auto hit =
        concurrentProcess(files, [caller](const std::string& path, const CancelSignal& cancelled) {
            return processTextAfterExtraction(path, cancelled, caller);
        });
    if (hit && hit->Blocked) {
        LogInfo("\n===== 最终匹配结果 =====\n文件路径:" + CallerText(hit->FilePath) +
                "未能完整检查: " + CallerText(hit->Unread));
        return 1;
    }
    if (hit && !hit->SensitiveWord.empty()) {
        std::string summary = hit->Content;
        if (summary.size() > kContentSummaryBytes)
            summary = summary.substr(0, kContentSummaryBytes) + "...";
        LogInfo("\n===== 最终匹配结果 =====\n文件路径:" + CallerText(hit->FilePath) +
                "敏感词:" + CallerText(hit->SensitiveWord) + "内容摘要：" + CallerText(summary));
        return 1;
    }
    LogInfo("未检测到敏感词");
    return 0;
}

}  // namespace

Result<std::vector<std::string>> getStrategy() {
    return BurnConfig::Service().Keywords();
}

Result<int32_t> GetSensitiveInformationCheck(const std::string&,
                                             const std::vector<std::string>& files,
                                             const CallerIdentity& caller) {
    LogInfo("待刻录文件使用--GetSensitiveInformationCheck函数");
    (void)doctotext::Init();  // the check goes on whatever the start-up reported
    return consumer(files, caller);
}

}  // namespace dlp
