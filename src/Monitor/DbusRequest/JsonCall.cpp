#include "Monitor/DbusRequest/JsonCall.hpp"

#include "dbus/Connection.hpp"

namespace dlp {

Status CallWithJson(const JsonEndpoint& endpoint, const std::string& json) {
    auto conn = dbus::Connection::OpenPrivate(dbus::Bus::System);
    if (!conn) return Fail(conn.error());
    auto call =
        dbus::Message::MethodCall(std::string(endpoint.busName), std::string(endpoint.path),
                                  std::string(endpoint.interface), std::string(endpoint.member));
    call.Append(dbus::Arg(json));
    // libdbus's default reply timeout bounds the wait, so a peer that never
    // answers cannot keep the monitor's event task blocked for good.
    (void)conn->Call(call);
    return {};
}

}  // namespace dlp
