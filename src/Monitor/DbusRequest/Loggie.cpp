/*
 * Serialises an audit record by walking a table that pairs each JSON key with a pointer to a
 * string member, then sends the text through CallWithJson. The table's order is the order of the
 * keys in the output, and the boolean follows after the loop.
 */
#include "Monitor/DbusRequest/Loggie.hpp"

#include <array>
#include <utility>

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/JsonWriter.hpp"

namespace dlp {
namespace {

using Member = std::pair<std::string_view, std::string LoggieData::*>;

// A string added to LoggieData stays out of the JSON until it gets a row here. The size must grow
// with the rows: too small a number does not compile, while too large a one leaves trailing rows
// with an empty key and a null member pointer. "hostname" and "host_name" are separate keys,
// filled from Hostname and HostName.
constexpr std::array<Member, 42> kStringMembers{{
    {"time", &LoggieData::CreatedTime},
    {"hostname", &LoggieData::Hostname},
    {"ip", &LoggieData::IP},
    {"name", &LoggieData::Name},
    {"lv", &LoggieData::Level},
    {"message", &LoggieData::Message},
    {"user_name", &LoggieData::UserName},
    {"user_full_name", &LoggieData::UserFullName},
    {"user_enabled_status", &LoggieData::UserEnabledStatus},
    {"user_zup_unique_id", &LoggieData::UserZupUniqueID},
    {"user_employed", &LoggieData::UserEmployed},
    {"user_employed_time", &LoggieData::UserEmployedTime},
    {"user_area_name", &LoggieData::UserAreaName},
    {"user_origin", &LoggieData::UserOrigin},
    {"user_tel", &LoggieData::UserTel},
    {"user_job_id", &LoggieData::UserJobID},
    {"user_email", &LoggieData::UserEmail},
    {"user_area_id", &LoggieData::UserAreaID},
    {"user_group_name", &LoggieData::UserGroupName},
    {"user_group_id", &LoggieData::UserGroupID},
    {"host_name", &LoggieData::HostName},
    {"sri", &LoggieData::SRI},
    {"basic_data_ip", &LoggieData::BasicDataIP},
    {"operate_system", &LoggieData::OperateSystem},
    {"kernel", &LoggieData::Kernel},
    {"environment", &LoggieData::Environment},
    {"quelto_client_version", &LoggieData::QueltoClientVersion},
    {"mac", &LoggieData::Mac},
    {"host_area_name", &LoggieData::HostAreaName},
    {"host_serial_no", &LoggieData::HostSerialNo},
    {"host_zup_registry_status", &LoggieData::HostZupRegistryStatus},
    {"local_user_status", &LoggieData::LocalUserStatus},
    {"host_enabled_status", &LoggieData::HostEnabledStatus},
    {"host_area", &LoggieData::HostArea},
    {"host_area_id", &LoggieData::HostAreaID},
    {"devsn", &LoggieData::Devsn},
    {"host_group_name", &LoggieData::HostGroupName},
    {"host_group_id", &LoggieData::HostGroupID},
    {"quelto_agent_version", &LoggieData::QueltoAgentVersion},
    {"wej_version", &LoggieData::WejVersion},
    {"zup_client_version", &LoggieData::ZupClientVersion},
    {"zup_daemon_version", &LoggieData::ZupDaemonVersion},
}};

}  // namespace

std::string ToJson(const LoggieData& data) {
    JsonWriter w;
    w.BeginObject();
    // The member pointer picks the field from this record, so the first row writes
    // data.CreatedTime under "time". Empty strings are written too, which keeps every key present.
    for (const auto& [key, field] : kStringMembers) w.Key(key).String(data.*field);
    // A bool does not fit the table's pointer-to-string type, so it is written by hand.
    w.Key("domain_state").Bool(data.DomainState);
    w.EndObject();
    return w.Take();
}

void SendToLoggie(LoggieData data) {
    std::string json = ToJson(data);
    if (auto sent = CallWithJson(kLoggieEndpoint, json); !sent) {
        LogError("连接loggie接口失败，错误：" + sent.error().message);
        return;
    }
    LogDebug("完成上报日志调用" + json);
}

}  // namespace dlp
