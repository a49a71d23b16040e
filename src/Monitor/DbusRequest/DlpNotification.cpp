/*
 * Packs a title and a text into compact JSON and passes it to the desktop agent through
 * CallWithJson, logging the outcome instead of returning it.
 */
#include "Monitor/DbusRequest/DlpNotification.hpp"

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/JsonWriter.hpp"

namespace dlp {

std::string ToJson(const NotificationParams& params) {
    JsonWriter w;
    w.BeginObject()
        .Key("title")
        .String(params.Title)
        .Key("content")
        .String(params.Content)
        .Key("urgency")
        .Int(params.Urgency)
        .Key("timeout")
        .Int(params.Timeout)
        .EndObject();
    return w.Take();
}

void SendDlpNotification(const std::string& title, const std::string& content) {
    std::string json = ToJson(NotificationParams{title, content});
    // An error here means the bus connection failed; an error reply from the agent still reaches
    // the debug line below.
    if (auto sent = CallWithJson(kNotificationEndpoint, json); !sent) {
        LogError("连接通知接口失败，错误：" + sent.error().message);
        return;
    }
    LogDebug("完成通知调用" + json);
}

}  // namespace dlp
