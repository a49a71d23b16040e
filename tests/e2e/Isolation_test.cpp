// The daemon's extraction workers, end to end: a file that runs past its deadline or
// kills its worker is "not checked whole" with the reason, and the daemon goes on.
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "common/FileIO.hpp"
#include "common/UniqueFd.hpp"
#include "support/E2E.hpp"
#include "support/PdfMaker.hpp"
#include "support/SandboxTest.hpp"
#include "support/ScannedPdf.hpp"
#include "support/TextImage.hpp"

namespace {

using Paths = std::vector<std::string>;

// The processes whose parent is pid and which hold `path` open.
std::vector<pid_t> ChildrenHolding(pid_t parent, const std::string& path) {
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        const std::string dir = "/proc/" + std::to_string(pid);
        std::string stat;
        if (auto s = dlp::ReadWholeFile(dir + "/stat")) stat = *s;
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) != 1 || ppid != parent) continue;
        DIR* fds = ::opendir((dir + "/fd").c_str());
        if (!fds) continue;
        while (dirent* f = ::readdir(fds)) {
            char target[4096];
            const std::string link = dir + "/fd/" + f->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
            if (n > 0 && std::string_view(target, static_cast<size_t>(n)) == path) {
                out.push_back(pid);
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return out;
}

class Isolation : public e2e::SandboxTest {
  protected:
    void SetUp() override {
        SandboxTest::SetUp();
        if (!box_) return;
        box_->InstallSwitchFiles("0");
        box_->WriteFile("/opt/burn-control/burn_switch_status", "1");
    }
    void Start(const std::string& settings) {
        box_->WriteFile(kConf, settings);
        daemon_ = box_->StartDaemon();
        auto r =
            e2e::CallControl("BurnStrategy", {std::string("k"), std::string("n"), Paths{"机密"}});
        ASSERT_TRUE(r && !r->IsError());
    }
    std::string File(const std::string& name, const std::string& content) {
        std::string p = box_->Scratch() + "/" + name;
        box_->WriteFile(p, content);
        return p;
    }

    static constexpr const char* kConf = "/etc/dlp-transcontrol/dlp-transcontrol.conf";
    std::unique_ptr<e2e::Process> daemon_;
};

// A PDF whose drawings draw each other a billion times ends at the deadline; the setting
// decides what it counts as, and the next check is served by a fresh worker.
TEST_F(Isolation, AFileEndsAtItsDeadline) {
    Start("[workers]\ndeadline = 2\n");
    const std::string bomb = File("bomb.pdf", dlp::doctotext::testing::XObjectBombPdf());
    const std::string hit = File("hit.txt", "机密\n");
    EXPECT_EQ(e2e::CheckAnswer({bomb}), 0);
    EXPECT_NE(box_->Log("info").find("文件未完整检查: " + bomb + " 原因: timed out"),
              std::string::npos)
        << box_->Log("info");
    EXPECT_EQ(e2e::CheckAnswer({hit}), 1);

    box_->WriteFile(kConf, "[check]\nunreadable = \"block\"\n[workers]\ndeadline = 2\n");
    ASSERT_EQ(::kill(daemon_->pid(), SIGHUP), 0);
    ASSERT_TRUE(box_->WaitForSettingsRecord("\"unreadable\":\"block\"", *daemon_));
    // While the bomb is read, the daemon answers at once.
    auto pending = std::async(std::launch::async, [&] { return e2e::CheckAnswer({bomb}); });
    EXPECT_TRUE(e2e::CallControl("GetBurnSwitch"));
    EXPECT_EQ(pending.get(), 1);
    EXPECT_EQ(e2e::CheckAnswer({File("clean.txt", "nothing\n")}), 0);
    EXPECT_EQ(daemon_->Poll(), -1) << "the daemon still runs";
}

// A worker killed while it reads a file: the file is "crashed", and a new worker reads
// the next one.
TEST_F(Isolation, AWorkerKilledDuringAFile) {
    Start("");
    const std::string bomb = File("bomb.pdf", dlp::doctotext::testing::XObjectBombPdf());
    // The worker's first read of the file tells that it is under way.
    dlp::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.get(), bomb.c_str(), IN_ACCESS), 0);
    auto pending = std::async(std::launch::async, [&] { return e2e::CheckAnswer({bomb}); });
    char events[4096];
    ASSERT_GT(::read(watch.get(), events, sizeof events), 0);
    const std::vector<pid_t> holders = ChildrenHolding(daemon_->pid(), bomb);
    ASSERT_EQ(holders.size(), 1u) << "one worker reads the file";
    ASSERT_EQ(::kill(holders[0], SIGKILL), 0);
    EXPECT_EQ(pending.get(), 0);
    EXPECT_NE(box_->Log("info").find("文件未完整检查: " + bomb + " 原因: crashed"),
              std::string::npos)
        << box_->Log("info");
    EXPECT_EQ(e2e::CheckAnswer({File("hit.txt", "机密\n")}), 1);
}

