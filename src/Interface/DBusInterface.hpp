#pragma once
// The D-Bus service: the control object and its introspection data on a private
// system-bus connection, under the well-known name, for the life of the process.
#include <stop_token>
#include <vector>

#include "Interface/BusContract.hpp"
#include "Interface/Controllers/TransferControl.hpp"
#include "dbus/ObjectServer.hpp"

namespace dlp {

inline constexpr const char* kIntrospectableInterface = "org.freedesktop.DBus.Introspectable";

// The nineteen methods of the control interface, bound to tc.
std::vector<dbus::Method> ControlMethods(const TransferControl& tc);

// The service task: connects, exports, claims the name and serves until a stop is
// requested, then returns. Ends the process with status 1 when the name is taken, the
// bus is unreachable or the connection is lost.
void DBusInterface(std::stop_token stop = {});

}  // namespace dlp
