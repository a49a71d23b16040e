#pragma once
// Turns a chunk of kernel-module log text into one event. The chunk is taken as
// one line whatever it holds: the time stamp comes from its first three fields,
// each key from its last occurrence.
#include <ctime>
#include <optional>
#include <string_view>

#include "Monitor/MonitorDlpTask/LogEntry.hpp"

namespace dlp {

inline constexpr std::string_view kEventTags[] = {
    "qz_dlp_ko:inode_create", "qz_dlp_ko:inode_unlink", "qz_dlp_ko:file_open", "qz_dlp_ko:burner"};
inline constexpr std::string_view kBurnerTag = "qz_dlp_ko:burner";

// The event of the chunk, or nothing when it has no event tag, fewer than three fields, or
// a time stamp that does not parse (whose error is printed on standard output). now gives
// the current year (of the local date).
std::optional<LogEntry> parseLogLine(std::string_view text, std::time_t now = std::time(nullptr));

}  // namespace dlp
