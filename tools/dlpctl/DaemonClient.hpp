#pragma once
// dlpctl's connection to the daemon: typed calls of its methods, each with a deadline.
// An error's message is the one line dlpctl prints; when the daemon itself answered the
// error (its ErrorType), the error wraps the daemon's own text as its cause.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Interface/Requests/Parameters.hpp"
#include "common/Error.hpp"
#include "dbus/Connection.hpp"

namespace dlpctl {

inline constexpr std::chrono::milliseconds kCallDeadline = std::chrono::seconds(30);
// The check extracts every file's text, archives and documents included.
inline constexpr std::chrono::milliseconds kCheckDeadline = std::chrono::minutes(10);
// ConfigPolicy hashes the whole file before it answers.
inline constexpr std::chrono::milliseconds kTransferDeadline = std::chrono::minutes(10);

// The line printed for a D-Bus error reply.
std::string BusErrorLine(std::string_view name, std::string_view text);

class DaemonClient {
  public:
    // The bus at address, or the system bus when it is empty.
    static dlp::Result<DaemonClient> Connect(const std::string& address);

    dlp::Result<int32_t> Switch(const char* getter) const;
    dlp::Status SetSwitch(const char* setter, int32_t value) const;
    // Mount points of writable USB disks and optical discs.
    dlp::Result<std::vector<std::string>> Devices() const;
    dlp::Result<dlp::KeywordStrategy> KeywordStrategy(const char* detail) const;
    dlp::Result<dlp::WatermarkStrategyParameter> WatermarkStrategy(const char* detail) const;
    dlp::Status Store(const char* store, const dlp::KeywordStrategy& r) const;
    dlp::Status Store(const char* store, const dlp::WatermarkStrategyParameter& r) const;
    // The burn check of absolute paths: true when a file holds a keyword.
    dlp::Result<bool> Check(const std::vector<std::string>& files) const;
    // ConfigPolicy: the daemon checks the file, its hash and the medium, then starts the
    // copy in the background.
    dlp::Status Transfer(const std::string& order, const std::string& file,
                         const std::string& sha256, const std::string& dest, int channel) const;

  private:
    explicit DaemonClient(dlp::dbus::Connection conn) : conn_(std::move(conn)) {}
    // The reply's values, which must have the signature replySignature.
    dlp::Result<std::vector<dlp::dbus::Value>> Call(
        const char* member, const std::vector<dlp::dbus::Arg>& args,
        std::string_view replySignature, std::chrono::milliseconds deadline = kCallDeadline) const;
    // A call answered with the one string "success".
    dlp::Status Change(const char* member, const std::vector<dlp::dbus::Arg>& args,
                       std::chrono::milliseconds deadline = kCallDeadline) const;

    dlp::dbus::Connection conn_;
};

}  // namespace dlpctl
