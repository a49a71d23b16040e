// SensitiveInformationCheck over the bus against real files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <sstream>

#include "support/ArchiveMaker.hpp"
#include "support/E2E.hpp"
#include "support/SandboxTest.hpp"
#include "support/ScratchDir.hpp"

namespace {

using Paths = std::vector<std::string>;

// Matches may overlap, because the search resumes one byte after the last hit: count("aaa", "aa")
// is 2.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Each test gets its own sandbox with the burn switch on and a daemon already serving. A test sets
// keywords over the bus first, then writes files and asks for an answer: 1 for a hit, 0 for none.
class SensitiveCheck : public e2e::SandboxTest {
  protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The base may leave box_ empty; the steps below would then dereference null.
        if (!box_) return;
        box_->InstallSwitchFiles("0");
        // This must overwrite the "0" just installed: with the switch off a check answers 0
        // whatever the files hold, and every test that expects a hit would fail.
        box_->WriteFile("/opt/burn-control/burn_switch_status", "1");
        daemon_ = box_->StartDaemon();
    }
    // ASSERT_TRUE returns only from this helper, so a refused strategy marks the test as failed
    // but the test body still runs on.
    void SetKeywords(const Paths& words) {
        auto r = e2e::CallControl("BurnStrategy", {std::string("k"), std::string("n"), words});
        ASSERT_TRUE(r && !r->IsError());
    }
    // The name is joined to the scratch folder as it stands, so it may hold newlines; using a name
    // again in one test writes to the same path.
    std::string File(const std::string& name, const std::string& content) {
        std::string p = box_->Scratch() + "/" + name;
        box_->WriteFile(p, content);
        return p;
    }

    std::unique_ptr<e2e::Process> daemon_;
};

TEST_F(SensitiveCheck, FirstHitAnswersOneWithOneInterruptLine) {
    SetKeywords({"机密", "secret"});
    // The first line takes 10 bytes, three characters of three bytes and the newline, so
    // substr(10, 50) below completes the 60 bytes of the summary. The keyword lies beyond them,
    // which shows that the summary is the start of the text and not the surroundings of the hit.
    std::string text = "第一行\n" + std::string(100, 'x') + " 这份文件是机密的\n";
    Paths files = {File("a.txt", text), File("b.txt", "nothing here\n"),
                   File("c.txt", "top secret\n")};
    EXPECT_EQ(e2e::CheckAnswer(files), 1);
    std::string info = box_->Log("info");
    // Two of the three files hold a keyword, yet a group logs a single interrupt line.
    EXPECT_EQ(count(info, "[中断触发] 文件["), 1u) << info;
    // The final line carries the path, the keyword and the first 60 bytes of the text,
    // its control characters escaped: a file's text cannot forge a log line either.
    bool aWon = info.find("文件路径:" + files[0] + "敏感词:机密内容摘要：第一行\\n" +
                          text.substr(10, 50) + "...") != std::string::npos;
    bool cWon = info.find("文件路径:" + files[2] + "敏感词:secret内容摘要：top secret\\n") !=
                std::string::npos;
    // Which of the two hits is reported first is not fixed, so either one satisfies the test.
    EXPECT_TRUE(aWon || cWon) << info;
    EXPECT_NE(info.find("\n===== 最终匹配结果 =====\n"), std::string::npos);
    EXPECT_NE(info.find("待刻录文件敏感字检查结果：1"), std::string::npos);
}

// A path is the caller's text: its newline cannot end a log record and forge the next.
TEST_F(SensitiveCheck, APathCannotForgeALogLine) {
    SetKeywords({"机密"});
    // The name has no slash, so this is one real file whose name spans two lines, the second
    // shaped like a log record.
    const std::string path = File("x\n[2026-01-01 00:00:00]: forged: [a] .txt", "机密\n");
    EXPECT_EQ(e2e::CheckAnswer({path}), 1);
    const std::string info = box_->Log("info");
    EXPECT_EQ(info.find("\n[2026-01-01 00:00:00]: forged"), std::string::npos) << info;
    // The search above would also pass if the path were never logged; this one proves that it was,
    // with its newline escaped.
    EXPECT_NE(info.find("x\\n[2026-01-01 00:00:00]: forged: [a] .txt"), std::string::npos) << info;
}

