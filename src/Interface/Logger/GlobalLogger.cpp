#include "Interface/Logger/GlobalLogger.hpp"

#include <atomic>
#include <memory>

namespace dlp {
namespace {
std::atomic<std::shared_ptr<const Logger>>& record() {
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
void SetSign(std::string sign) {
    auto cur = record().load();
    for (;;) {
        auto next = std::make_shared<const Logger>(Logger{sign, cur->Type, cur->IsDebug});
        if (record().compare_exchange_weak(cur, next)) return;
    }
}
}  // namespace GlobalLogger

void LogDebug(std::string_view text, std::source_location caller) {
    GlobalLogger::Get().LogConfig("debug", text, caller);
}
void LogInfo(std::string_view text, std::source_location caller) {
    GlobalLogger::Get().LogConfig("info", text, caller);
}
void LogError(std::string_view text, std::source_location caller) {
    GlobalLogger::Get().LogConfig("error", text, caller);
}

}  // namespace dlp
