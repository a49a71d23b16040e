#pragma once
// The one process-wide Logger. The record is immutable and swapped atomically,
// so a copy never mixes the tags of two calls; the last writer wins.
#include <source_location>
#include <string>
#include <string_view>

#include "Interface/Logger/Logger.hpp"

namespace dlp {

namespace GlobalLogger {
Logger Get();                    // a copy of the whole record
void Set(Logger logger);         // replace the whole record
void SetSign(std::string sign);  // replace the record with a new Sign, other fields kept
}  // namespace GlobalLogger

// A copy of GlobalLogger writing one record at the given level.
void LogDebug(std::string_view text, std::source_location caller = std::source_location::current());
void LogInfo(std::string_view text, std::source_location caller = std::source_location::current());
void LogError(std::string_view text, std::source_location caller = std::source_location::current());

}  // namespace dlp
