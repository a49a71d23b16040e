// The dlpctl binary against the real daemon on the sandbox's bus: its reports as text
// and JSON, switches and strategies changed through it, the burn check, approved copies
// to a fake USB stick, the bus policy's refusal, no daemon, and usage errors.
#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>

#include "Interface/Repositories/CheckFile.hpp"
#include "support/E2E.hpp"
#include "support/E2EMedia.hpp"
#include "support/SandboxTest.hpp"

namespace {

// udev as these tests need it: /dev/sr* optical drives, /dev/sdz* USB disks, any other
// name unknown (exit status 1, as the real udevadm does), so that the device list holds
// only the test's media.
constexpr const char* kFakeUdevadm = R"(#!/bin/sh
case "${3#--name=}" in
  /dev/sr*) printf 'ID_TYPE=cd\n' ;;
  /dev/sdz*) printf 'DEVTYPE=partition\nID_BUS=usb\n' ;;
  *) exit 1 ;;
esac
)";

constexpr uid_t kNobody = 65534;
const std::string kNoDaemon =
    "the daemon is not running (com.tarvo.dlp.TransControl has no owner)\n";

struct Outcome {
    int status;
    std::string out, err;
};

// The keys of a JSON object, in order.
std::vector<std::string> Keys(simdjson::dom::object o) {
    std::vector<std::string> keys;
    for (auto field : o) keys.emplace_back(field.key);
    return keys;
}

std::vector<std::string> Strings(simdjson::dom::array a) {
    std::vector<std::string> out;
    for (auto item : a) out.emplace_back(std::string_view(item.get_string()));
    return out;
}

class Dlpctl : public e2e::SandboxTest {
  protected:
    void SetUp() override {
        SandboxTest::SetUp();
        if (!box_) return;
        box_->InstallSwitchFiles("0");
        box_->WriteFile(box_->Scratch() + "/bin/udevadm", kFakeUdevadm, 0755);
    }
    void StartDaemon() {
        const char* path = std::getenv("PATH");
        daemon_ = box_->StartDaemon(
            {"-debug=true"}, true,
            {{"PATH", box_->Scratch() + "/bin:" + (path ? path : "/usr/bin:/bin")}});
    }
    // dlpctl on the sandbox's bus.
    Outcome Ctl(std::vector<std::string> args, uid_t uid = 0, const std::string& cwd = "") const {
        args.insert(args.begin(), {"--bus-address", box_->BusAddress()});
        auto p = box_->Spawn(std::string(DLP_BINARY_DIR) + "/dlpctl", args, uid, {}, cwd);
        const int status = p->Wait();
        return {status, p->Stdout(), p->Stderr()};
    }
    // A shell command line with $DLPCTL naming dlpctl on the sandbox's bus.
    Outcome Shell(const std::string& line) const {
        auto p = box_->Spawn("/bin/sh", {"-c", line}, 0,
                             {{"DLPCTL", std::string(DLP_BINARY_DIR) + "/dlpctl --bus-address " +
                                             box_->BusAddress()}});
        const int status = p->Wait();
        return {status, p->Stdout(), p->Stderr()};
    }
    std::string File(const std::string& name, const std::string& content) const {
        const std::string path = box_->Scratch() + "/" + name;
        box_->WriteFile(path, content);
        return path;
    }
    simdjson::dom::element Json(const Outcome& r) {
        EXPECT_TRUE(r.out.ends_with("}\n")) << "one JSON object per line: " << r.out;
        json_ = simdjson::padded_string(r.out);
        return parser_.parse(json_);
    }

    std::unique_ptr<e2e::Process> daemon_;
    simdjson::dom::parser parser_;
    simdjson::padded_string json_;
};

