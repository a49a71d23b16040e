#pragma once
// The audit record handed to the log-transmit service for every blocked transfer
// or burn: 42 strings and one boolean, every key always present.
#include <string>
#include <string_view>

#include "Monitor/DbusRequest/JsonCall.hpp"

namespace dlp {

inline constexpr JsonEndpoint kLoggieEndpoint{"org.log.sys_transmit", "/org/log/sys_transmit",
                                              "org.log.transmit", "log_transmit"};
inline constexpr std::string_view kLoggieLevel = "debug";

// Default-constructed, it is the template of every record: all strings empty
// but Level ("debug"), DomainState false.
struct LoggieData {
    std::string CreatedTime;
    std::string Hostname;
    std::string IP;
    std::string Name;
    std::string Level = std::string(kLoggieLevel);
    std::string Message;
    std::string UserName;
    std::string UserFullName;
    std::string UserEnabledStatus;
    std::string UserZupUniqueID;
    std::string UserEmployed;
    std::string UserEmployedTime;
    std::string UserAreaName;
    std::string UserOrigin;
    std::string UserTel;
    std::string UserJobID;
    std::string UserEmail;
    std::string UserAreaID;
    std::string UserGroupName;
    std::string UserGroupID;
    std::string HostName;
    std::string SRI;
    std::string BasicDataIP;
    std::string OperateSystem;
    std::string Kernel;
    std::string Environment;
    std::string QueltoClientVersion;
    std::string Mac;
    std::string HostAreaName;
    std::string HostSerialNo;
    std::string HostZupRegistryStatus;
    std::string LocalUserStatus;
    std::string HostEnabledStatus;
    std::string HostArea;
    std::string HostAreaID;
    std::string Devsn;
    std::string HostGroupName;
    std::string HostGroupID;
    std::string QueltoAgentVersion;
    std::string WejVersion;
    std::string ZupClientVersion;
    std::string ZupDaemonVersion;
    bool DomainState = false;
};

// The compact JSON text, keys in the record's order.
std::string ToJson(const LoggieData& data);

// Sends the record on a connection of its own; failures are logged, never returned.
void SendToLoggie(LoggieData data);

}  // namespace dlp
