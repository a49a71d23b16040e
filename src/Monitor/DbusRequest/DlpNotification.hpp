#pragma once
// The desktop notification: asks the desktop agent to show a title and a text.
#include <string>
#include <string_view>

#include "Monitor/DbusRequest/JsonCall.hpp"

namespace dlp {

inline constexpr JsonEndpoint kNotificationEndpoint{
    "com.tarvo.zivadozeru.queltoagent", "/zivadozeru/Responser", "com.tarvo.zivadozeru.queltoagent",
    "show_system_notification"};
inline constexpr int kNotificationUrgency = 1;
inline constexpr int kNotificationTimeout = 9500;

struct NotificationParams {
    std::string Title;
    std::string Content;
    int Urgency = kNotificationUrgency;
    int Timeout = kNotificationTimeout;
};

// {"title":...,"content":...,"urgency":1,"timeout":9500}, compact.
std::string ToJson(const NotificationParams& params);

// Sends the notification on a connection of its own; failures are logged, never returned.
void SendDlpNotification(const std::string& title, const std::string& content);

}  // namespace dlp