TEST_F(Dlpctl, StatusAsTextAndJson) {
    // GetConfig reads the kernel's file, which the start-up reset sets to the saved state.
    box_->WriteFile("/opt/vudiv-control/usb_check_status", "1");
    box_->WriteFile("/opt/print-control/printer_switch_status", "2");
    box_->WriteFile("/opt/watermark-control/watermark_status", "1");
    const std::string disc = box_->Scratch() + "/disc";
    std::filesystem::create_directories(disc);
    ASSERT_EQ(::mount("/dev/sr7", disc.c_str(), "tmpfs", 0, "mode=0755"), 0);
    StartDaemon();

    const Outcome text = Ctl({"status"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "usb: on\nburner: off\nprinter: 2\nwatermark: on\n"
              "screen: unknown (the daemon has no method that reads it)\n"
              "device: " +
                  disc + "\n");

    const Outcome json = Ctl({"status", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    simdjson::dom::object doc = Json(json);
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"switches", "devices", "errors"}));
    simdjson::dom::object switches = doc["switches"];
    EXPECT_EQ(Keys(switches),
              (std::vector<std::string>{"usb", "burner", "printer", "watermark", "screen"}));
    EXPECT_EQ(int64_t(switches["usb"]), 1);
    EXPECT_EQ(int64_t(switches["burner"]), 0);
    EXPECT_EQ(int64_t(switches["printer"]), 2);
    EXPECT_EQ(int64_t(switches["watermark"]), 1);
    EXPECT_TRUE(switches["screen"].is_null());
    EXPECT_EQ(Strings(doc["devices"]), std::vector<std::string>{disc});
    EXPECT_EQ(Keys(doc["errors"]), std::vector<std::string>{});

    // A switch the daemon cannot read is reported in its place, and the status is 3.
    box_->WriteFile("/opt/burn-control/burn_switch_status", "");
    const Outcome broken = Ctl({"--json", "status"});
    EXPECT_EQ(broken.status, 3);
    simdjson::dom::object partial = Json(broken);
    EXPECT_TRUE(partial["switches"]["burner"].is_null());
    EXPECT_EQ(int64_t(partial["switches"]["printer"]), 2);
    EXPECT_EQ(std::string_view(partial["errors"]["burner"]), "获取开关状态失败，策略文件为空");
    EXPECT_NE(Ctl({"status"}).out.find("\nburner: unreadable: 获取开关状态失败，策略文件为空\n"),
              std::string::npos);

    const Outcome devices = Ctl({"devices"});
    EXPECT_EQ(devices.out, disc + "\n");
    EXPECT_EQ(Strings(Json(Ctl({"devices", "--json"}))["devices"]), std::vector<std::string>{disc});
    ::umount2(disc.c_str(), MNT_DETACH);
}

TEST_F(Dlpctl, SetSwitchesThenStatusShowsThem) {
    StartDaemon();
    const struct {
        std::string channel;
        std::vector<std::string> files;  // the files the setter writes
    } channels[] = {
        {"usb",
         {"/opt/vudiv-control/usb_check_status", "/sys/kernel/security/dlp/usb_check_status"}},
        {"burner", {"/opt/burn-control/burn_switch_status"}},
        {"printer", {"/opt/print-control/printer_switch_status"}},
        {"watermark", {"/opt/watermark-control/watermark_status"}},
    };
    for (const auto& c : channels) {
        for (const auto& [word, value] : {std::pair{"on", 1}, std::pair{"off", 0}}) {
            SCOPED_TRACE(c.channel + " " + word);
            const Outcome set = Ctl({"set", c.channel, word});
            EXPECT_EQ(set.status, 0) << set.err;
            EXPECT_EQ(set.out, c.channel + ": " + word + "\n");
            for (const auto& f : c.files) EXPECT_EQ(box_->ReadFile(f), std::to_string(value)) << f;
            EXPECT_EQ(int64_t(Json(Ctl({"--json", "status"}))["switches"][c.channel]), value);
        }
    }

    // The screen switch goes to its script, and a failing script is the daemon's error.
    const std::string script = "/opt/screen-recording-control/modules/test.py";
    const std::string seen = box_->Scratch() + "/screen";
    box_->WriteFile(script, "import sys\nopen('" + seen + "', 'w').write(sys.argv[1])\n");
    const Outcome on = Ctl({"--json", "set", "screen", "on"});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "{\"channel\":\"screen\",\"value\":1}\n");
    EXPECT_EQ(box_->ReadFile(seen), "1");
    box_->WriteFile(script, "raise SystemExit(4)\n");
    const Outcome failed = Ctl({"set", "screen", "off"});
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "dlpctl: com.tarvo.dlp.TransControl.ErrorType: exit status 4\n");
}

