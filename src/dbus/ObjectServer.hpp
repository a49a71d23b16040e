#pragma once
// Serves exported methods on one connection: a main loop on the connection's
// file descriptors, and bounded pools of worker threads for the calls that can
// take long, one pool per lane, so that one kind of slow call (a flood of keyword
// checks) never delays another (a transfer). Quick calls run on the loop itself, so
// they are answered however busy the pools are; a call that finds its pool's queue
// full is answered LimitsExceeded. Calls whose arguments do not match the method's signature are
// refused before any method code runs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbus/Connection.hpp"

namespace dlp::dbus {

// Where a method's calls run.
enum class Lane {
    Loop,    // on the main loop: short work that never waits on a peer or a large file
    Calls,   // the pool of slow calls
    Checks,  // a pool of its own, for calls that read many files
};

struct Method {
    std::string interface;
    std::string member;
    std::string inSignature;                         // e.g. "sssi"
    std::function<Message(const Message&)> handler;  // returns the reply or an error reply
    Lane lane = Lane::Calls;
};

// Worker threads of each pool of a server and the calls that may wait for one.
inline constexpr size_t kCallWorkers = 16;
inline constexpr size_t kCallQueue = 256;

class ObjectServer {
  public:
    explicit ObjectServer(Connection& conn);
    ~ObjectServer();
    ObjectServer(const ObjectServer&) = delete;
    ObjectServer& operator=(const ObjectServer&) = delete;

    // Makes methods reachable at path; calls to other members are answered
    // UnknownMethod by libdbus.
    void Export(const std::string& path, std::vector<Method> methods);

    // dbus_bus_request_name; the reply code (1 = primary owner) or the error.
    Result<int> RequestName(const std::string& name, unsigned flags) const;

    // Serves until the connection is lost (an error) or Stop is called (success).
    Status Run();
    // Makes Run return; callable from any thread.
    void Stop();

    struct Impl;

  private:
    Connection& conn_;
    std::unique_ptr<Impl> impl_;
};

inline constexpr const char* kErrorInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
inline constexpr const char* kErrorLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";
inline constexpr const char* kBusyText = "too many calls in progress; try again later";
inline constexpr const char* kInvalidArgsText = "Invalid type / number of args";

}  // namespace dlp::dbus
