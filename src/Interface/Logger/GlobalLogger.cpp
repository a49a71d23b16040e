/*
 * Keeps the process-wide logger record and each thread's tag, and joins the two for every log
 * line. A log call copies the record, puts the thread's tag in place of Sign when there is one,
 * and writes through that copy, so the shared record is left untouched.
 */
#include "Interface/Logger/GlobalLogger.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace dlp {
namespace {
thread_local std::string tTag;  // the calling thread's LogTag ("" without one)

std::atomic<std::shared_ptr<const Logger>>& record() {
    // Built on first use, so logging works even during the start-up of other static objects.
    static std::atomic<std::shared_ptr<const Logger>> r{std::make_shared<const Logger>()};
    return r;
}
}  // namespace

namespace GlobalLogger {
Logger Get() {
    return *record().load();
}
void Set(Logger logger) {
    record().store(std::make_shared<const Logger>(std::move(logger)));
}
}  // namespace GlobalLogger

// Puts the new tag in place and keeps the old one: with "a" set, a nested "b" stores "a" and its
// end restores it. Tags must therefore end in reverse order, on the thread that made them.
LogTag::LogTag(std::string sign) : previous_(std::exchange(tTag, std::move(sign))) {}

LogTag::LogTag(LogTag&& other) noexcept
    : previous_(std::move(other.previous_)), active_(std::exchange(other.active_, false)) {}

LogTag::~LogTag() {
    if (active_) tTag = std::move(previous_);
}

std::string LogTag::Current() {
    return tTag;
}

namespace {
// GlobalLogger's record, under the calling thread's tag when it has one.
Logger ForThisThread() {
    Logger logger = GlobalLogger::Get();
    if (!tTag.empty()) logger.Sign = tTag;
    return logger;
}
}  // namespace

void LogDebug(std::string_view text, std::source_location caller) {
    ForThisThread().LogConfig("debug", text, caller);
}
void LogInfo(std::string_view text, std::source_location caller) {
    ForThisThread().LogConfig("info", text, caller);
}
void LogError(std::string_view text, std::source_location caller) {
    ForThisThread().LogConfig("error", text, caller);
}

}  // namespace dlp