TEST_F(Dlpctl, StrategiesRoundTrip) {
    StartDaemon();
    const struct {
        std::string kind, input, text, json;
    } cases[] = {
        {"burn", R"({"KeywordsId":"k1","KeywordsName":"n","Keywords":["机密","a&b"]})",
         "id: k1\nname: n\nkeyword: 机密\nkeyword: a&b\n",
         R"({"KeywordsId":"k1","KeywordsName":"n","Keywords":["机密","a\u0026b"]})"},
        // Keys in any case, as the daemon reads its files; no list is an empty one.
        {"print", R"({"keywordsid":"p","keywordsname":"打印"})", "id: p\nname: 打印\n",
         R"({"KeywordsId":"p","KeywordsName":"打印","Keywords":[]})"},
        {"watermark", R"({"WatermarkId":"w1","WatermarkText":"<内部>"})", "id: w1\ntext: <内部>\n",
         R"({"WatermarkId":"w1","WatermarkText":"\u003c内部\u003e"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const Outcome set = Ctl({"strategy", "set", c.kind, File(c.kind + ".json", c.input)});
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(set.out, c.kind + " strategy stored\n");
        EXPECT_EQ(Ctl({"strategy", "show", c.kind}).out, c.text);
        EXPECT_EQ(Ctl({"strategy", "show", c.kind, "--json"}).out, c.json + "\n");
    }
    // What --json shows is what set takes, here from standard input.
    const Outcome piped = Shell("$DLPCTL --json strategy show burn | $DLPCTL strategy set print -");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(Ctl({"strategy", "show", "print"}).out, cases[0].text);

    // Input the record cannot come from is refused before the daemon is asked.
    const std::string notJson = File("bad.json", "{");
    const std::string wrongType = File("wrong.json", R"({"Keywords":"one"})");
    for (const auto& input : {notJson, wrongType, box_->Scratch() + "/absent.json"}) {
        SCOPED_TRACE(input);
        const Outcome r = Ctl({"strategy", "set", "print", input});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.starts_with("dlpctl: ") && r.err.find(input) != std::string::npos)
            << r.err;
    }
    EXPECT_EQ(Ctl({"strategy", "show", "print"}).out, cases[0].text);
}

TEST_F(Dlpctl, CheckAnswersWithItsExitStatus) {
    StartDaemon();
    ASSERT_EQ(Ctl({"set", "burner", "on"}).status, 0);
    ASSERT_EQ(Ctl({"strategy", "set", "burn", File("s.json", R"({"Keywords":["机密"]})")}).status,
              0);
    const std::string hit = File("hit.txt", "这是机密文件\n");
    File("clean.txt", "nothing to see\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"check", hit}, 1, "found: a file holds a keyword of the burn strategy\n"},
        // A relative path is the caller's, not the daemon's working directory.
        {{"check", "hit.txt"}, 1, "found: a file holds a keyword of the burn strategy\n"},
        {{"check", "clean.txt"}, 0, "clean: no file holds a keyword of the burn strategy\n"},
        {{"check", "clean.txt", hit}, 1, "found: a file holds a keyword of the burn strategy\n"},
        {{"--json", "check", "clean.txt"}, 0, "{\"checked\":true,\"found\":false}\n"},
        {{"--json", "check", hit}, 1, "{\"checked\":true,\"found\":true}\n"},
        {{"check", "absent.txt"}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome r = Ctl(c.args, 0, box_->Scratch());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(Ctl({"check", "absent.txt"}, 0, box_->Scratch()).err,
              "dlpctl: absent.txt: no such file or directory\n");

    // With burn control off the daemon reads nothing: dlpctl says so instead of "clean".
    ASSERT_EQ(Ctl({"set", "burner", "off"}).status, 0);
    const Outcome off = Ctl({"check", hit});
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.out, "not checked: burn control is off\n");
}

TEST_F(Dlpctl, OtherUsersMayLookButNotChange) {
    StartDaemon();
    const std::string strategy = File("s.json", R"({"Keywords":["x"]})");
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"set", "usb", "on"},
                                               {"set", "screen", "on"},
                                               {"strategy", "set", "burn", strategy}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome r = Ctl(args, kNobody);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "permission denied: run as root\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(box_->ReadFile("/opt/vudiv-control/usb_check_status"), "0");
    EXPECT_FALSE(std::filesystem::exists("/opt/burn-control/data.json"));
    const Outcome status = Ctl({"status"}, kNobody);
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_TRUE(status.out.starts_with("usb: off\n")) << status.out;
}

