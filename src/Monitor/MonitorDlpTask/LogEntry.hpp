#pragma once
// One kernel-module event, parsed from a chunk of log text.
#include <chrono>
#include <string>

namespace dlp {

inline constexpr std::string_view kTransTypeBurner = "burner";
inline constexpr std::string_view kTransTypeUsb = "usb";

struct LogEntry {
    std::chrono::sys_seconds Time;  // wall-clock time of the line, in the current year
    std::string UID;                // after "uid="
    std::string File;               // after "file="
    std::string Current;            // after "current=" (burner events)
    std::string TransType;          // "burner" or "usb"
};

// "YYYY-MM-DD hh:mm:ss" of the time as written (no time-zone conversion).
std::string FormatEventTime(std::chrono::sys_seconds time);

}  // namespace dlp
