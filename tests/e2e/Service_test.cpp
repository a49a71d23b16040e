// The daemon over the bus: start-up, introspection, the method frame, switches,
// strategies, print confirmation and the bus policy.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/E2E.hpp"

using dlp::dbus::Message;

namespace {

// Errors become bracketed text, so a failed call shows its reason in the comparison with the
// expected string.
std::string replyString(const dlp::Result<Message>& r) {
    if (!r) return "<error " + r.error().message + ">";
    if (r->IsError()) return "<error " + r->ErrorName() + ">";
    auto v = r->Read();
    return v.size() == 1 && v[0].AsString() ? *v[0].AsString() : "<not one string>";
}

// -999 lies outside the values these tests expect. A reply that holds something other than an
// integer makes std::get throw.
int64_t replyInt(const dlp::Result<Message>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    if (!r) return -999;
    auto v = r->Read();
    EXPECT_EQ(v.size(), 1u);
    return v.empty() ? -999 : std::get<int64_t>(v[0].content);
}

// "<error name>: <text>" of a failed call.
std::string callError(const dlp::Result<Message>& r) {
    return r ? "<no error>" : r.error().message;
}

}  // namespace

TEST(Service, SecondInstanceIsRefusedAndFirstKeepsServing) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("1");
    auto first = box->StartDaemon();
    // The first instance must have announced its service before the second starts, or it would be
    // open which of them gets the name.
    EXPECT_TRUE(first->WaitForStdout("D-Bus服务已启用\n"));

    // The tests pass false where the process is expected to end by itself instead of coming up as
    // a service.
    auto second = box->StartDaemon({}, false);
    EXPECT_EQ(second->Wait(), 1);
    EXPECT_NE(second->Stderr().find("请勿重复启用"), std::string::npos);
    EXPECT_EQ(replyInt(e2e::CallControl("GetBurnSwitch")), 1);
}

TEST(Service, DebugOptionParsing) {
    E2E_SANDBOX(box);
    struct Case {
        std::vector<std::string> args;
        std::string stderrHas;
    };
    // The value may be joined with "=" or follow as the next argument; both forms are checked,
    // along with a missing value and an unknown flag.
    const Case refused[] = {
        {{"-debug=yes"}, "invalid debug value: yes"},
        {{"-debug", "maybe"}, "invalid debug value: maybe"},
        {{"-debug"}, "flag needs an argument: -debug"},
        {{"-verbose"}, "flag provided but not defined: -verbose"},
    };
    for (const auto& c : refused) {
        auto p = box->StartDaemon(c.args, false);
        // Bad options end with status 2 and the usage text, which sets them apart from the status
        // 1 of a refused second instance.
        EXPECT_EQ(p->Wait(), 2) << c.args[0];
        std::string err = p->Stderr();
        EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
        EXPECT_NE(err.find("enable debug mode (true/false)"), std::string::npos) << err;
    }
}

TEST(Service, DebugRecordsOnlyInDebugMode) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("0");
    {
        // The inner block ends this daemon before the next one starts, since two cannot serve at
        // once.
        auto d = box->StartDaemon({"-debug", "false"});
        EXPECT_EQ(replyInt(e2e::CallControl("GetBurnSwitch")), 0);
    }
    // This has to be read before the second daemon writes its debug records. The info record below
    // shows that the call did reach the log, so the empty text is not just a missing call.
    EXPECT_EQ(box->Log("debug"), "");
    EXPECT_NE(box->Log("info").find("获取状态：0"), std::string::npos);

    auto d = box->StartDaemon({"-debug=true"});
    EXPECT_EQ(replyInt(e2e::CallControl("GetBurnSwitch")), 0);
    std::string debug = box->Log("debug");
    EXPECT_NE(debug.find("查询刻录管控开关状态] \n"), std::string::npos) << debug;
}

