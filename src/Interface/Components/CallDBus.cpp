/*
 * Makes one method call on the system or session bus and accepts only a reply that holds a single
 * string. Both entry points take the same path: reject empty arguments, map the bus name, check
 * the other names, open a private connection, send the call, then count, unwrap and type-check the
 * reply. They differ in their error wording and in whether the string is printed or returned.
 */
#include "Interface/Components/CallDBus.hpp"

#include "common/ConsoleLine.hpp"
#include "dbus/Connection.hpp"

namespace dlp {
namespace {

Result<dbus::Bus> busOf(const std::string& sessionOrSystem) {
    if (sessionOrSystem == "system") return dbus::Bus::System;
    if (sessionOrSystem == "session") return dbus::Bus::Session;
    // The text is empty because both callers replace it with a message of their own.
    return Fail("");
}

dbus::Message makeCall(const std::string& dest, const std::string& path, const std::string& method,
                       const DBusArgs& args) {
    // Splits at the last dot: "org.example.Iface.Get" gives the interface "org.example.Iface" and
    // the member "Get". Names without a dot have been turned away by validNames before this runs.
    auto dot = method.rfind('.');
    std::string iface = dot == std::string::npos ? "" : method.substr(0, dot);
    std::string member = dot == std::string::npos ? method : method.substr(dot + 1);
    auto msg = dbus::Message::MethodCall(dest, path, iface, member);
    msg.Append(args);
    return msg;
}

// A variant is unwrapped to the value it holds.
const dbus::Value& unwrapVariant(const dbus::Value& v) {
    // Only one layer comes off: a variant inside a variant is returned with signature "v" and then
    // fails the callers' type check. The result refers into v, so the reply's values must outlive
    // it.
    if (v.signature == "v") {
        const auto* inner = std::get_if<std::vector<dbus::Value>>(&v.content);
        if (inner && inner->size() == 1) return (*inner)[0];
    }
    return v;
}

Error wrongCount(size_t n) {
    return Error("wrong number of values in the reply: got " + std::to_string(n) + ", want 1");
}

// Validity of names is checked before libdbus sees them: it aborts on invalid ones.
bool validNames(const std::string& dest, const std::string& path, const std::string& method) {
    auto dot = method.rfind('.');
    // Without a dot the chain stops before the interface and member are cut out. An interface name
    // itself needs a dot, so "Iface.Get" is refused just as "Get" is.
    return dbus_validate_bus_name(dest.c_str(), nullptr) &&
           dbus_validate_path(path.c_str(), nullptr) && dot != std::string::npos &&
           dbus_validate_interface(method.substr(0, dot).c_str(), nullptr) &&
           dbus_validate_member(method.substr(dot + 1).c_str(), nullptr);
}

}  // namespace

Status DBusCall(const std::string& sessionOrSystem, const std::string& dest,
                const std::string& path, const std::string& method, const DBusArgs& args) {
    if (sessionOrSystem.empty() || dest.empty() || path.empty() || method.empty())
        return Fail(" Parameters sessionOrSystem, dest, path, method are not allowed empty");
    auto bus = busOf(sessionOrSystem);
    if (!bus) return Fail(" Parameter sessionOrSystem is required as session or system");
    if (!validNames(dest, path, method))
        return Fail("invalid bus name, object path or method name");

    auto conn = dbus::Connection::OpenPrivate(*bus);
    if (!conn) return Fail(conn.error());
    auto reply = conn->Call(makeCall(dest, path, method, args));
    if (!reply) return Fail(reply.error());

    auto values = reply->Read();
    if (values.size() != 1) return Fail(wrongCount(values.size()));
    const auto& v = unwrapVariant(values[0]);
    const std::string* s = v.AsString();
    // The signature is tested as well as the stored value, so a string-like value of another D-Bus
    // type, such as an object path, is refused.
    if (!s || v.signature != "s")
        return Fail("type mismatch: the reply holds " + dbus::TypeName(v.signature) +
                    ", want string");
    WriteStdoutLine("Output parameter: " + *s);
    return {};
}

Result<std::string> CallDBusMethod(const std::string& sessionOrSystem, const std::string& dest,
                                   const std::string& path, const std::string& method,
                                   const DBusArgs& args) {
    if (sessionOrSystem.empty() || dest.empty() || path.empty() || method.empty())
        return Fail(" Parameters sessionOrSystem, dest, path, method cannot be empty");
    auto bus = busOf(sessionOrSystem);
    if (!bus) return Fail("sessionOrSystem must be 'session' or 'system'");
    if (!validNames(dest, path, method))
        return Fail("DBus call failed: invalid bus name, object path or method name");

    auto conn = dbus::Connection::OpenPrivate(*bus);
    if (!conn) return Fail(Error::Wrap("failed to connect to DBus: ", conn.error()));
    auto reply = conn->Call(makeCall(dest, path, method, args));
    if (!reply) return Fail(Error::Wrap("DBus call failed: ", reply.error()));

    auto values = reply->Read();
    if (values.size() != 1)
        return Fail(Error::Wrap("failed to unpack DBus return value: ", wrongCount(values.size())));
    const auto& v = unwrapVariant(values[0]);
    if (v.signature != "s") return Fail("unexpected return type: " + dbus::TypeName(v.signature));
    // v refers into the local values, so the string is copied into the result before they are
    // destroyed.
    return *v.AsString();
}

}  // namespace dlp