// With [check] ocr = true a screenshot's words reach the check, read in a worker; by
// default they do not.
TEST_F(Isolation, ImagesAreRecognisedWhenTheSettingSaysSo) {
    Start("");
    const std::string shot = box_->Scratch() + "/shot.png";
    ASSERT_EQ(dlp::test::WriteTextImage(shot, "这是机密文件"), "");
    EXPECT_EQ(e2e::CheckAnswer({shot}), 0);
    box_->WriteFile(kConf, "[check]\nocr = true\n");
    ASSERT_EQ(::kill(daemon_->pid(), SIGHUP), 0);
    ASSERT_TRUE(box_->WaitForSettingsRecord("\"ocr\":true", *daemon_));
    EXPECT_EQ(e2e::CheckAnswer({shot}), 1);
    EXPECT_NE(box_->Log("info").find("]包含敏感词[机密] 位置: OCR"), std::string::npos)
        << box_->Log("info");
    // A scanned page: drawn and recognised in the worker.
    const std::string scan = File("scan.pdf", dlp::test::PdfWithAScannedSecondPage(shot));
    EXPECT_EQ(e2e::CheckAnswer({scan}), 1);
    EXPECT_NE(box_->Log("info").find("]包含敏感词[机密] 位置: page 2 (OCR)"), std::string::npos)
        << box_->Log("info");
}

// Unprivileged callers flooding the check with files that take their whole deadline
// delay neither root's switches nor a transfer: checks have a method pool of their own.
TEST_F(Isolation, AFloodOfChecksDelaysNoSwitchOrTransfer) {
    Start("[workers]\ncount = 2\n");
    const std::string bomb = File("bomb.pdf", dlp::doctotext::testing::XObjectBombPdf());
    ASSERT_EQ(::chmod(box_->Scratch().c_str(), 0755), 0);
    int sent[2];
    ASSERT_EQ(::pipe(sent), 0);
    const pid_t flood = ::fork();
    if (flood == 0) {
        ::close(sent[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        std::vector<dlp::dbus::Connection> conns;
        std::vector<DBusPendingCall*> pending;
        for (int c = 0; c < 4; ++c) {
            auto conn = dlp::dbus::Connection::OpenPrivateAddress(address ? address : "");
            if (!conn) ::_exit(101);
            for (int i = 0; i < 40; ++i) {
                auto call = dlp::dbus::Message::MethodCall(
                    e2e::kBusName, e2e::kObjectPath, e2e::kInterface, "SensitiveInformationCheck");
                call.Append({std::string("o"), Paths{bomb}});
                DBusPendingCall* p = nullptr;
                if (!dbus_connection_send_with_reply(conn->get(), call.get(), &p, -1)) ::_exit(102);
                pending.push_back(p);
            }
            dbus_connection_flush(conn->get());
            conns.push_back(std::move(*conn));
        }
        [[maybe_unused]] ssize_t w = ::write(sent[1], "x", 1);
        for (DBusPendingCall* p : pending) dbus_pending_call_block(p);
        ::_exit(0);
    }
    ::close(sent[1]);
    char c;
    ASSERT_EQ(::read(sent[0], &c, 1), 1) << "the flood could not be sent";
    ::close(sent[0]);
    // The workers are busy with the flood's files.
    dlp::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_GE(::inotify_add_watch(watch.get(), bomb.c_str(), IN_ACCESS), 0);
    char events[4096];
    ASSERT_GT(::read(watch.get(), events, sizeof events), 0);

    // Each is answered at once: the switch changed, the transfer's own checks run (and
    // refuse a file that does not exist).
    auto start = std::chrono::steady_clock::now();
    auto set = e2e::CallControl("SetBurnSwitch", {int32_t{1}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(set) << set.error().message;
    start = std::chrono::steady_clock::now();
    auto transfer = e2e::CallControl(
        "ConfigPolicy", {std::string("o"), std::string("/no/such/file"), std::string("h"),
                         std::string("/no/such/dir"), int32_t{1}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_FALSE(transfer);
    EXPECT_NE(transfer.error().message.find("stat /no/such/file: no such file or directory"),
              std::string::npos)
        << transfer.error().message;
    ::kill(flood, SIGKILL);
    ::waitpid(flood, nullptr, 0);
    EXPECT_EQ(daemon_->Poll(), -1) << "the daemon still runs";
}

}  // namespace