TEST(Service, NoSystemBusEndsTheProcess) {
    E2E_SANDBOX(box);
    // The variable points the daemon at a socket that does not exist. Any non-zero status will do,
    // but something must have been printed.
    auto p =
        box->StartDaemon({}, false, {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
    EXPECT_NE(p->Wait(), 0);
    EXPECT_FALSE(p->Stdout().empty());
}

TEST(Service, IntrospectionIsTheFixedDocument) {
    E2E_SANDBOX(box);
    auto d = box->StartDaemon();
    auto r = e2e::Call(e2e::kBusName, e2e::kObjectPath, "org.freedesktop.DBus.Introspectable",
                       "Introspect");
    std::string doc = replyString(r);
    // The exact length pins the whole document: any edit to it, even to its white space, needs a
    // new number here.
    EXPECT_EQ(doc.size(), 3213u);
    EXPECT_TRUE(doc.starts_with("<node>"));
    EXPECT_TRUE(doc.ends_with("</node>"));
    EXPECT_NE(doc.find(R"(<method name="PrinterStrategyDetail">)"), std::string::npos);
    EXPECT_NE(doc.find(R"(type="a{sv}" name="options")"), std::string::npos);
    EXPECT_NE(doc.find(R"(<arg name="out" direction="out" type="s"/>)"), std::string::npos);

    // The Detail replies stay structs, whatever the document declares.
    box->WriteFile("/opt/print-control/data.json",
                   R"({"KeywordsId":"p","KeywordsName":"n","Keywords":["x"]})");
    auto detail = e2e::CallControl("PrinterStrategyDetail");
    ASSERT_TRUE(detail) << detail.error().message;
    // The parentheses matter: the reply is one struct of two strings and a string array, not three
    // separate values.
    EXPECT_EQ(detail->Signature(), "(ssas)");
}

TEST(Service, WrongArgumentsAreRefusedBeforeTheMethodRuns) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("0");
    auto d = box->StartDaemon();
    // One argument as expected, but a string where an int32 belongs. The second call below has the
    // right type and one argument too many.
    auto r = e2e::CallControl("SetConfig", {std::string("1")});
    EXPECT_EQ(callError(r),
              "org.freedesktop.DBus.Error.InvalidArgs: Invalid type / number of args");
    auto r2 = e2e::CallControl("SetConfig", {int32_t{1}, int32_t{2}});
    EXPECT_EQ(callError(r2),
              "org.freedesktop.DBus.Error.InvalidArgs: Invalid type / number of args");
    // The method's own log record is absent and the switch file unchanged, so the call was turned
    // down before any of its code ran.
    EXPECT_EQ(box->Log("debug").find("设置开关状态"), std::string::npos);
    EXPECT_EQ(box->ReadFile("/opt/vudiv-control/usb_check_status"), "0");

    auto unknown = e2e::CallControl("NoSuchMethod");
    EXPECT_TRUE(callError(unknown).starts_with("org.freedesktop.DBus.Error.UnknownMethod"));
}

TEST(Service, SwitchMethods) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("0");
    auto d = box->StartDaemon();
    const std::string kErr = "com.tarvo.dlp.TransControl.ErrorType: ";
    struct Case {
        std::string method;
        int32_t value;
        std::string reply;  // or the D-Bus error "name: body"
        std::string file, fileAfter;
    };
    // The rows run in order on the same files, so a refused value must leave what the row before
    // it stored: SetPrinterSwitch 3 keeps the 2. A burn or watermark switch refuses 2 and the
    // printer switch takes it. SetConfig reports a bad value as a D-Bus error where the others
    // reply "-1". The last row looks at the kernel's file, not the saved one.
    const Case cases[] = {
        {"SetBurnSwitch", 2, "-1", "/opt/burn-control/burn_switch_status", "0"},
        {"SetBurnSwitch", 1, "success", "/opt/burn-control/burn_switch_status", "1"},
        {"SetBurnSwitch", 0, "success", "/opt/burn-control/burn_switch_status", "0"},
        {"SetPrinterSwitch", 2, "success", "/opt/print-control/printer_switch_status", "2"},
        {"SetPrinterSwitch", 3, "-1", "/opt/print-control/printer_switch_status", "2"},
        {"SetWatermarkSwitch", 2, "-1", "/opt/watermark-control/watermark_status", "0"},
        {"SetWatermarkSwitch", 1, "success", "/opt/watermark-control/watermark_status", "1"},
        {"SetConfig", 5, kErr + "Status is not in params [0 1]",
         "/opt/vudiv-control/usb_check_status", "0"},
        {"SetConfig", 1, "success", "/sys/kernel/security/dlp/usb_check_status", "1"},
    };
    for (const auto& c : cases) {
        auto r = e2e::CallControl(c.method, {c.value});
        // A D-Bus error arrives as a failed result, so its text is taken from error(), and one
        // column can hold both kinds of outcome.
        std::string got = r ? replyString(r) : r.error().message;
        EXPECT_EQ(got, c.reply) << c.method << " " << c.value;
        EXPECT_EQ(box->ReadFile(c.file), c.fileAfter) << c.method << " " << c.value;
    }
    EXPECT_NE(box->Log("error").find("参数校验失败：Status is not in params [0 1]] \n"),
              std::string::npos);
    EXPECT_NE(d->Stdout().find("err: Status is not in params [0 1]\n"), std::string::npos);

    // These values are what the table left behind: config 1, printer 2, watermark 1.
    EXPECT_EQ(replyInt(e2e::CallControl("GetConfig")), 1);
    EXPECT_EQ(replyInt(e2e::CallControl("GetPrinterSwitch")), 2);
    EXPECT_EQ(replyInt(e2e::CallControl("GetWatermarkSwitch")), 1);

    box->WriteFile("/opt/burn-control/burn_switch_status", "");
    EXPECT_EQ(callError(e2e::CallControl("GetBurnSwitch")),
              kErr + "获取开关状态失败，策略文件为空");
    ::unlink("/opt/vudiv-control/usb_check_status");
    // The saved file was just removed and the call fails on opening it. The kernel's file still
    // holds the 1 from the table, so a switch that cannot be saved is not applied either.
    EXPECT_EQ(callError(e2e::CallControl("SetConfig", {int32_t{0}})),
              kErr + "open /opt/vudiv-control/usb_check_status: no such file or directory");
    EXPECT_EQ(box->ReadFile("/sys/kernel/security/dlp/usb_check_status"), "1");
}

