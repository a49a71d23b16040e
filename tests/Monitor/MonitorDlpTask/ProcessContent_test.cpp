/*
 * Drives processContent with log text and checks what it asks of the outside world, then tests the
 * user lookup and local address helpers by themselves. A Recorder supplies an EventServices whose
 * callbacks store their arguments, so a test can compare translations, notifications, records and
 * their order with what is expected. The fixture swaps the global logger for one with a known
 * prefix and puts the old one back afterwards. Events that cannot be parsed or tied to a user must
 * stop before anything is translated, shown or reported.
 */
#include "Monitor/MonitorDlpTask/ProcessContent.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Monitor/MonitorDlpTask/LocalIP.hpp"
#include "Monitor/MonitorDlpTask/UserLookup.hpp"
#include "support/ScopedLogDir.hpp"

namespace dlp {
namespace {

// Fake outside facilities that record what the event handler asks of them.
struct Recorder {
    std::vector<std::string> translations;  // message ids in the order asked
    // Title first, then body, in the order in which notify receives them.
    std::vector<std::pair<std::string, std::string>> notifications;
    std::vector<LoggieData> records;
    std::vector<std::string> lookups;
    std::vector<std::string> order;  // printed lines and sent records, as they happen

    // The callbacks capture this, so the Recorder must stay alive and in place for as long as the
    // returned services are used.
    EventServices Services() {
        EventServices s;
        s.lookupUser = [this](const std::string& uid) -> Result<std::string> {
            lookups.push_back(uid);
            // The one uid that resolves; any other, such as 42, takes the failure path.
            if (uid == "1000") return std::string("alice");
            return Fail("user: unknown userid " + uid);
        };
        s.translate = [this](const std::string& uid, const std::string& msgid) {
            translations.push_back(msgid);
            // Wraps the id with the uid, so expected strings show which text was translated and
            // for whom, as in "<1000:document>".
            return "<" + uid + ":" + msgid + ">";
        };
        s.notify = [this](const std::string& t, const std::string& c) {
            notifications.emplace_back(t, c);
        };
        s.report = [this](LoggieData d) {
            order.push_back("record");
            records.push_back(std::move(d));
        };
        s.print = [this](std::string_view line) { order.emplace_back(line); };
        s.localIP = [] { return std::string("192.0.2.7"); };
        // Fixed at 1 June 2025 (1900 + 125, month 5 counted from 0), which is why stamps without a
        // year come out as 2025 in these tests.
        s.now = [] {
            std::tm t{};
            t.tm_year = 125;
            t.tm_mon = 5;
            t.tm_mday = 1;
            t.tm_isdst = -1;
            return std::mktime(&t);
        };
        return s;
    }
};

class ProcessContentTest : public testing::Test {
  protected:
    // The logger is global state shared with other tests, so the current one is kept for TearDown
    // to restore.
    void SetUp() override {
        saved_ = GlobalLogger::Get();
        GlobalLogger::Set(Logger{"mon123", "", true});
    }
    void TearDown() override { GlobalLogger::Set(saved_); }
    test::ScopedLogDir logs_;
    Logger saved_;
    Recorder rec_;
};

}  // namespace

TEST_F(ProcessContentTest, UsbEventNotifiesAndReports) {
    processContent(
        "Mar  4 09:05:07 host kernel: qz_dlp_ko:file_open uid=1000 file=/media/u/a&b.txt\n",
        rec_.Services());
    // The first two texts make up the notification, the last two surround the path in the record's
    // message.
    EXPECT_EQ(rec_.translations,
              (std::vector<std::string>{
                  "file outbound reminder", "please go to the assistant to operate the file",
                  "document", "device USB External transmission without approval"}));
    ASSERT_EQ(rec_.notifications.size(), 1u);
    EXPECT_EQ(rec_.notifications[0].first, "<1000:file outbound reminder>");
    EXPECT_EQ(rec_.notifications[0].second,
              "<1000:please go to the assistant to operate the file>/media/u/a&b.txt");
    ASSERT_EQ(rec_.records.size(), 1u);
    // Fields not set here keep their defaults, so the JSON comparison below also fails if the
    // handler fills in another serialised field.
    LoggieData want;
    want.CreatedTime = "2025-03-04 09:05:07";
    want.Hostname = "alice";
    want.UserName = "alice";
    want.IP = "192.0.2.7";
    want.Name = "FileCopy";
    want.Message =
        "<1000:document>/media/u/a&b.txt<1000:device USB External transmission without approval>";
    EXPECT_EQ(ToJson(rec_.records[0]), ToJson(want));
    // The event's time is printed before the record goes out.
    EXPECT_EQ(rec_.order, (std::vector<std::string>{"2025-03-04 09:05:07", "record"}));
    // The entry starts with the logger's prefix and names the calling function. The labels in it
    // use full-width colons, so the search text must too.
    EXPECT_NE(logs_.Read("debug").find("mon123: [dlp::processContent:"), std::string::npos);
    EXPECT_NE(
        logs_.Read("debug").find(" time：2025-03-04 09:05:07 uid：1000 file：/media/u/a&b.txt] \n"),
        std::string::npos)
        << logs_.Read("debug");
    EXPECT_EQ(logs_.Read("error"), "");
}

TEST_F(ProcessContentTest, BurnerEvents) {
    processContent("Oct 10 10:10:10 h k: qz_dlp_ko:burner uid=1000 current=wodim", rec_.Services());
    // Has no current field; the event is still reported, and its message is then the translated
    // text alone.
    processContent("Oct 10 10:10:11 h k: qz_dlp_ko:burner uid=1000", rec_.Services());
    // Both events ask for the same three texts in the same order, so nothing is remembered from
    // the first to the second.
    EXPECT_EQ(rec_.translations,
              (std::vector<std::string>{
                  "file outbound reminder", "please go to the assistant to operate the file",
                  "unauthorized burning", "file outbound reminder",
                  "please go to the assistant to operate the file", "unauthorized burning"}));
    ASSERT_EQ(rec_.records.size(), 2u);
    EXPECT_EQ(rec_.records[0].Name, "Burner");
    EXPECT_EQ(rec_.records[0].Message, "wodim<1000:unauthorized burning>");
    EXPECT_EQ(rec_.records[1].Message, "<1000:unauthorized burning>");
    EXPECT_EQ(rec_.records[1].CreatedTime, "2025-10-10 10:10:11");
    EXPECT_EQ(rec_.notifications.size(), 2u);
}

TEST_F(ProcessContentTest, StopsEarly) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // expected in the error log, empty for none
        bool lookedUp;
    };
    const Case cases[] = {
        {"no tag", "Mar  4 09:05:07 host systemd[1]: Started.", "内容解析失败", false},
        {"empty chunk", "", "内容解析失败", false},
        {"tag without stamp", "qz_dlp_ko:file_open uid=1000", "内容解析失败", false},
        {"no uid", "Mar  4 09:05:07 qz_dlp_ko:file_open file=/x", "", false},
        {"unknown user", "Mar  4 09:05:07 qz_dlp_ko:file_open uid=42 file=/x",
         "解析UID失败，错误：user: unknown userid 42", true},
    };
    for (const auto& c : cases) {
        // A new recorder and log directory for each row keep one row's calls and errors from being
        // taken for those of the next.
        Recorder rec;
        test::ScopedLogDir logs;
        processContent(c.text, rec.Services());
        EXPECT_TRUE(rec.notifications.empty() && rec.records.empty() && rec.translations.empty())
            << c.name;
        // Only the unknown user gets as far as the lookup. A missing uid ends the handling before
        // it, and without an error entry.
        EXPECT_EQ(!rec.lookups.empty(), c.lookedUp) << c.name;
        std::string errors = logs.Read("error");
        if (c.error.empty()) {
            EXPECT_EQ(errors, "") << c.name;
        } else {
            // The closing bracket and newline are part of the search, so the expected text must be
            // the end of the log entry and not just its beginning.
            EXPECT_NE(errors.find(c.error + "] \n"), std::string::npos) << c.name << ": " << errors;
        }
    }
}

