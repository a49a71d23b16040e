#include "DaemonClient.hpp"

#include "Interface/BusContract.hpp"

namespace dlpctl {
namespace {

using dlp::Fail;
using dlp::dbus::Value;

// Needs a value that holds a string, as the pointer is not tested. The reference points into v and
// must not outlive it.
const std::string& Text(const Value& v) {
    return *v.AsString();
}
// For arrays and structs, which both keep their members in a vector. std::get throws if v holds
// anything else, so the signature must have been checked first.
const std::vector<Value>& Items(const Value& v) {
    return std::get<std::vector<Value>>(v.content);
}
std::vector<std::string> Texts(const Value& v) {
    std::vector<std::string> out;
    for (const Value& item : Items(v)) out.push_back(Text(item));
    return out;
}

}  // namespace

// Errors that a user can act on get plain words; the rest show the D-Bus error name and its text.
std::string BusErrorLine(std::string_view name, std::string_view text) {
    if (name == DBUS_ERROR_ACCESS_DENIED) return "permission denied: run as root";
    if (name == DBUS_ERROR_SERVICE_UNKNOWN || name == DBUS_ERROR_NAME_HAS_NO_OWNER)
        return "the daemon is not running (" + std::string(dlp::kBusName) + " has no owner)";
    return "dlpctl: " + std::string(name) + ": " + std::string(text);
}

dlp::Result<DaemonClient> DaemonClient::Connect(const std::string& address) {
    // A private connection is not shared with other users of libdbus in the process.
    auto conn = address.empty() ? dlp::dbus::Connection::OpenPrivate(dlp::dbus::Bus::System)
                                : dlp::dbus::Connection::OpenPrivateAddress(address);
    if (!conn) return Fail("dlpctl: cannot connect to the bus: " + conn.error().message);
    return DaemonClient(std::move(*conn));
}

// Three kinds of failure come back: no reply, an error reply, and a reply of the wrong type. On
// success the values match replySignature, so for a signature of one complete type at(0) exists.
dlp::Result<std::vector<Value>> DaemonClient::Call(const char* member,
                                                   const std::vector<dlp::dbus::Arg>& args,
                                                   std::string_view replySignature,
                                                   std::chrono::milliseconds deadline) const {
    auto call = dlp::dbus::Message::MethodCall(dlp::kBusName, dlp::kObjectPath,
                                               dlp::kControlInterface, member);
    call.Append(args);
    auto reply = conn_.Exchange(call, static_cast<int>(deadline.count()));
    if (!reply) return Fail("dlpctl: " + std::string(member) + ": " + reply.error().message);
    std::vector<Value> values = reply->Read();
    // Tested before the signature, because an error reply carries its own body, not the one the
    // method promises.
    if (reply->IsError()) {
        // An error reply may have no body or one that does not start with a string; its text is
        // then empty.
        const std::string text = !values.empty() && values[0].AsString() ? Text(values[0]) : "";
        dlp::Error e(BusErrorLine(reply->ErrorName(), text));
        // Errors raised by the bus, such as a missing owner or denied access, get no cause, so
        // Status ends on them instead of listing them as unreadable values.
        if (reply->ErrorName() == dlp::kErrorType) e.cause = std::make_shared<dlp::Error>(text);
        return Fail(std::move(e));
    }
    if (reply->Signature() != replySignature)
        return Fail("dlpctl: " + std::string(member) + " answered " +
                    dlp::dbus::TypeName(reply->Signature()) + ", not " +
                    dlp::dbus::TypeName(replySignature));
    return values;
}

// Two layers can fail: the call itself, and a call that went through but was answered with some
// other string, which is quoted in the error.
dlp::Status DaemonClient::Change(const char* member, const std::vector<dlp::dbus::Arg>& args,
                                 std::chrono::milliseconds deadline) const {
    auto reply = Call(member, args, "s", deadline);
    if (!reply) return Fail(reply.error());
    if (Text(reply->at(0)) != "success")
        return Fail("dlpctl: " + std::string(member) + " refused: it answered \"" +
                    Text(reply->at(0)) + "\"");
    return {};
}

dlp::Result<int32_t> DaemonClient::Switch(const char* getter) const {
    auto reply = Call(getter, {}, "i");
    if (!reply) return Fail(reply.error());
    // Integers are held as int64_t; the signature "i" means the value came as 32 bits, so the cast
    // loses nothing.
    return static_cast<int32_t>(std::get<int64_t>(reply->at(0).content));
}

dlp::Status DaemonClient::SetSwitch(const char* setter, int32_t value) const {
    return Change(setter, {value});
}

dlp::Result<std::vector<std::string>> DaemonClient::Devices() const {
    auto reply =
        Call(dlp::method::kGetDevicesList, {int32_t{0}}, "as");  // 0: USB disks and optical discs
    if (!reply) return Fail(reply.error());
    return Texts(reply->at(0));
}

dlp::Result<dlp::KeywordStrategy> DaemonClient::KeywordStrategy(const char* detail) const {
    auto reply = Call(detail, {}, dlp::kKeywordStrategySignature);
    if (!reply) return Fail(reply.error());
    const auto& f = Items(reply->at(0));
    return dlp::KeywordStrategy{Text(f[0]), Text(f[1]), Texts(f[2])};
}

dlp::Result<dlp::WatermarkStrategyParameter> DaemonClient::WatermarkStrategy(
    const char* detail) const {
    auto reply = Call(detail, {}, dlp::kWatermarkStrategySignature);
    if (!reply) return Fail(reply.error());
    const auto& f = Items(reply->at(0));
    return dlp::WatermarkStrategyParameter{Text(f[0]), Text(f[1])};
}

dlp::Status DaemonClient::Store(const char* store, const dlp::KeywordStrategy& r) const {
    // The method takes three arguments, so an absent keyword list is sent as an empty array rather
    // than left out.
    return Change(store,
                  {r.KeywordsId, r.KeywordsName, r.Keywords.value_or(std::vector<std::string>{})});
}

dlp::Status DaemonClient::Store(const char* store, const dlp::WatermarkStrategyParameter& r) const {
    return Change(store, {r.WatermarkId, r.WatermarkText});
}

dlp::Result<bool> DaemonClient::Check(const std::vector<std::string>& files) const {
    auto reply = Call(dlp::method::kSensitiveInformationCheck, {std::string("dlpctl"), files}, "i",
                      kCheckDeadline);
    if (!reply) return Fail(reply.error());
    return std::get<int64_t>(reply->at(0).content) == 1;
}

dlp::Status DaemonClient::Transfer(const std::string& order, const std::string& file,
                                   const std::string& sha256, const std::string& dest,
                                   int channel) const {
    return Change(dlp::method::kConfigPolicy,
                  {order, file, sha256, dest, static_cast<int32_t>(channel)}, kTransferDeadline);
}

}  // namespace dlpctl
