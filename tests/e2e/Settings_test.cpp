// The settings file with the real daemon: read at start, reloaded on SIGHUP (a good file
// replaces the settings, a broken one leaves them and the daemon says why), and shown by
// dlpctl config, from the daemon's record or, without a daemon, from the file itself.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "support/E2E.hpp"
#include "support/SandboxTest.hpp"

namespace {

constexpr const char* kConf = "/etc/dlp-transcontrol/dlp-transcontrol.conf";
constexpr const char* kRecord = "/run/dlp-transcontrol/settings.json";
constexpr uid_t kNobody = 65534;

struct Outcome {
    int status;
    std::string out, err;
};

class Settings : public e2e::SandboxTest {
  protected:
    void SetUp() override {
        SandboxTest::SetUp();
        if (!box_) return;
        box_->InstallSwitchFiles("0");
    }
    Outcome Ctl(std::vector<std::string> args, uid_t uid = 0) const {
        auto p = box_->Spawn(std::string(DLP_BINARY_DIR) + "/dlpctl", std::move(args), uid);
        const int status = p->Wait();
        return {status, p->Stdout(), p->Stderr()};
    }
    bool WaitForRecord(const std::string& text) const {
        return box_->WaitForSettingsRecord(text, *daemon_);
    }

    std::unique_ptr<e2e::Process> daemon_;
};

TEST_F(Settings, ReloadOnSighupAndDlpctlConfig) {
    box_->WriteFile(kConf, "[check]\nunreadable = \"block\"\n");
    const std::string ocr = "ocr = false\nocr_pages = 20\nocr_seconds = 60\n";
    const std::string workers = "\n[workers]\ncount = 0\ndeadline = 60\nmemory = 1024\n";
    const std::string blockExact =
        "[check]\nunreadable = \"block\"\nkeywords = \"exact\"\n" + ocr + workers;
    const std::string from = "# from " + std::string(kConf) + "\n";

    // No daemon, no record: dlpctl reads the file itself and says so.
    const Outcome alone = Ctl({"config"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, from + blockExact);
    EXPECT_EQ(alone.err,
              "dlpctl: the daemon keeps no record of its settings (is it running?): these are "
              "read from " +
                  std::string(kConf) + "\n");

    daemon_ = box_->StartDaemon();
    const Outcome started = Ctl({"config"});
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(started.out, from + blockExact);
    EXPECT_EQ(started.err, "");
    // Every user may read the record.
    EXPECT_EQ(Ctl({"config"}, kNobody).out, from + blockExact);

    // A new good file, then SIGHUP: it replaces the settings whole (unreadable is back at
    // its default).
    box_->WriteFile(kConf, "[check]\nkeywords = \"folded\"\n");
    ASSERT_EQ(::kill(daemon_->pid(), SIGHUP), 0);
    ASSERT_TRUE(WaitForRecord("\"keywords\":\"folded\"")) << box_->ReadFile(kRecord);
    const std::string passFolded =
        "[check]\nunreadable = \"pass\"\nkeywords = \"folded\"\n" + ocr + workers;
    EXPECT_EQ(Ctl({"config"}).out, from + passFolded);
    EXPECT_NE(
        box_->Log("info").find("settings reloaded from " + std::string(kConf) +
                               ": check.unreadable=pass check.keywords=folded check.ocr=false"),
        std::string::npos)
        << box_->Log("info");

    // A broken file, then SIGHUP: the settings stay, and the daemon says why.
    box_->WriteFile(kConf, "[check]\nkeywords = \"folded\"\nunreadable = \"blok\"\n");
    ASSERT_EQ(::kill(daemon_->pid(), SIGHUP), 0);
    ASSERT_TRUE(WaitForRecord("\"reloadFailed\":true")) << box_->ReadFile(kRecord);
    const std::string why =
        std::string(kConf) + ":3:14: check.unreadable: unknown value \"blok\" (pass or block)";
    const Outcome kept = Ctl({"config"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.out,
              from + passFolded +
                  "# note: the last reload failed and left these settings in force: " + why + "\n");
    EXPECT_NE(box_->Log("error").find(why), std::string::npos) << box_->Log("error");
    EXPECT_TRUE(daemon_->WaitForStdout(why)) << daemon_->Stdout();

    const Outcome json = Ctl({"config", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    simdjson::dom::parser parser;
    simdjson::padded_string padded(json.out);
    simdjson::dom::object doc;
    ASSERT_FALSE(parser.parse(padded).get_object().get(doc)) << json.out;
    EXPECT_EQ(std::string_view(doc["check"]["unreadable"]), "pass");
    EXPECT_EQ(std::string_view(doc["check"]["keywords"]), "folded");
    EXPECT_EQ(std::string_view(doc["file"]), kConf);
    EXPECT_TRUE(bool(doc["fileFound"]));
    EXPECT_TRUE(bool(doc["reloadFailed"]));
    EXPECT_EQ(std::string_view(doc["reloadError"]), why);

    // The daemon went on serving.
    EXPECT_TRUE(e2e::CallControl("GetBurnSwitch")) << daemon_->Stderr();
    EXPECT_EQ(daemon_->Poll(), -1);
}

// A broken file at start: the daemon starts on the defaults and says why.
TEST_F(Settings, BrokenFileAtStart) {
    box_->WriteFile(kConf, "[check]\nunreadable = block\n");
    daemon_ = box_->StartDaemon();
    const Outcome r = Ctl({"config"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string prefix = std::string("# the defaults\n") +
                               "[check]\nunreadable = \"pass\"\nkeywords = \"exact\"\n"
                               "ocr = false\nocr_pages = 20\nocr_seconds = 60\n\n"
                               "[workers]\ncount = 0\ndeadline = 60\nmemory = 1024\n"
                               "# note: the last reload failed and left these settings in force: " +
                               kConf + ":2:14: ";
    EXPECT_TRUE(r.out.starts_with(prefix)) << r.out;
    EXPECT_NE(box_->Log("error").find(std::string(kConf) + ":2:14: "), std::string::npos)
        << box_->Log("error");
}

}  // namespace
