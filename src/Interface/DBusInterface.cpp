#include "Interface/DBusInterface.hpp"

#include <cstdlib>

#include "Interface/InterfaceIntroduction.hpp"
#include "common/ConsoleLine.hpp"
#include "dbus/Connection.hpp"

namespace dlp {
namespace {

using dbus::Message;
using Args = std::vector<dbus::Value>;

// Arguments are read only after the call's signature matched the method's.
std::string str(const dbus::Value& v) {
    return *v.AsString();
}
int32_t i32(const dbus::Value& v) {
    // An integer argument is held as int64_t; one that arrived as type i fits int32_t, so the cast
    // loses nothing.
    return static_cast<int32_t>(std::get<int64_t>(v.content));
}
std::vector<std::string> strs(const dbus::Value& v) {
    std::vector<std::string> out;
    for (const auto& item : std::get<std::vector<dbus::Value>>(v.content)) out.push_back(str(item));
    return out;
}

// The put overloads pick the wire form from the reply type. A new one has to stand above answer,
// because for types such as std::string and int32_t the template finds only overloads declared
// before it.
void put(Message& m, const std::string& s) {
    m.Append(s);
}
void put(Message& m, int32_t i) {
    m.Append(i);
}
void put(Message& m, const std::vector<std::string>& list) {
    m.Append(list);
}
void put(Message& m, const KeywordStrategy& r) {
    // Absent keywords are sent as an empty array, so the struct has the same three fields either
    // way.
    m.AppendStruct({r.KeywordsId, r.KeywordsName, r.Keywords.value_or(std::vector<std::string>{})});
}
void put(Message& m, const WatermarkStrategyParameter& r) {
    m.AppendStruct({r.WatermarkId, r.WatermarkText});
}

// An error reply carries the interface's single error name with the method's text; clients can
// tell failures apart only by that text.
template <class T>
Message answer(const Message& call, const Reply<T>& r) {
    if (!r) return Message::ErrorReply(call, kErrorType, r.error());
    Message m = Message::MethodReturn(call);
    put(m, *r);
    return m;
}

// Leaves at once without running destructors or exit handlers, so other threads never meet objects
// that are being torn down.
[[noreturn]] void exitProcess(int status) {
    std::_Exit(status);
}

}  // namespace

std::vector<dbus::Method> ControlMethods(const TransferControl& tc) {
    // Switches and strategies are small files: they are answered on the main loop,
    // whatever the worker pools are busy with. The copy, the device list (udevadm) and
    // the print confirmation (a socket) go to the pool of slow calls; the sensitive
    // check, which reads any number of files, to a pool of its own.
    auto bind = [&tc](const char* name, const char* sig, auto call, dbus::Lane lane) {
        return dbus::Method{kControlInterface, name, sig,
                            [&tc, call](const Message& c) {
                                Args a = c.Read();
                                return answer(c, call(tc, a));
                            },
                            lane};
    };
    auto m = [&bind](const char* name, const char* sig, auto call) {
        return bind(name, sig, call, dbus::Lane::Loop);
    };
    auto slow = [&bind](const char* name, const char* sig, auto call) {
        return bind(name, sig, call, dbus::Lane::Calls);
    };
    using T = const TransferControl&;
    using A = const Args&;
    return {
        slow(method::kConfigPolicy, "ssssi",
             [](T t, A a) {
                 return t.ConfigPolicy(str(a[0]), str(a[1]), str(a[2]), str(a[3]), i32(a[4]));
             }),
        m(method::kGetConfig, "", [](T t, A) { return t.GetConfig(); }),
        slow(method::kGetDevicesList, "i", [](T t, A a) { return t.GetDevicesList(i32(a[0])); }),
        m(method::kSetConfig, "i", [](T t, A a) { return t.SetConfig(i32(a[0])); }),
        m(method::kGetPrinterSwitch, "", [](T t, A) { return t.GetPrinterSwitch(); }),
        m(method::kSetPrinterSwitch, "i", [](T t, A a) { return t.SetPrinterSwitch(i32(a[0])); }),
        m(method::kPrinterStrategy, "ssas",
          [](T t, A a) { return t.PrinterStrategy(str(a[0]), str(a[1]), strs(a[2])); }),
        m(method::kPrinterStrategyDetail, "", [](T t, A) { return t.PrinterStrategyDetail(); }),
        slow(method::kPrinterConfirm, "is",
             [](T t, A a) { return t.PrinterConfirm(i32(a[0]), str(a[1])); }),
        m(method::kGetWatermarkSwitch, "", [](T t, A) { return t.GetWatermarkSwitch(); }),
        m(method::kSetWatermarkSwitch, "i",
          [](T t, A a) { return t.SetWatermarkSwitch(i32(a[0])); }),
        m(method::kWatermarkStrategy, "ss",
          [](T t, A a) { return t.WatermarkStrategy(str(a[0]), str(a[1])); }),
        m(method::kWatermarkStrategyDetail, "", [](T t, A) { return t.WatermarkStrategyDetail(); }),
        m(method::kSetScreenRecordingSwitch, "i",
          [](T t, A a) { return t.SetScreenRecordingSwitch(i32(a[0])); }),
        m(method::kSetBurnSwitch, "i", [](T t, A a) { return t.SetBurnSwitch(i32(a[0])); }),
        m(method::kGetBurnSwitch, "", [](T t, A) { return t.GetBurnSwitch(); }),
        m(method::kBurnStrategy, "ssas",
          [](T t, A a) { return t.BurnStrategy(str(a[0]), str(a[1]), strs(a[2])); }),
        m(method::kBurnStrategyDetail, "", [](T t, A) { return t.BurnStrategyDetail(); }),
        // The check reads files as its caller: the sender goes with the arguments.
        dbus::Method{kControlInterface, method::kSensitiveInformationCheck, "sas",
                     [&tc](const Message& c) {
                         Args a = c.Read();
                         return answer(
                             c, tc.SensitiveInformationCheck(str(a[0]), strs(a[1]), c.Sender()));
                     },
                     dbus::Lane::Checks},
    };
}

void DBusInterface(std::stop_token stop) {
    static const TransferControl control;
    auto conn = dbus::Connection::OpenPrivate(dbus::Bus::System);
    if (!conn) {
        WriteStdoutLine(conn.error().message);
        exitProcess(1);
    }
    dbus::ObjectServer server(*conn);
    server.Export(kObjectPath, ControlMethods(control));
    server.Export(kObjectPath, {dbus::Method{kIntrospectableInterface, "Introspect", "",
                                             [](const Message& c) {
                                                 Message r = Message::MethodReturn(c);
                                                 r.Append(std::string(kInterfaceIntroduction));
                                                 return r;
                                             },
                                             dbus::Lane::Loop}});

    auto reply = server.RequestName(kBusName, DBUS_NAME_FLAG_DO_NOT_QUEUE);
    if (!reply) WriteStdoutLine(reply.error().message);
    if (!reply || *reply != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        WriteStderrLine("请勿重复启用");
        exitProcess(1);
    }
    WriteStdoutLine("D-Bus服务已启用");

    const std::stop_callback onStop(stop, [&server] { server.Stop(); });
    auto lost = server.Run();
    if (lost) return;  // stopped
    WriteStdoutLine(lost.error().message);
    exitProcess(1);
}

}  // namespace dlp
