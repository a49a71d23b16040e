#pragma once
// A private D-Bus connection, owned: closed and released on every way out.
#include <dbus/dbus.h>

#include <string>

#include "common/Error.hpp"
#include "dbus/Message.hpp"

namespace dlp::dbus {

enum class Bus { System, Session };

// Makes libdbus safe for use from several threads; called before any connection.
void InitThreads();

// Text of a libdbus error: its message, or its name when there is no message.
Error FromDBusError(const DBusError& err);

class Connection {
  public:
    Connection() = default;
    Connection(Connection&& o) noexcept : c_(o.c_) { o.c_ = nullptr; }
    Connection& operator=(Connection&& o) noexcept {
        std::swap(c_, o.c_);
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Connects, authenticates and registers on the bus (Hello), on a connection
    // of our own that no other part of the process shares.
    static Result<Connection> OpenPrivate(Bus bus);
    // The same on the bus at address. (libdbus reads the system bus address from the
    // environment once per process; this one does not cache it.)
    static Result<Connection> OpenPrivateAddress(const std::string& address);

    // Sends call and waits for its reply; an error reply becomes the Error
    // (its text is the error's message, its name kept in ErrorName of the reply).
    // timeoutMs < 0 is libdbus's default reply timeout.
    Result<Message> Call(const Message& call, int timeoutMs = -1) const;
    // Sends call and waits for its answer, error replies included: the bus's refusals,
    // the callee's errors and libdbus's own NoReply after timeoutMs all come back as a
    // message whose ErrorName() names them. Fails only when the call cannot be sent.
    Result<Message> Exchange(const Message& call, int timeoutMs) const;

    DBusConnection* get() const { return c_; }
    std::string UniqueName() const;

  private:
    explicit Connection(DBusConnection* c) : c_(c) {}
    DBusConnection* c_ = nullptr;
};

}  // namespace dlp::dbus
