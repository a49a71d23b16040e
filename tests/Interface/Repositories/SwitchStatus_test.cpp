/*
 * Runs the switch functions on scratch files that stand for the saved and the current state of
 * each switch. A switch is read from its first byte, overwritten in place, updated as a pair, and
 * reset from its saved value. The tests look at the files left behind as well as the errors,
 * because a failed step must not disturb the wrong file. The last test runs a Python script and
 * reads the captured console output instead.
 */
#include "Interface/Repositories/SwitchStatus.hpp"

#include <gtest/gtest.h>

#include "common/ConsoleLine.hpp"
#include "support/ScopedLogDir.hpp"
#include "support/ScratchDir.hpp"

namespace dlp {

TEST(SwitchStatus, ReadFileContentTakesTheFirstByteOnly) {
    test::ScratchDir dir;
    struct Case {
        std::string content;
        std::vector<int64_t> allowed;
        int64_t value;
        std::string error;
    };
    // "10" reads as 1 because the second byte is ignored. An empty allowed list does not admit
    // everything: 0 passes but 2 is refused. A space or a byte such as 0xE4 fails as a non-number,
    // while "*" gets as far as the conversion and reports its error. In rows with an error the
    // value is not compared.
    const Case cases[] = {
        {"1\n", {0, 1}, 1, ""},
        {"10", {0, 1}, 1, ""},
        {"0", {}, 0, ""},
        {"2", {0, 1, 2}, 2, ""},
        {"2", {0, 1}, 0, "查询开关状态异常"},
        {"2", {}, 0, "查询开关状态异常"},
        {" 1", {0, 1}, 0, "字符串非数字格式"},
        {"\xE4\xB8\x80", {0, 1}, 0, "字符串非数字格式"},
        {"*", {0, 1}, 0, "格式转换失败: parsing \"*\": invalid syntax"},
        {"", {0, 1}, 0, "获取开关状态失败，策略文件为空"},
    };
    for (const auto& c : cases) {
        auto r = ReadFileContent(dir.File("switch", c.content), c.allowed);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.content << ": " << r.error().message;
            EXPECT_EQ(*r, c.value) << c.content;
        } else {
            ASSERT_FALSE(r) << c.content;
            EXPECT_EQ(r.error().message, c.error) << c.content;
        }
    }
    auto missing = ReadFileContent(dir / "absent", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "open " + dir / "absent" + ": no such file or directory");
}

TEST(SwitchStatus, ModifyFileContentReplacesButNeverCreates) {
    test::ScratchDir dir;
    // The old content is longer than the new, so a write that did not truncate would leave "0 and
    // more".
    std::string f = dir.File("s", "1 and more");
    ASSERT_TRUE(ModifyFileContent(f, "0"));
    EXPECT_EQ(test::ReadFile(dir / "s"), "0");
    EXPECT_FALSE(ModifyFileContent(dir / "absent", "1"));
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

TEST(SwitchStatus, UpdateStatusStopsAtTheFirstFailedWrite) {
    test::ScratchDir dir;
    std::string saved = dir.File("saved", "0"), kernel = dir.File("kernel", "0");
    ASSERT_TRUE(UpdateStatus(1, saved, kernel));
    EXPECT_EQ(test::ReadFile(dir / "saved"), "1");
    EXPECT_EQ(test::ReadFile(dir / "kernel"), "1");
    // The saved file is written first. When that fails the kernel file must keep its 1, or the
    // running state would differ from the one saved.
    EXPECT_FALSE(UpdateStatus(0, dir / "absent", kernel));
    EXPECT_EQ(test::ReadFile(dir / "kernel"), "1");
}

TEST(SwitchStatus, ResetWritesOnlyWhatDiffers) {
    test::ScopedLogDir logs;
    test::ScratchDir dir;
    struct Case {
        const char* usbKernel;  // nullptr: the file is missing
        const char* usbSaved;
        const char* burnKernel;
        const char* burnSaved;
        std::string usbAfter, burnAfter, error;
    };
    // The saved value is the wanted one and the kernel file is brought to it. USB and burner are
    // handled independently: when the USB value is missing or refused, its kernel file keeps 0
    // while the burner still goes from 0 to 1. The error then names both, with <nil> for the side
    // that succeeded.
    const Case cases[] = {
        {"1", "1", "0", "0", "1", "0", ""},
        {"0", "1", "1", "0", "1", "0", ""},
        {"x", "1", "0", "0", "1", "0", ""},  // unreadable current state: the saved one is written
        {"0", nullptr, "0", "1", "0", "1",
         "USB error: open " + dir / "usbSaved" +
             ": no such file or directory, Burner error: <nil>"},
        {"0", "5", "0", "1", "0", "1", "USB error: 查询开关状态异常, Burner error: <nil>"},
    };
    for (const auto& c : cases) {
        for (auto [name, content] : {std::pair{"usbKernel", c.usbKernel},
                                     {"usbSaved", c.usbSaved},
                                     {"burnKernel", c.burnKernel},
                                     {"burnSaved", c.burnSaved}}) {
            // Removing the file first keeps the previous row's content from standing in for one
            // that should be missing.
            std::filesystem::remove(dir / name);
            if (content) dir.File(name, content);
        }
        auto r = ResetStatus(
            {dir / "usbKernel", dir / "usbSaved", dir / "burnKernel", dir / "burnSaved"});
        EXPECT_EQ(r ? "" : r.error().message, c.error);
        EXPECT_EQ(test::ReadFile(dir / "usbKernel"), c.usbAfter);
        EXPECT_EQ(test::ReadFile(dir / "burnKernel"), c.burnAfter);
    }
    EXPECT_NE(logs.Read("info").find("开关重置：1] "), std::string::npos);
}

TEST(SwitchStatus, ScreenRecordingRunsTheScriptWithTheValue) {
    test::ScratchDir dir;
    // The script exits with its argument modulo 7, so one number selects the outcome: 7 gives 0
    // and succeeds, 3 gives exit status 3.
    std::string script = dir.File(
        "switch.py", "import sys\nprint('got', sys.argv[1])\nsys.exit(int(sys.argv[1]) % 7)\n");
    // Must exist before the first run; both runs are then read from the same captured text.
    const dlp::ConsoleCapture console;
    EXPECT_TRUE(ScreenRecordingStatus(7, script));
    auto failed = ScreenRecordingStatus(3, script);
    std::string out = console.Stdout();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "exit status 3");
    EXPECT_NE(out.find("录屏状态是 7\nPython script output:\ngot 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("录屏开启失败\n"), std::string::npos);
}

}  // namespace dlp
