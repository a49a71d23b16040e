// The log monitor of the real daemon: kernel-module lines appended to the log in
// /var/log lead to desktop notifications and audit records sent to fake peers on
// the private bus, translated through a catalogue compiled with msgfmt.
#include <arpa/inet.h>
#include <dbus/dbus.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/E2E.hpp"

using dlp::dbus::Message;
using dlp::dbus::Method;
using namespace std::chrono_literals;

namespace {

// The daemon's own "start listening" record repeats this path in the first test's last check, so
// the two strings have to change together.
constexpr const char* kLog = "/var/log/qz_dlp.log";
// The path follows the gettext layout, locale folder then LC_MESSAGES. The fake accounts service
// answers "zh" while the folder is zh_CN, so the translated test also depends on the daemon
// mapping one to the other.
constexpr const char* kCatalogue = "/opt/vudiv-control/locales/zh_CN/LC_MESSAGES/messages.mo";

// The accounts service's Properties.Get answer: a variant holding language.
std::function<Message(const Message&)> replyVariantString(std::string language) {
    // The language is captured by value because the handler is stored in the peer and runs long
    // after this function's parameter is gone.
    return [language](const Message& call) {
        Message reply = Message::MethodReturn(call);
        DBusMessageIter it, var;
        dbus_message_iter_init_append(reply.get(), &it);
        // Properties.Get returns a "v", so the string has to sit in a variant whose declared
        // signature "s" matches what is appended. The reply is complete only once the container is
        // closed again.
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &var);
        // libdbus takes the address of the value, which for a string means a pointer to a char
        // pointer, so a named local is needed.
        const char* s = language.c_str();
        dbus_message_iter_append_basic(&var, DBUS_TYPE_STRING, &s);
        dbus_message_iter_close_container(&it, &var);
        return reply;
    };
}

// The object path ends in the uid: this peer answers for uid 0, which is why the event lines in
// these tests carry uid=0.
std::unique_ptr<e2e::FakePeer> accountsService(const std::string& language) {
    return std::make_unique<e2e::FakePeer>(
        "org.freedesktop.Accounts", "/org/freedesktop/Accounts/User0",
        std::vector<Method>{
            {"org.freedesktop.DBus.Properties", "Get", "ss", replyVariantString(language)}});
}
// The notification arrives as one string holding JSON, hence the signature "s" and the use of arg0
// to unwrap it.
std::unique_ptr<e2e::FakePeer> desktopAgent() {
    return std::make_unique<e2e::FakePeer>(
        "com.tarvo.zivadozeru.queltoagent", "/zivadozeru/Responser",
        std::vector<Method>{{"com.tarvo.zivadozeru.queltoagent", "show_system_notification", "s",
                             e2e::ReplyNothing()}});
}
// Bus name and interface differ here (org.log.sys_transmit against org.log.transmit), unlike the
// desktop agent, where both are the same string.
std::unique_ptr<e2e::FakePeer> logTransmit() {
    return std::make_unique<e2e::FakePeer>(
        "org.log.sys_transmit", "/org/log/sys_transmit",
        std::vector<Method>{{"org.log.transmit", "log_transmit", "s", e2e::ReplyNothing()}});
}

// A call of another shape gives a marker text instead of an exception, so the comparison that
// follows fails with a readable value.
std::string arg0(const e2e::FakePeer::Received& r) {
    return r.args.size() == 1 && r.args[0].AsString() ? *r.args[0].AsString() : "<not one string>";
}