TEST(Service, RequestIdsTagEachCall) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("1");
    auto d = box->StartDaemon();
    // Two identical calls, so that only the request id can tell their records apart.
    for (int i = 0; i < 2; ++i) replyInt(e2e::CallControl("GetBurnSwitch"));
    std::vector<std::string> ids;
    std::istringstream lines(box->Log("info"));
    for (std::string line; std::getline(lines, line);) {
        // [YYYY-MM-DD hh:mm:ss]: <id>: [<function>:<line> 获取状态：1]
        auto colon = line.find(": ", 23);
        ASSERT_EQ(line.substr(0, 1), "[");
        // The id starts at offset 23: one bracket, 19 characters of time, the closing bracket and
        // ": " make 1 + 19 + 1 + 2. It runs to the next ": ".
        std::string id = line.substr(23, colon - 23);
        // Other info records are skipped; the exact count below then shows that each call left one
        // such record.
        if (line.find("获取状态：1") != std::string::npos) ids.push_back(id);
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    for (const auto& id : ids) {
        EXPECT_EQ(id.size(), 6u);
        // npos means that no character outside this alphabet was found in the id.
        EXPECT_EQ(
            id.find_first_not_of("1234567890_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
            std::string::npos);
    }
}

TEST(Service, StartupResetPushesSavedStatesIntoTheKernelFiles) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("0");
    // The saved USB state differs from the "0" installed above, while the burn state is removed on
    // the next line, so one half of the reset can succeed and the other must fail.
    box->WriteFile("/opt/vudiv-control/usb_check_status", "1");
    ::unlink("/opt/burn-control/burn_switch_status");
    auto d = box->StartDaemon();
    // The reset runs beside the service; its outcome is in the kernel file and on stdout.
    EXPECT_TRUE(d->WaitForStdout("重置状态失败"));
    std::string out = d->Stdout();
    // The USB state has arrived although the burn half failed, which the message confirms with
    // <nil> for USB.
    EXPECT_EQ(box->ReadFile("/sys/kernel/security/dlp/usb_check_status"), "1");
    EXPECT_NE(out.find("重置状态失败：USB error: <nil>, Burner error: open "
                       "/opt/burn-control/burn_switch_status: no such file or directory\n"),
              std::string::npos)
        << out;
}

