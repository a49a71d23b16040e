#pragma once
// The one process-wide Logger, and the tag of each thread's lines. The record is
// immutable and swapped atomically, so a copy never mixes two records.
#include <source_location>
#include <string>
#include <string_view>

#include "Interface/Logger/Logger.hpp"

namespace dlp {

namespace GlobalLogger {
Logger Get();             // a copy of the whole record
void Set(Logger logger);  // replace the whole record
}  // namespace GlobalLogger

// The tag of the log lines the calling thread writes while it lives (a request's id,
// the log monitor's tag); a thread without one writes GlobalLogger's Sign. Tags
// nest: the one before comes back when a tag ends. A request that hands work to
// another thread hands its tag along (LogTag(LogTag::Current())).
class [[nodiscard]] LogTag {
  public:
    explicit LogTag(std::string sign);
    LogTag(LogTag&& other) noexcept;
    LogTag& operator=(LogTag&&) = delete;
    ~LogTag();

    // The calling thread's tag; empty when it has none.
    static std::string Current();

  private:
    std::string previous_;
    bool active_ = true;
};

// A copy of GlobalLogger writing one record at the given level.
void LogDebug(std::string_view text, std::source_location caller = std::source_location::current());
void LogInfo(std::string_view text, std::source_location caller = std::source_location::current());
void LogError(std::string_view text, std::source_location caller = std::source_location::current());

}  // namespace dlp
