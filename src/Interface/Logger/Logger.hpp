#pragma once
// The service's log records: one line per record, appended to a monthly file of
// its level under logs/ in the working directory. Debug records are written only
// in debug mode. Every record is one write to its file opened O_APPEND, so lines of
// concurrent records never interleave.
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace dlp {

inline constexpr std::string_view kLogDir = "logs/";

struct Logger {
    std::string Sign;  // the tag of the line: a request id, "init", the monitor's tag
    std::string Type;  // level of the record being written
    bool IsDebug = false;

    // Writes text at level, tagged with the caller's qualified function name and line.
    void LogConfig(std::string_view level, std::string_view text,
                   std::source_location caller = std::source_location::current());
    // Sign + ":" + " [" + part + "] " for each part, handed to Storage at Type.
    void SLog(const std::vector<std::string>& parts) const;
};

// Appends "[YYYY-MM-DD hh:mm:ss]: message\n" to the file of level.
void Storage(std::string_view level, std::string_view message);

// Text a caller chose (a path, an order number) as it goes into a record: control
// characters as escapes ("\n", "\r", "\t", others "\xHH"), so that no caller can
// end a record and forge the next one.
std::string CallerText(std::string_view text);

// The qualified function name inside a compiler's function signature text:
// "std::expected<void, dlp::Error> dlp::SetBurnStatus(int)" gives "dlp::SetBurnStatus".
std::string QualifiedFunctionName(std::string_view signature);

}  // namespace dlp