TEST(Service, StrategiesAreStoredAndReadBack) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("0");  // the installation's folders under /opt
    auto d = box->StartDaemon();
    auto r = e2e::CallControl("BurnStrategy", {std::string("k1"), std::string("n"),
                                               std::vector<std::string>{"a&b", "c"}});
    EXPECT_EQ(replyString(r), "success");
    EXPECT_EQ(box->ReadFile("/opt/burn-control/data.json"),
              "{\n  \"KeywordsId\": \"k1\",\n  \"KeywordsName\": \"n\",\n  \"Keywords\": [\n"
              "    \"a\\u0026b\",\n    \"c\"\n  ]\n}");
    struct stat st {};
    ASSERT_EQ(::stat("/opt/burn-control/data.json", &st), 0);
    // 0666 without the bits of umask 022 gives 0644: other users may read the strategy but not
    // write it.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~0022u);

    auto detail = e2e::CallControl("BurnStrategyDetail");
    ASSERT_TRUE(detail);
    auto v = detail->Read();
    ASSERT_EQ(v.size(), 1u);
    // A struct and an array both arrive as a vector of values: the outer one holds the three
    // fields, and the third field is itself the list of keywords.
    const auto& fields = std::get<std::vector<dlp::dbus::Value>>(v[0].content);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(*fields[0].AsString(), "k1");
    EXPECT_EQ(*fields[1].AsString(), "n");
    const auto& kw = std::get<std::vector<dlp::dbus::Value>>(fields[2].content);
    ASSERT_EQ(kw.size(), 2u);
    // The escape exists only in the stored text; the caller gets the ampersand back as it was
    // sent.
    EXPECT_EQ(*kw[0].AsString(), "a&b");
    EXPECT_NE(
        box->Log("debug").find(
            R"(查询敏感规则成功: {"KeywordsId":"k1","KeywordsName":"n","Keywords":["a\u0026b","c"]}])"),
        std::string::npos);

    EXPECT_EQ(replyString(e2e::CallControl("WatermarkStrategy",
                                           {std::string("w1"), std::string("<机密>")})),
              "success");
    EXPECT_NE(d->Stdout().find("参数检查结果： {w1 <机密>}\n"), std::string::npos);
    EXPECT_EQ(box->ReadFile("/opt/watermark-control/data.json"),
              "{\n  \"WatermarkId\": \"w1\",\n  \"WatermarkText\": \"\\u003c机密\\u003e\"\n}");
    auto wm = e2e::CallControl("WatermarkStrategyDetail");
    ASSERT_TRUE(wm);
    EXPECT_EQ(wm->Signature(), "(ss)");

    ::unlink("/opt/watermark-control/data.json");
    // Only the start is compared, up to the path that could not be opened.
    EXPECT_TRUE(
        callError(e2e::CallControl("WatermarkStrategyDetail"))
            .starts_with(
                "com.tarvo.dlp.TransControl.ErrorType: open /opt/watermark-control/data.json"));
}

namespace {

// A print job socket that records what one connection sends before closing.
class JobSocket {
  public:
    // The socket listens before the constructor returns, so a sender can connect even if the
    // thread has not reached accept yet. bind fails on a path that exists, so each job needs its
    // own id.
    explicit JobSocket(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The structure is zeroed and one byte is kept back, so the path always ends in a zero; a
        // longer path would be cut.
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 1), 0);
        // The thread takes a single connection and collects it until the sender closes. It holds
        // this, so the object must stay where it is until the thread is joined. got_ is
        // constructed by now, because members are set up before the constructor's body.
        reader_ = std::thread([this] {
            int c = ::accept(fd_, nullptr, nullptr);
            char buf[64];
            ssize_t n;
            while ((n = ::read(c, buf, sizeof buf)) > 0) got_.append(buf, static_cast<size_t>(n));
            ::close(c);
        });
    }
    // What arrived until the sender closed.
    std::string Received() {
        // The join is what makes got_ readable without a lock. It blocks until a sender has
        // connected and closed, so call it only after one was triggered. Later calls find nothing
        // to join and return the same text.
        if (reader_.joinable()) reader_.join();
        return got_;
    }
    ~JobSocket() {
        // The thread has to be joined before its member is destroyed, since destroying a joinable
        // std::thread ends the program, and before the descriptor it accepts on is closed.
        Received();
        ::close(fd_);
    }

  private:
    int fd_;
    std::thread reader_;
    std::string got_;
};

}  // namespace