TEST_F(Dlpctl, NoDaemonNoBusAndUsageErrors) {
    // No daemon on the bus.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"status"}, {"set", "burner", "on"}, {"strategy", "show", "burn"}}) {
        const Outcome r = Ctl(args);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, kNoDaemon);
    }
    const Outcome noBus =
        Ctl({"--bus-address", "unix:path=" + box_->Scratch() + "/none", "status"});
    EXPECT_EQ(noBus.status, 3);
    EXPECT_TRUE(noBus.err.starts_with("dlpctl: cannot connect to the bus: ")) << noBus.err;

    // Usage errors are found before any bus is asked.
    const std::vector<std::string> usage[] = {
        {},
        {"transfer"},
        {"status", "now"},
        {"set", "usb"},
        {"set", "usb", "maybe"},
        {"set", "floppy", "on"},
        {"strategy"},
        {"strategy", "show", "fax"},
        {"strategy", "set", "burn"},
        {"check"},
        {"transfer", "a.txt"},
        {"transfer", "a.txt", "dir", "more"},
        {"transfer", "--channel", "floppy", "a.txt", "dir"},
        {"transfer", "a.txt", "dir", "--order"},
        {"--order", "x", "status"},
        {"--verbose", "status"},
        {"status", "--bus-address"},
    };
    for (const auto& args : usage) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome r = Ctl(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.starts_with("dlpctl: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nTry 'dlpctl --help'.\n")) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const Outcome help = Ctl({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: dlpctl ")) << help.out;
    EXPECT_EQ(help.err, "");
}

// The device-monitoring client, answering every copy result with "ok".
std::unique_ptr<e2e::FakePeer> CopyClient() {
    return std::make_unique<e2e::FakePeer>(
        "com.tarvo.zivadozeru.queltoclient", "/zivadozeru/queltoclient",
        std::vector<dlp::dbus::Method>{{"com.tarvo.zivadozeru.queltoclient", "file_copy_result",
                                        "sis", e2e::ReplyString("ok")}});
}

std::string Sha256(const std::string& path) {
    return dlp::Sha256File(path).hex.value_or("?");
}

TEST_F(Dlpctl, TransferCopiesToTheStickAndFollowsTheCopy) {
    e2e::BlockMedium stick("/dev/sdz1", box_->Scratch() + "/media/STICK");
    ASSERT_TRUE(stick.ok());
    auto client = CopyClient();
    StartDaemon();
    // Larger than the daemon's 1 MiB copy buffer, so that the copy is seen growing.
    const std::string big(3 * 1024 * 1024 + 17, 'x');
    const std::string file = File("report.bin", big);
    const std::string target = stick.dir() + "/report.bin";

    // The medium told from the mount, the order given; a relative path is the caller's.
    const Outcome text =
        Ctl({"transfer", "--order", "ORD-1", "report.bin", stick.dir()}, 0, box_->Scratch());
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "copied " + file + " to " + target + " (usb, " +
                            std::to_string(big.size()) + " bytes, order ORD-1)\n");
    EXPECT_EQ(Sha256(target), Sha256(file));
    ASSERT_TRUE(client->WaitForCalls(1));
    const auto call = client->Calls()[0];
    ASSERT_EQ(call.args.size(), 3u);
    EXPECT_EQ(*call.args[0].AsString(), "ORD-1");
    EXPECT_EQ(std::get<int64_t>(call.args[1].content), 1);

    // JSON, the channel named, the order made up.
    const Outcome json = Ctl({"--json", "transfer", "--channel=usb", file, stick.dir() + "/."});
    EXPECT_EQ(json.status, 0) << json.err;
    simdjson::dom::object doc = Json(json);
    EXPECT_EQ(Keys(doc),
              (std::vector<std::string>{"order", "file", "target", "channel", "sha256", "bytes"}));
    EXPECT_TRUE(std::string_view(doc["order"]).starts_with("dlpctl-")) << json.out;
    EXPECT_EQ(std::string_view(doc["target"]), target);
    EXPECT_EQ(std::string_view(doc["channel"]), "usb");
    EXPECT_EQ(std::string_view(doc["sha256"]), Sha256(file));
    EXPECT_EQ(int64_t(doc["bytes"]), int64_t(big.size()));
    ASSERT_TRUE(client->WaitForCalls(2));

    // On a terminal the progress line comes first, rewritten in place with \r. The
    // sandbox's /dev has no terminals: a private devpts gives script(1) one.
    if (!std::filesystem::exists("/dev/ptmx")) {
        std::filesystem::create_directories("/dev/pts");
        ASSERT_EQ(::mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666"), 0);
        ASSERT_EQ(::symlink("pts/ptmx", "/dev/ptmx"), 0);
    }
    std::filesystem::remove(target);
    const Outcome tty =
        Shell("script -qfec \"$DLPCTL transfer " + file + " " + stick.dir() + "\" /dev/null");
    EXPECT_EQ(tty.status, 0) << tty.err;
    EXPECT_NE(tty.out.find("\rreport.bin: "), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find(" of 3.0 MiB ("), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("copied " + file + " to " + target), std::string::npos) << tty.out;
    EXPECT_EQ(text.out.find('\r'), std::string::npos);
    EXPECT_EQ(Sha256(target), Sha256(file));
}

TEST_F(Dlpctl, TransferFailuresAndRefusals) {
    e2e::BlockMedium small("/dev/sdz1", box_->Scratch() + "/media/SMALL", false, 256 << 10);
    ASSERT_TRUE(small.ok());
    auto client = CopyClient();
    StartDaemon();
    const std::string file = File("big.bin", std::string(1024 * 1024, 'x'));
    const std::string plain = box_->Scratch() + "/plain";  // on the scratch tmpfs
    std::filesystem::create_directories(plain);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

    const struct {
        std::vector<std::string> args;
        uid_t uid;
        int status;
        std::string err;  // what standard error starts with
    } cases[] = {
        // The medium does not fit: the daemon's refusal, nothing copied.
        {{"transfer", "--channel", "disc", file, small.dir()},
         0,
         3,
         "dlpctl: com.tarvo.dlp.TransControl.ErrorType: 设备挂载类型无法识别\n"},
        // The copy is accepted and stops short: the medium is full.
        {{"transfer", "--order", "ORD-F", file, small.dir()},
         0,
         3,
         "dlpctl: transfer ORD-F: the copy stopped at "},
        // Approved copies are root's, per the bus policy.
        {{"transfer", file, small.dir()}, 65534, 3, "permission denied: run as root\n"},
        // Found wrong before the daemon is asked.
        {{"transfer", box_->Scratch() + "/absent", small.dir()},
         0,
         2,
         "dlpctl: open " + box_->Scratch() + "/absent: no such file or directory\n"},
        {{"transfer", file, box_->Scratch() + "/nowhere"},
         0,
         2,
         "dlpctl: " + box_->Scratch() + "/nowhere: no such file or directory\n"},
        // ... whatever the state of the bus.
        {{"--bus-address", "unix:path=" + box_->Scratch() + "/none", "transfer", file, plain},
         0,
         2,
         "dlpctl: " + plain + ": mounted from "},
        {{"transfer", file, plain}, 0, 2, "dlpctl: " + plain + ": mounted from "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome r = Ctl(c.args, c.uid);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Only the accepted copy reached the medium, and its result went to the client.
    ASSERT_TRUE(client->WaitForCalls(1));
    const auto calls = client->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(*calls[0].args[0].AsString(), "ORD-F");
    EXPECT_EQ(std::get<int64_t>(calls[0].args[1].content), 0);
    EXPECT_LT(std::filesystem::file_size(small.dir() + "/big.bin"), 1024u * 1024u);
}

}  // namespace