// O_APPEND with a single write puts the text at the end in one piece, and O_CREAT brings the file
// back after a deletion or rename, which the rotation test relies on. A failed ASSERT leaves only
// this helper; the calling test goes on.
void append(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// Waits until process pid has an inotify watch on the file at path: its first read
// of the file is done then, and every later write is seen.
bool waitForWatch(pid_t pid, const std::string& path, std::chrono::milliseconds timeout = 20s) {
    // The inode is read once, before polling, so the file must exist and already be the one the
    // caller means. A missing file gives false at once, without waiting.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    std::ostringstream ino;
    // The kernel prints the inode in hex in fdinfo. The trailing space stops a prefix from
    // matching: inode 418 is "ino:1a2 ", which is not found in "ino:1a2f ".
    ino << "ino:" << std::hex << st.st_ino << " ";
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string fdinfo = "/proc/" + std::to_string(pid) + "/fdinfo";
    while (std::chrono::steady_clock::now() < deadline) {
        // If the process has ended, its fdinfo folder cannot be opened. With the error code that
        // is an empty listing and one more round until the deadline, not an exception.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(fdinfo, ec)) {
            // A descriptor may close between the listing and this open; the stream then yields no
            // lines and the scan moves on.
            std::ifstream in(e.path());
            std::string line;
            while (std::getline(in, line))
                if (line.starts_with("inotify wd:") && line.find(ino.str()) != std::string::npos)
                    return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Waits until the daemon's log at level holds text.
bool waitForLog(const e2e::Sandbox& box, const std::string& level, const std::string& text,
                std::chrono::milliseconds timeout = 20s) {
    // The whole log is searched in each round, so text that an earlier record already holds
    // returns true at once. Callers need a text that is new for the event they wait for.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (box.Log(level).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The first non-loopback IPv4 address of this host, as the daemon reports it.
std::string hostIPv4() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string ip;
    // The loop walks with its own pointer and stops at the first address found, keeping the head
    // of the list for freeifaddrs.
    for (ifaddrs* a = list; a && ip.empty(); a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so this has to be tested before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        auto addr = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
        if ((ntohl(addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &addr, text, sizeof text)) ip = text;
    }
    freeifaddrs(list);
    return ip;
}

// The log's time stamps have no year, so the expected audit time is completed with the current
// local one. tm_year counts from 1900.
int currentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

std::string loggieJson(const std::string& time, const std::string& user, const std::string& ip,
                       const std::string& name, const std::string& message) {
    std::string json = R"({"time":")" + time + R"(","hostname":")" + user + R"(","ip":")" + ip +
                       R"(","name":")" + name + R"(","lv":"debug","message":")" + message +
                       R"(","user_name":")" + user + R"(")";
    // These keys are expected to be present with empty strings, in this order; a new key in the
    // daemon's record needs its place here.
    for (const char* key : {"user_full_name",
                            "user_enabled_status",
                            "user_zup_unique_id",
                            "user_employed",
                            "user_employed_time",
                            "user_area_name",
                            "user_origin",
                            "user_tel",
                            "user_job_id",
                            "user_email",
                            "user_area_id",
                            "user_group_name",
                            "user_group_id",
                            "host_name",
                            "sri",
                            "basic_data_ip",
                            "operate_system",
                            "kernel",
                            "environment",
                            "quelto_client_version",
                            "mac",
                            "host_area_name",
                            "host_serial_no",
                            "host_zup_registry_status",
                            "local_user_status",
                            "host_enabled_status",
                            "host_area",
                            "host_area_id",
                            "devsn",
                            "host_group_name",
                            "host_group_id",
                            "quelto_agent_version",
                            "wej_version",
                            "zup_client_version",
                            "zup_daemon_version"})
        json += std::string(",\"") + key + "\":\"\"";
    // domain_state is a JSON boolean, so it cannot join the loop of quoted empty strings.
    return json + R"(,"domain_state":false})";
}

// The msgids are lookup keys and must equal the daemon's source texts byte for byte. The entry
// with the empty msgid is the catalogue's header and declares the charset of the Chinese texts.
void installCatalogue(const e2e::Sandbox& box) {
    std::string po = box.Scratch() + "/messages.po";
    box.WriteFile(po,
                  "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                  "msgid \"file outbound reminder\"\nmsgstr \"文件外发提醒\"\n\n"
                  "msgid \"please go to the assistant to operate the file\"\nmsgstr "
                  "\"请前往助手操作文件：\"\n\n"
                  "msgid \"document\"\nmsgstr \"文档\"\n\n"
                  "msgid \"device USB External transmission without approval\"\nmsgstr "
                  "\"未经审批通过USB外发\"\n\n"
                  "msgid \"unauthorized burning\"\nmsgstr \"未经授权的刻录\"\n");
    // msgfmt does not create the folders of its output file.
    std::filesystem::create_directories(std::filesystem::path(kCatalogue).parent_path());
    auto msgfmt = box.Spawn("msgfmt", {"-o", kCatalogue, po});
    ASSERT_EQ(msgfmt->Wait(), 0) << msgfmt->Stderr();
}

}  // namespace

TEST(Monitor, EventLineYieldsOneTranslatedNotificationAndAuditRecord) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("0");
    installCatalogue(*box);
    // This line is in the log before the daemon starts. Since the first notification below is
    // about a&b.txt, it also shows that old content is not reported.
    box->WriteFile(kLog,
                   "Mar  3 08:00:00 host kernel: qz_dlp_ko:file_open uid=0 file=/media/old\n");
    auto accounts = accountsService("zh");
    auto agent = desktopAgent();
    auto loggie = logTransmit();
    auto daemon = box->StartDaemon();
    ASSERT_TRUE(waitForWatch(daemon->pid(), kLog)) << box->Log("error");

    // The day is padded with a space, and a kernel uptime stamp stands between the host part and
    // the module tag; the daemon has to cope with both.
    append(
        kLog,
        "Mar  4 09:05:07 host kernel: [ 12.345] qz_dlp_ko:file_open uid=0 file=/media/u/a&b.txt\n");
    ASSERT_TRUE(agent->WaitForCalls(1)) << box->Log("error");
    ASSERT_TRUE(loggie->WaitForCalls(1)) << box->Log("error");
    EXPECT_EQ(
        arg0(agent->Calls()[0]),
        R"({"title":"文件外发提醒","content":"请前往助手操作文件：/media/u/a\u0026b.txt","urgency":1,"timeout":9500})");
    EXPECT_EQ(arg0(loggie->Calls()[0]),
              loggieJson(std::to_string(currentYear()) + "-03-04 09:05:07", "root", hostIPv4(),
                         "FileCopy", "文档/media/u/a\\u0026b.txt未经审批通过USB外发"));
    // Two translations for the notification, two for the audit message, each asking the language.
    EXPECT_EQ(accounts->Calls().size(), 4u);

    // An ordinary system-log line is not an event; once its record is there, nothing more was sent.
    append(kLog, "Mar  4 09:05:08 host systemd[1]: Started something.\n");
    // The parse error proves that the daemon has handled the line. Without this wait the counts
    // below could pass simply because nothing had been read yet.
    EXPECT_TRUE(waitForLog(*box, "error", "内容解析失败")) << box->Log("error");
    EXPECT_EQ(agent->Calls().size(), 1u);
    EXPECT_EQ(loggie->Calls().size(), 1u);
    std::string debug = box->Log("debug");
    EXPECT_NE(debug.find("完成通知调用{\"title\":\"文件外发提醒\""), std::string::npos) << debug;
    EXPECT_NE(debug.find("完成上报日志调用{\"time\":"), std::string::npos) << debug;
    EXPECT_NE(box->Log("info").find("开始监听日志：/var/log/qz_dlp.log"), std::string::npos);
}