// A file the check cannot read whole: one info line with its reasons; the setting
// decides whether it passes (the default) or answers as a hit.
TEST_F(SensitiveCheck, UnreadableFilesFollowTheSetting) {
    SetKeywords({"机密"});
    const std::string locked = File("locked.zip", dlp::doctotext::testing::MakeArchive(
                                                      dlp::doctotext::testing::Writer::EncryptedZip,
                                                      {{"secret.txt", "机密\n"}}));
    const std::string clean = File("clean.txt", "nothing here\n");
    const std::string hit =
        File("hit.zip", dlp::doctotext::testing::MakeArchive(dlp::doctotext::testing::Writer::Zip,
                                                             {{"in/a.txt", "机密\n"}}));
    const std::string why = "文件未完整检查: " + locked + " 原因: encrypted (secret.txt)";

    // Under the default setting the encrypted archive counts as passed, so the group answers 0 and
    // only the log tells of it.
    EXPECT_EQ(e2e::CheckAnswer({locked, clean}), 0);
    EXPECT_NE(box_->Log("info").find(why), std::string::npos) << box_->Log("info");
    // A hit's line names the member that holds the keyword.
    EXPECT_EQ(e2e::CheckAnswer({hit}), 1);
    EXPECT_NE(box_->Log("info").find("]包含敏感词[机密] 位置: in/a.txt"), std::string::npos)
        << box_->Log("info");

    box_->WriteFile("/etc/dlp-transcontrol/dlp-transcontrol.conf",
                    "[check]\nunreadable = \"block\"\n");
    ASSERT_EQ(::kill(daemon_->pid(), SIGHUP), 0);
    // The signal is handled asynchronously. Without this wait the next check could still run under
    // the old setting.
    ASSERT_TRUE(box_->WaitForSettingsRecord("\"unreadable\":\"block\"", *daemon_));
    EXPECT_EQ(e2e::CheckAnswer({clean, locked}), 1);
    const std::string info = box_->Log("info");
    EXPECT_NE(info.find("[中断触发] 文件[" + locked +
                        "]未能完整检查，按设置(unreadable = block)视同包含敏感词: "
                        "encrypted (secret.txt)"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("文件路径:" + locked + "未能完整检查: encrypted (secret.txt)"),
              std::string::npos)
        << info;
    // The clean file alone still answers 0, so the 1 above came from the locked archive.
    EXPECT_EQ(e2e::CheckAnswer({clean}), 0);
}

// keywords = "folded": a keyword written in another case or in full-width forms is
// found; byte for byte (the default) it is not.
TEST_F(SensitiveCheck, FoldedKeywordsFollowTheSetting) {
    SetKeywords({"SECRET-4711", "机密"});
    // The first file differs from the keyword in case only, the second in width only, down to its
    // hyphen and digits.
    const Paths files = {File("a.txt", "the Secret-4711 plan\n"),
                         File("b.txt", "ＳＥＣＲＥＴ－４７１１\n")};
    EXPECT_EQ(e2e::CheckAnswer(files), 0);
    box_->WriteFile("/etc/dlp-transcontrol/dlp-transcontrol.conf",
                    "[check]\nkeywords = \"folded\"\n");
    ASSERT_EQ(::kill(daemon_->pid(), SIGHUP), 0);
    ASSERT_TRUE(box_->WaitForSettingsRecord("\"keywords\":\"folded\"", *daemon_));
    // One file per call, since a group answers 1 as soon as either file hits and would hide a miss
    // in the other.
    for (const std::string& f : files) EXPECT_EQ(e2e::CheckAnswer({f}), 1) << f;
    // The log names the keyword as the strategy spells it, not as the file does.
    EXPECT_NE(box_->Log("info").find("]包含敏感词[SECRET-4711]"), std::string::npos);
    EXPECT_EQ(e2e::CheckAnswer({File("c.txt", "机密\n")}), 1);
}

TEST_F(SensitiveCheck, FilesAreReadWithTheCallersRights) {
    SetKeywords({"机密"});
    box_->WriteFile("/opt/checked/open.txt", "公开的机密\n", 0644);
    box_->WriteFile("/opt/checked/root-only.txt", "root 的机密\n", 0600);
    // Uid 65534 must be able to pass through the folder, so that the modes of the two files alone
    // decide what it can read.
    ASSERT_EQ(::chmod("/opt/checked", 0755), 0);
    // uid 65534 through dbus-send: the file it may read is checked, the root-only one is not.
    auto asNobody = [&](const std::string& file) {
        auto p = box_->Spawn("dbus-send",
                             {"--system", "--print-reply", "--dest=com.tarvo.dlp.TransControl",
                              "/com/tarvo/dlp/TransControl",
                              "com.tarvo.dlp.TransControlInterface.SensitiveInformationCheck",
                              "string:o", "array:string:" + file},
                             65534, {{"DBUS_SYSTEM_BUS_ADDRESS", box_->BusAddress()}});
        p->Wait();
        return p->Stdout() + p->Stderr();
    };
    EXPECT_NE(asNobody("/opt/checked/open.txt").find("int32 1"), std::string::npos);
    // The file holds the keyword, but one the caller may not read is treated as unreadable, which
    // passes by default.
    EXPECT_NE(asNobody("/opt/checked/root-only.txt").find("int32 0"), std::string::npos);
    EXPECT_NE(
        box_->Log("info").find("调用者无权读取文件，按无法读取处理: /opt/checked/root-only.txt"),
        std::string::npos)
        << box_->Log("info") << daemon_->Stdout();
    // Root's own call reads both.
    EXPECT_EQ(e2e::CheckAnswer({"/opt/checked/root-only.txt"}), 1);
}

TEST_F(SensitiveCheck, NoHitEmptyGroupAndMissingFiles) {
    SetKeywords({"机密"});
    EXPECT_EQ(e2e::CheckAnswer({}), 0);
    EXPECT_EQ(e2e::CheckAnswer({File("a.txt", "plain\n"), box_->Scratch() + "/absent"}), 0);
    // One line for each of the two calls, so the empty group is logged as well.
    EXPECT_EQ(count(box_->Log("info"), "未检测到敏感词"), 2u);
    EXPECT_NE(daemon_->Stdout().find("无法获取文件信息: "), std::string::npos);
}

TEST_F(SensitiveCheck, ListOrderAndTheEmptyKeyword) {
    std::string f = File("a.txt", "alpha beta\n");
    // The text has alpha first, the list has beta first; the logged keyword follows the list.
    SetKeywords({"beta", "alpha"});
    EXPECT_EQ(e2e::CheckAnswer({f}), 1);
    EXPECT_NE(box_->Log("info").find("敏感词:beta内容摘要"), std::string::npos);
    // With an empty keyword at the head of the list the answer is 0, although the file contains
    // alpha.
    SetKeywords({"", "alpha"});
    EXPECT_EQ(e2e::CheckAnswer({f}), 0);
}

TEST_F(SensitiveCheck, KeywordsFollowTheStrategyFile) {
    std::string f = File("a.txt", "new word\n");
    SetKeywords({"old"});
    EXPECT_EQ(e2e::CheckAnswer({f}), 0);
    SetKeywords({"new"});  // a changed strategy applies to the next check
    EXPECT_EQ(e2e::CheckAnswer({f}), 1);
    // An empty list is a valid strategy under which nothing hits.
    SetKeywords({});
    EXPECT_EQ(e2e::CheckAnswer({f}), 0);
}

TEST_F(SensitiveCheck, OfficeDocumentsAndPdf) {
    SetKeywords({"机密"});
    const std::string fixtures = std::string(DLP_FIXTURES_DIR);
    const struct {
        const char* name;
        std::string fixture;
    } documents[] = {
        {"a.docx", fixtures + "/doctotext/sample.docx"},
        {"b.xlsx", fixtures + "/doctotext/formats.xlsx"},
        {"c.pptx", fixtures + "/office/deck.pptx"},
        {"d.pdf", fixtures + "/doctotext/sample.pdf"},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(e2e::CheckAnswer({File(d.name, dlp::test::ReadFile(d.fixture))}), 1);
    }
    // The same document with a keyword it lacks answers 0, so the hits above come from the text
    // and not from the file type.
    SetKeywords({"no such words"});
    EXPECT_EQ(e2e::CheckAnswer({File("e.docx", dlp::test::ReadFile(documents[0].fixture))}), 0);
}

TEST_F(SensitiveCheck, MultiprocessModeOpensPrivateTaskSocketsAndStillChecksInProcess) {
    // The old daemon has to be released first: a plain assignment would start the new one while
    // daemon_ still held the old.
    daemon_.reset();
    daemon_ = box_->StartDaemon({"-debug=true"}, true, {{"USE_MULTIPROCESS_MODE", "1"}});
    SetKeywords({"机密"});
    const std::string docx =
        File("a.docx", dlp::test::ReadFile(std::string(DLP_FIXTURES_DIR) + "/office/table.docx"));
    EXPECT_EQ(e2e::CheckAnswer({docx}), 1);
    EXPECT_EQ(e2e::CheckAnswer({docx}), 1) << "the servers outlive the first check";
    for (const char* socket :
         {"/opt/vudiv-d/sock/document-ipc.sock", "/opt/vudiv-d/sock/ocr-ipc.sock"}) {
        SCOPED_TRACE(socket);
        struct stat st {};
        ASSERT_EQ(::stat(socket, &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // Mode 0600 with owner 0 keeps other users from connecting to the sockets.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_uid, 0u);
    }
}

TEST_F(SensitiveCheck, BurnSwitchOffAndStrategyErrors) {
    std::string f = File("a.txt", "机密\n");
    box_->WriteFile("/opt/burn-control/burn_switch_status", "0");
    // The file holds the word 机密, but no strategy has been sent in this test; with the switch off
    // the answer is 0 and not a strategy error.
    EXPECT_EQ(e2e::CheckAnswer({f}), 0);
    EXPECT_NE(box_->Log("info").find("刻录管控未开启"), std::string::npos);

    box_->WriteFile("/opt/burn-control/burn_switch_status", "1");
    const std::string kErr = "com.tarvo.dlp.TransControl.ErrorType: ";
    auto missing = e2e::CheckFiles({f});
    // A call that wrongly succeeds yields "" here, which fails the comparison without touching
    // error() on a value.
    EXPECT_EQ(missing ? "" : missing.error().message, kErr + "文件不存在");
    box_->WriteFile("/opt/burn-control/data.json", "");
    auto empty = e2e::CheckFiles({f});
    EXPECT_EQ(empty ? "" : empty.error().message, kErr + "文件内容为空");
    box_->WriteFile("/opt/burn-control/data.json", "{");
    auto broken = e2e::CheckFiles({f});
    // Only the prefix is compared, because the parser's own words follow it.
    EXPECT_TRUE(!broken && broken.error().message.starts_with(kErr + "解析JSON失败: "));
    EXPECT_NE(daemon_->Stdout().find("获取策略失败: 文件不存在"), std::string::npos);

    box_->WriteFile("/opt/burn-control/burn_switch_status", "");
    // The strategy file is still the broken "{", yet the error is about the switch: its state is
    // read before the strategy.
    auto unreadable = e2e::CheckFiles({f});
    EXPECT_EQ(unreadable ? "" : unreadable.error().message,
              kErr + "获取开关状态失败，策略文件为空");
    EXPECT_NE(box_->Log("error").find("获取刻录管控开关状态失败: 获取开关状态失败，策略文件为空"),
              std::string::npos);
}

}  // namespace
