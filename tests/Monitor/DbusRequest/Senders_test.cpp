/*
 * Checks the exact JSON that ToJson produces for a notification and for a log record, and the
 * error records the two senders write when the system bus cannot be reached. The texts are
 * compared as bytes, so a change to key order, default values or escaping shows up here.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "Monitor/DbusRequest/DlpNotification.hpp"
#include "Monitor/DbusRequest/Loggie.hpp"
#include "support/ScopedLogDir.hpp"

namespace dlp {

TEST(Senders, NotificationJsonBytes) {
    EXPECT_EQ(
        ToJson(NotificationParams{"文件外发提醒", "请前往助手操作文件/home/u/a&b<c>.txt"}),
        R"({"title":"文件外发提醒","content":"请前往助手操作文件/home/u/a\u0026b\u003cc\u003e.txt",)"
        R"("urgency":1,"timeout":9500})");
}

TEST(Senders, LoggieJsonBytesOfTemplate) {
    // Fields that were never set are still written, as empty strings; lv and domain_state alone
    // have other defaults.
    EXPECT_EQ(
        ToJson(LoggieData{}),
        R"({"time":"","hostname":"","ip":"","name":"","lv":"debug","message":"","user_name":"",)"
        R"("user_full_name":"","user_enabled_status":"","user_zup_unique_id":"","user_employed":"",)"
        R"("user_employed_time":"","user_area_name":"","user_origin":"","user_tel":"","user_job_id":"",)"
        R"("user_email":"","user_area_id":"","user_group_name":"","user_group_id":"","host_name":"",)"
        R"("sri":"","basic_data_ip":"","operate_system":"","kernel":"","environment":"",)"
        R"("quelto_client_version":"","mac":"","host_area_name":"","host_serial_no":"",)"
        R"("host_zup_registry_status":"","local_user_status":"","host_enabled_status":"","host_area":"",)"
        R"("host_area_id":"","devsn":"","host_group_name":"","host_group_id":"",)"
        R"("quelto_agent_version":"","wej_version":"","zup_client_version":"","zup_daemon_version":"",)"
        R"("domain_state":false})");
}

TEST(Senders, LoggieJsonBytesOfFilledRecord) {
    LoggieData d;
    d.CreatedTime = "2025-03-04 09:05:07";
    d.Hostname = "alice";
    d.UserName = "alice";
    d.IP = "10.0.0.5";
    d.Name = "FileCopy";
    // The last byte, FF, is not valid UTF-8. It comes out as the replacement character, EF BF BD,
    // so the JSON stays valid text.
    d.Message = "文档/media/a&b.txt未经审批外发\xFF";
    std::string json = ToJson(d);
    EXPECT_TRUE(json.starts_with(
        R"({"time":"2025-03-04 09:05:07","hostname":"alice","ip":"10.0.0.5","name":"FileCopy",)"
        R"("lv":"debug","message":"文档/media/a\u0026b.txt未经审批外发)"
        "\xEF\xBF\xBD"
        R"(","user_name":"alice",)"
        R"("user_full_name":"",)"))
        << json;
    EXPECT_TRUE(json.ends_with(R"("zup_daemon_version":"","domain_state":false})")) << json;
    size_t keys = 0;
    // A quote followed by a colon marks the end of a key. The count holds because no sample value
    // contains that pair.
    for (size_t p = json.find("\":"); p != std::string::npos; p = json.find("\":", p + 1)) ++keys;
    EXPECT_EQ(keys, 43u);
}

// Without a reachable system bus each sender writes its connection-failure record
// and no completion record.
TEST(Senders, UnreachableBusIsLogged) {
    test::ScopedLogDir logs;
    std::string socket = (logs.dir() / "no-bus").string();
    ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1), 0);
    SendDlpNotification("t", "c");
    SendToLoggie(LoggieData{});
    std::string errors = logs.Read("error");
    EXPECT_NE(errors.find("连接通知接口失败，错误："), std::string::npos) << errors;
    EXPECT_NE(errors.find("连接loggie接口失败，错误："), std::string::npos) << errors;
    EXPECT_EQ(logs.Read("debug"), "");
}

}  // namespace dlp
