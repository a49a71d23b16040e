/*
 * Takes one chunk of log text from parsing to a user notice and an audit record, reaching the user
 * database, translation and reporting through the EventServices it is given. The steps run in a
 * fixed order: parse, look up the user, translate, notify, print the time, report. A parse
 * failure, an empty uid or a failed lookup ends the event before anything is notified or reported.
 */
#include "Monitor/MonitorDlpTask/ProcessContent.hpp"

#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"
#include "Languageconfig/i18n/I18n.hpp"
#include "Monitor/DbusRequest/DlpNotification.hpp"
#include "Monitor/MonitorDlpTask/LocalIP.hpp"
#include "Monitor/MonitorDlpTask/ParseLogLine.hpp"
#include "Monitor/MonitorDlpTask/UserLookup.hpp"
#include "common/ConsoleLine.hpp"

namespace dlp {

EventServices EventServices::Real() {
    EventServices s;
    s.lookupUser = getUsernameByUID;
    s.translate = [](const std::string& uid, const std::string& msgid) {
        return VudivT(uid, msgid);
    };
    s.notify = SendDlpNotification;
    s.report = SendToLoggie;
    s.localIP = getLocalIP;
    s.now = [] { return std::time(nullptr); };
    s.print = WriteStdoutLine;
    return s;
}

void processContent(std::string_view text, const EventServices& services) {
    auto entry = parseLogLine(text, services.now());
    if (!entry) {
        LogError("内容解析失败");
        return;
    }
    const std::string time = FormatEventTime(entry->Time);
    LogDebug(" time：" + time + " uid：" + entry->UID + " file：" + CallerText(entry->File));
    // An event without a uid stops here with only the debug line logged, since both the lookup and
    // the translations are keyed by uid.
    if (entry->UID.empty()) return;

    auto user = services.lookupUser(entry->UID);
    if (!user) {
        LogError("解析UID失败，错误：" + user.error().message);
        return;
    }
    auto t = [&](std::string_view msgid) {
        return services.translate(entry->UID, std::string(msgid));
    };

    // One translation at a time, in this order.
    std::string title = t(kMsgTitle);
    std::string content = t(kMsgContent) + entry->File;
    services.notify(title, content);

    std::string message;
    std::string name;
    // A burner event puts entry->Current before its phrase; every other type puts the file between
    // two phrases. No separator is added here, so any spacing has to come from the translated
    // texts.
    if (entry->TransType == kTransTypeBurner) {
        message = entry->Current + t(kMsgBurning);
        name = kAuditNameBurner;
    } else {
        message = t(kMsgDocument);
        message += entry->File;
        message += t(kMsgUsbOutbound);
        name = kAuditNameFileCopy;
    }

    services.print(time);
    LoggieData record;
    record.CreatedTime = time;
    record.Hostname = *user;
    record.IP = services.localIP();
    record.Name = name;
    record.Message = message;
    record.UserName = *user;
    services.report(std::move(record));
}

}  // namespace dlp
