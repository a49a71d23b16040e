/*
 * Opens private bus connections and makes blocking calls on them, turning libdbus's error structs
 * and raw pointers into owned results. Both ways of opening set up libdbus's threading first. Call
 * and Exchange differ in what becomes of an error reply: the first makes it an Error, the second
 * returns it as a message.
 */
#include "dbus/Connection.hpp"

#include <mutex>

namespace dlp::dbus {

void InitThreads() {
    static std::once_flag once;
    std::call_once(once, [] { dbus_threads_init_default(); });
}

Error FromDBusError(const DBusError& err) {
    Error e(err.message && *err.message ? err.message : (err.name ? err.name : "D-Bus error"));
    return e;
}

namespace {
struct ScopedError {
    DBusError e;
    ScopedError() { dbus_error_init(&e); }
    ~ScopedError() { dbus_error_free(&e); }
};
}  // namespace

Connection::~Connection() {
    if (c_) {
        // libdbus requires a private connection to be closed before its last reference goes;
        // dropping the reference alone does not close it.
        dbus_connection_close(c_);
        dbus_connection_unref(c_);
    }
}

Result<Connection> Connection::OpenPrivate(Bus bus) {
    InitThreads();
    ScopedError err;
    DBusConnection* c =
        dbus_bus_get_private(bus == Bus::System ? DBUS_BUS_SYSTEM : DBUS_BUS_SESSION, &err.e);
    if (!c) return Fail(FromDBusError(err.e));
    // Connections from dbus_bus_get_private start with exit-on-disconnect set, which would end the
    // whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    return Connection(c);
}

Result<Connection> Connection::OpenPrivateAddress(const std::string& address) {
    InitThreads();
    ScopedError err;
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &err.e);
    if (!c) return Fail(FromDBusError(err.e));
    // Owned from here on, so a failed registration below also closes the connection.
    Connection conn(c);
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    if (!dbus_bus_register(c, &err.e)) return Fail(FromDBusError(err.e));
    return conn;
}

Result<Message> Connection::Call(const Message& call, int timeoutMs) const {
    ScopedError err;
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(c_, call.get(), timeoutMs, &err.e);
    if (!reply) return Fail(FromDBusError(err.e));
    return Message(reply);
}

Result<Message> Connection::Exchange(const Message& call, int timeoutMs) const {
    DBusPendingCall* pending = nullptr;
    // On a closed connection libdbus can report success and still leave pending null, so both are
    // tested.
    if (!dbus_connection_send_with_reply(c_, call.get(), &pending, timeoutMs) || !pending)
        return Fail("the call could not be sent: the connection is closed");
    dbus_pending_call_block(pending);
    // Stealing hands over the reply's reference, which Message adopts; the pending call has its
    // own reference, released next.
    Message reply(dbus_pending_call_steal_reply(pending));
    dbus_pending_call_unref(pending);
    if (!reply) return Fail("the call ended without a reply");
    return reply;
}

std::string Connection::UniqueName() const {
    const char* n = dbus_bus_get_unique_name(c_);
    return n ? n : "";
}

}  // namespace dlp::dbus
