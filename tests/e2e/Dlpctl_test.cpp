// The dlpctl binary against the real daemon on the sandbox's bus: its reports as text
// and JSON, switches and strategies changed through it, the burn check, the bus
// policy's refusal, no daemon, and usage errors.
#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>

#include "support/E2E.hpp"
#include "support/SandboxTest.hpp"

namespace {

// udev as these tests need it: /dev/sr* optical drives, any other name unknown (exit
// status 1, as the real udevadm does), so that the device list holds only the test's disc.
constexpr const char* kFakeUdevadm = R"(#!/bin/sh
case "${3#--name=}" in
  /dev/sr*) printf 'ID_TYPE=cd\n' ;;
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

}  // namespace