// Text that is not wholly a number is refused, so "1x" is not read as 1. 99999999999 lies above
// 4294967295, the largest 32-bit unsigned value, and is out of range, while 3999999999 fits and
// fails only because no such user is found. That row assumes the machine has no account with this
// uid.
TEST(UserLookup, ByUid) {
    EXPECT_EQ(getUsernameByUID("0"), "root");
    struct Case {
        std::string uid, error;
    };
    const Case cases[] = {
        {"abc", "strconv.Atoi: parsing \"abc\": invalid syntax"},
        {"", "strconv.Atoi: parsing \"\": invalid syntax"},
        {"1x", "strconv.Atoi: parsing \"1x\": invalid syntax"},
        {"99999999999", "strconv.Atoi: parsing \"99999999999\": value out of range"},
        {"3999999999", "user: unknown userid 3999999999"},
    };
    for (const auto& c : cases) {
        auto r = getUsernameByUID(c.uid);
        ASSERT_FALSE(r.has_value()) << c.uid;
        EXPECT_EQ(r.error().message, c.error);
    }
}

// Walks a hand-built interface list, so the result does not depend on the machine until the last
// step.
TEST(LocalIP, FirstNonLoopbackIPv4) {
    sockaddr_in lo{}, eth{}, eth2{};
    lo.sin_family = eth.sin_family = eth2.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &lo.sin_addr);
    inet_pton(AF_INET, "10.1.2.3", &eth.sin_addr);
    inet_pton(AF_INET, "10.9.9.9", &eth2.sin_addr);
    sockaddr_in6 v6{}, mapped{};
    v6.sin6_family = mapped.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
    // An IPv4 address carried in IPv6 form, which must be reported in dotted IPv4 notation.
    inet_pton(AF_INET6, "::ffff:172.16.0.9", &mapped.sin6_addr);
    sockaddr link{};
    link.sa_family = AF_PACKET;

    ifaddrs n5{}, n4{}, n3{}, n2{}, n1{}, n0{};
    n0 = {&n1, const_cast<char*>("lo"), 0, reinterpret_cast<sockaddr*>(&lo), nullptr, {}, nullptr};
    n1 = {&n2, const_cast<char*>("eth0"), 0, &link, nullptr, {}, nullptr};
    n2 = {&n3, const_cast<char*>("eth0"), 0, nullptr, nullptr, {}, nullptr};
    n3 = {&n4,    const_cast<char*>("eth0"), 0, reinterpret_cast<sockaddr*>(&v6), nullptr, {},
          nullptr};
    n4 = {&n5,    const_cast<char*>("eth0"), 0, reinterpret_cast<sockaddr*>(&eth), nullptr, {},
          nullptr};
    n5 = {nullptr, const_cast<char*>("eth1"), 0, reinterpret_cast<sockaddr*>(&eth2), nullptr, {},
          nullptr};
    EXPECT_EQ(firstNonLoopbackIPv4(&n0), "10.1.2.3");
    // n3 comes before n4, so the mapped address now wins over 10.1.2.3.
    n3.ifa_addr = reinterpret_cast<sockaddr*>(&mapped);
    EXPECT_EQ(firstNonLoopbackIPv4(&n0), "172.16.0.9");
    n0.ifa_next = nullptr;  // loopback only
    EXPECT_EQ(firstNonLoopbackIPv4(&n0), "");
    EXPECT_EQ(firstNonLoopbackIPv4(nullptr), "");

    std::string real = getLocalIP();
    in_addr parsed{};
    // A machine with no address besides loopback gives an empty string, which is accepted.
    if (!real.empty()) {
        EXPECT_EQ(inet_pton(AF_INET, real.c_str(), &parsed), 1) << real;
        EXPECT_FALSE(real.starts_with("127.")) << real;
    }
}

}  // namespace dlp
