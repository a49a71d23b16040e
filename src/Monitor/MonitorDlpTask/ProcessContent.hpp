#pragma once
// What the monitor does with a chunk of new log text: parse the event, notify the
// user in their language and send the audit record.
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "Monitor/DbusRequest/Loggie.hpp"
#include "common/Error.hpp"

namespace dlp {

inline constexpr std::string_view kMsgTitle = "file outbound reminder";
inline constexpr std::string_view kMsgContent = "please go to the assistant to operate the file";
inline constexpr std::string_view kMsgDocument = "document";
inline constexpr std::string_view kMsgUsbOutbound =
    "device USB External transmission without approval";
inline constexpr std::string_view kMsgBurning = "unauthorized burning";
inline constexpr std::string_view kAuditNameFileCopy = "FileCopy";
inline constexpr std::string_view kAuditNameBurner = "Burner";

// The outside facilities an event reaches; the defaults are the real ones.
struct EventServices {
    std::function<Result<std::string>(const std::string& uid)> lookupUser;
    std::function<std::string(const std::string& uid, const std::string& msgid)> translate;
    std::function<void(const std::string& title, const std::string& content)> notify;
    std::function<void(LoggieData)> report;
    std::function<std::string()> localIP;
    std::function<std::time_t()> now;
    std::function<void(std::string_view line)> print;  // a line on standard output

    static EventServices Real();
};

void processContent(std::string_view text, const EventServices& services = EventServices::Real());

}  // namespace dlp