TEST(Monitor, AuditRecordWithoutDesktopAgentOrAccountsService) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("0");
    // The file may be empty but has to exist, because waitForWatch looks up its inode.
    box->WriteFile(kLog, "");
    auto loggie = logTransmit();
    auto daemon = box->StartDaemon();
    ASSERT_TRUE(waitForWatch(daemon->pid(), kLog)) << box->Log("error");

    append(kLog, "Oct 10 10:10:10 host kernel: qz_dlp_ko:burner uid=0 current=wodim\n");
    ASSERT_TRUE(loggie->WaitForCalls(1)) << box->Log("error");
    // With no accounts service and no catalogue installed here, the msgid is used untranslated,
    // and it follows the process name directly: "wodim" + "unauthorized burning".
    EXPECT_EQ(arg0(loggie->Calls()[0]),
              loggieJson(std::to_string(currentYear()) + "-10-10 10:10:10", "root", hostIPv4(),
                         "Burner", "wodimunauthorized burning"));
    // The notification's debug record is written although no agent is on the bus, and the failed
    // language lookup is logged without holding back the audit record.
    EXPECT_NE(box->Log("debug").find("完成通知调用{\"title\":\"file outbound reminder\","),
              std::string::npos);
    EXPECT_NE(box->Log("error").find("通过uid获取用户语言失败"), std::string::npos);
}

TEST(Monitor, FollowsTheLogThroughDeletionAndRotations) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("0");
    box->WriteFile(kLog, "");
    auto accounts = accountsService("en");
    auto agent = desktopAgent();
    auto loggie = logTransmit();
    auto daemon = box->StartDaemon();
    ASSERT_TRUE(waitForWatch(daemon->pid(), kLog)) << box->Log("error");
    // Each number gives its own second and path, so 2 yields 09:05:02 and /media/e2. It must stay
    // a single digit to keep the time valid.
    auto line = [](int n) {
        return "Mar  4 09:05:0" + std::to_string(n) +
               " host kernel: qz_dlp_ko:inode_create uid=0 file=/media/e" + std::to_string(n) +
               "\n";
    };

    append(kLog, line(1));
    ASSERT_TRUE(agent->WaitForCalls(1)) << box->Log("error");

    // Deleted and created again.
    std::filesystem::remove(kLog);
    // The new file gets its line at once, with no wait for a watch, so the daemon must read a
    // recreated file from its beginning.
    append(kLog, line(2));
    ASSERT_TRUE(agent->WaitForCalls(2)) << box->Log("error");

    // Moved away, a new file created in its place (logrotate's create mode).
    std::filesystem::rename(kLog, std::string(kLog) + ".1");
    append(kLog, line(3));
    ASSERT_TRUE(agent->WaitForCalls(3)) << box->Log("error");
    // The daemon has to be watching the new file before it is truncated; otherwise the next step
    // would test a file being opened rather than one that shrinks.
    ASSERT_TRUE(waitForWatch(daemon->pid(), kLog)) << box->Log("error");

    // Copied and truncated in place (logrotate's copytruncate).
    std::filesystem::copy_file(kLog, std::string(kLog) + ".2");
    std::filesystem::resize_file(kLog, 0);
    append(kLog, line(4));
    ASSERT_TRUE(agent->WaitForCalls(4)) << box->Log("error");
    ASSERT_TRUE(loggie->WaitForCalls(4)) << box->Log("error");

    auto calls = agent->Calls();
    // An exact count shows that no line was reported twice after a rotation, and it guards the
    // indexing below, which also checks the order.
    ASSERT_EQ(calls.size(), 4u);
    for (int n = 1; n <= 4; ++n)
        EXPECT_NE(arg0(calls[n - 1])
                      .find("\"content\":\"please go to the assistant to operate the file/media/e" +
                            std::to_string(n) + "\""),
                  std::string::npos)
            << arg0(calls[n - 1]);
}
