#include "Monitor/MonitorDlpTask/LocalIP.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace dlp {

std::string firstNonLoopbackIPv4(const ifaddrs* list) {
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (!a->ifa_addr) continue;
        in_addr v4{};
        if (a->ifa_addr->sa_family == AF_INET) {
            v4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (!IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) continue;
            std::memcpy(&v4, v6->sin6_addr.s6_addr + 12, sizeof v4);
        } else {
            continue;
        }
        if ((ntohl(v4.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &v4, text, sizeof text)) return text;
    }
    return "";
}

std::string getLocalIP() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string ip = firstNonLoopbackIPv4(list);
    freeifaddrs(list);
    return ip;
}

}  // namespace dlp
