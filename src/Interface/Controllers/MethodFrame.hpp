#pragma once
// The frame every control method runs in: a fresh request id tags the call's log
// lines, and the outcome is the reply value or the text of the interface's D-Bus error.
#include <expected>
#include <source_location>
#include <string>
#include <string_view>

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/Error.hpp"

namespace dlp {

inline constexpr int kRequestIdLength = 6;

template <class T>
using Reply = std::expected<T, std::string>;

inline std::unexpected<std::string> ErrorReply(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

// Tags the calling thread's log lines with a new request id while the result lives,
// and logs the entry text at debug level.
LogTag BeginCall(std::string_view entryText,
                 std::source_location caller = std::source_location::current());

// The usual endings of a method, logged at the method's own source location:
// a switch value read ("获取状态：" + value), a change made ("设置状态：" + status, with
// failPrefix before the error text on failure), a strategy stored (error logged as it is).
Reply<int32_t> AnswerValue(const Result<int64_t>& value,
                           std::source_location caller = std::source_location::current());
Reply<std::string> AnswerChange(const Status& done, std::string_view failPrefix, int64_t status,
                                std::source_location caller = std::source_location::current());
Reply<std::string> AnswerStored(const Status& done,
                                std::source_location caller = std::source_location::current());

}  // namespace dlp