TEST(Service, PrinterConfirmSendsTheAnswerOverTheJobSocket) {
    E2E_SANDBOX(box);
    auto d = box->StartDaemon();
    // This test installs no switch files, so it makes the folder for the sockets itself.
    std::filesystem::create_directories("/opt/print-control/pipes");
    struct Case {
        int32_t auditType;
        std::string id, sent;
    };
    // 1 sends "yes" and 0 sends "no". With 5 the daemon still connects and closes but sends
    // nothing, and the reply is "success" all the same.
    for (const Case& c : {Case{1, "42", "yes"}, Case{0, "43", "no"}, Case{5, "44", ""}}) {
        // The socket must be listening before the call is made, and it is closed again at the end
        // of each round.
        JobSocket job("/opt/print-control/pipes/print_job_" + c.id);
        EXPECT_EQ(replyString(e2e::CallControl("PrinterConfirm", {c.auditType, c.id})), "success");
        EXPECT_EQ(job.Received(), c.sent);
    }
    EXPECT_NE(box->Log("info").find("小助手打印回调：42] "), std::string::npos);

    // No socket was made for job 99, so the connection error comes back to the caller. The second
    // id holds a path and must give the service's error as well.
    EXPECT_TRUE(callError(e2e::CallControl("PrinterConfirm", {int32_t{1}, std::string("99")}))
                    .find("no such file or directory") != std::string::npos);
    EXPECT_TRUE(callError(e2e::CallControl("PrinterConfirm", {int32_t{1}, std::string("../../x")}))
                    .starts_with("com.tarvo.dlp.TransControl.ErrorType: "));
    EXPECT_EQ(d->Stdout().find("Connection error\nauditType"), std::string::npos);
}

TEST(Service, BusPolicyLetsOnlyRootChangeState) {
    E2E_SANDBOX(box);
    box->InstallSwitchFiles("0");
    auto d = box->StartDaemon();
    const uid_t nobody = 65534;
    // Calls a method as another user through dbus-send. Both output streams are returned because a
    // reply and an error do not come out on the same one.
    auto call = [&](const std::string& member, std::vector<std::string> args) {
        std::vector<std::string> a{"--system", "--print-reply", "--dest=com.tarvo.dlp.TransControl",
                                   "/com/tarvo/dlp/TransControl",
                                   "com.tarvo.dlp.TransControlInterface." + member};
        a.insert(a.end(), args.begin(), args.end());
        auto p =
            box->Spawn("dbus-send", a, nobody, {{"DBUS_SYSTEM_BUS_ADDRESS", box->BusAddress()}});
        p->Wait();
        return p->Stdout() + p->Stderr();
    };
    EXPECT_NE(call("GetBurnSwitch", {}).find("int32 0"), std::string::npos);
    // Every method: the nine that change state are denied to another user, the rest
    // reach the daemon (whatever it answers).
    const std::vector<std::pair<std::string, std::vector<std::string>>> mutators = {
        {"SetConfig", {"int32:1"}},
        {"SetBurnSwitch", {"int32:1"}},
        {"SetPrinterSwitch", {"int32:1"}},
        {"SetWatermarkSwitch", {"int32:1"}},
        {"SetScreenRecordingSwitch", {"int32:1"}},
        {"PrinterStrategy", {"string:a", "string:b", "array:string:x"}},
        {"BurnStrategy", {"string:a", "string:b", "array:string:x"}},
        {"WatermarkStrategy", {"string:a", "string:b"}},
        {"ConfigPolicy", {"string:o", "string:/f", "string:h", "string:/d", "int32:1"}},
    };
    // The arguments only need the right types: the strategies are not there and no print job is
    // waiting, so several of these calls end in an error from the daemon itself.
    const std::vector<std::pair<std::string, std::vector<std::string>>> queries = {
        {"GetConfig", {}},
        {"GetDevicesList", {"int32:1"}},
        {"GetPrinterSwitch", {}},
        {"PrinterStrategyDetail", {}},
        {"PrinterConfirm", {"int32:1", "string:none"}},
        {"GetWatermarkSwitch", {}},
        {"WatermarkStrategyDetail", {}},
        {"GetBurnSwitch", {}},
        {"BurnStrategyDetail", {}},
        {"SensitiveInformationCheck", {"string:o", "array:string:/nonexistent"}},
    };
    // The arguments have the types the methods take, so a denial comes from the policy and not
    // from a malformed call.
    for (const auto& [m, args] : mutators)
        EXPECT_NE(call(m, args).find("AccessDenied"), std::string::npos) << m;
    for (const auto& [m, args] : queries) {
        const std::string out = call(m, args);
        // A normal reply and the service's own error type both prove that the call got through; a
        // denial by the bus has neither.
        EXPECT_TRUE(out.find("method return") != std::string::npos ||
                    out.find("com.tarvo.dlp.TransControl.ErrorType") != std::string::npos)
            << m << ": " << out;
    }
    // The refused SetConfig left no trace, and the last call shows that the same kind of change
    // works for root, so the policy does not simply block everyone.
    EXPECT_EQ(box->ReadFile("/opt/vudiv-control/usb_check_status"), "0");
    EXPECT_EQ(replyString(e2e::CallControl("SetBurnSwitch", {int32_t{1}})), "success");
}
