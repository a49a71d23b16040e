/*
 * Gives control methods their common start and endings. BeginCall tags the thread's log lines with
 * a fresh id, and the Answer functions turn a back-end result into a reply value or error text.
 * The source location is passed along so that log lines point at the control method, not at these
 * helpers.
 */
#include "Interface/Controllers/MethodFrame.hpp"

#include "Interface/Components/Tools.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"

namespace dlp {

LogTag BeginCall(std::string_view entryText, std::source_location caller) {
    // Made before the entry line is logged, so that line already carries the new id. The caller
    // must keep the returned tag in a named local, since a discarded one ends at once.
    LogTag tag(GetRandomString(kRequestIdLength));
    LogDebug(entryText, caller);
    return tag;
}

Reply<int32_t> AnswerValue(const Result<int64_t>& value, std::source_location caller) {
    if (!value) {
        LogError(CallerText(value.error().message), caller);
        return ErrorReply(value.error().message);
    }
    LogInfo("获取状态：" + std::to_string(*value), caller);
    return static_cast<int32_t>(*value);
}

Reply<std::string> AnswerChange(const Status& done, std::string_view failPrefix, int64_t status,
                                std::source_location caller) {
    if (!done) {
        LogError(std::string(failPrefix) + CallerText(done.error().message), caller);
        return ErrorReply(done.error().message);
    }
    LogInfo("设置状态：" + std::to_string(status), caller);
    return "success";
}

Reply<std::string> AnswerStored(const Status& done, std::source_location caller) {
    if (!done) {
        LogError(CallerText(done.error().message), caller);
        return ErrorReply(done.error().message);
    }
    return "success";
}

}  // namespace dlp
