/*
 * Runs isUSBDevice against small shell scripts that take the place of udevadm, to check its
 * answer, the arguments it passes, its error texts and the end of the child process. The fixture
 * writes a script into a scratch directory; a test then passes its path as the program, or puts
 * the directory on PATH. The script leaves its arguments in the file args, and noChildLeft shows
 * whether the call has reaped what it started.
 */
#include "Interface/Repositories/UsbDevice.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ReadFile;
using test::ScratchDir;

// True when this process has no child left, running or unreaped.
bool noChildLeft() {
    int status;
    // WNOHANG keeps the check from hanging: a running child gives 0 and an unreaped one gives its
    // pid, so -1 with ECHILD is the one result that means no child.
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

struct FakeUdevadm : ::testing::Test {
    ScratchDir tmp;
    // A fake udevadm: records its arguments one per line, then runs body.
    std::string script(const std::string& body) {
        return tmp.File("udevadm",
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + (tmp / "args") + "\n" + body + "\n",
                        0755);
    }
};

TEST_F(FakeUdevadm, AnswersFromTheBeginningOfPropertyLines) {
    // The disc drive answers true through ID_TYPE=cd although its bus is ata, while X_ID_BUS=usb
    // and a line with a leading blank do not match.
    struct Case {
        std::string output;
        int exitCode;
        bool usb;
    } cases[] = {
        {"DEVNAME=/dev/sdb1\nID_BUS=usb\nID_FS_TYPE=vfat\n", 0, true},
        {"ID_BUS=usbextra\n", 0, true},  // only the beginning of the line counts
        {"DEVNAME=/dev/sr0\nID_TYPE=cd\nID_BUS=ata\n", 0, true},
        {"ID_BUS=ata\nX_ID_BUS=usb\n ID_BUS=usb\n", 0, false},
        {"", 0, false},
        {"ID_BUS=usb", 0, true},  // last line without newline
    };
    for (const auto& c : cases) {
        // The output becomes a single-quoted printf format, so case texts must not contain quotes,
        // percent signs or backslashes.
        auto prog = script("printf '" + c.output + "'\nexit " + std::to_string(c.exitCode));
        auto r = isUSBDevice("/dev/sdb1", prog);
        ASSERT_TRUE(r) << c.output << ": " << r.error().message;
        EXPECT_EQ(*r, c.usb) << c.output;
        EXPECT_TRUE(noChildLeft());
    }
}

TEST_F(FakeUdevadm, PassesArgumentsWithoutAShell) {
    // A shell would run the touch and split the name at the blank and the semicolon; passed as one
    // argument, it arrives whole.
    std::string device = "/dev/sd$(touch " + (tmp / "pwned") + ") x;y";
    auto r = isUSBDevice(device, script("echo ID_BUS=usb"));
    ASSERT_TRUE(r);
    EXPECT_EQ(ReadFile(tmp / "args"), "info\n--query=property\n--name=" + device + "\n");
    EXPECT_FALSE(std::filesystem::exists(tmp / "pwned"));
}

TEST_F(FakeUdevadm, ReportsFailures) {
    auto unknown = isUSBDevice("tmpfs", script("echo 'Unknown device' >&2\nexit 1"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "exit status 1");

    auto killed = isUSBDevice("x", script("kill -9 $$"));
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error().message.rfind("signal: ", 0), 0u) << killed.error().message;

    // The overlong line makes the call fail even though a matching line follows it.
    auto tooLong =
        isUSBDevice("x", script("head -c 70000 /dev/zero | tr '\\0' a; echo; echo ID_BUS=usb"));
    ASSERT_FALSE(tooLong);
    EXPECT_NE(tooLong.error().message.find("token too long"), std::string::npos);

    auto missing = isUSBDevice("x", tmp / "no-such-program");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_TRUE(noChildLeft());
}

TEST_F(FakeUdevadm, DrainsOutputAfterTheAnswerAndReapsTheChild) {
    // Far more than a pipe holds after the matching line: the child must not block.
    auto prog = script("echo ID_BUS=usb\nhead -c 4000000 /dev/zero | tr '\\0' '\\n'\necho done > " +
                       (tmp / "finished"));
    auto r = isUSBDevice("/dev/sdb1", prog);
    ASSERT_TRUE(r);
    EXPECT_TRUE(*r);
    EXPECT_EQ(ReadFile(tmp / "finished"), "done\n");  // ran to its end before we returned
    EXPECT_TRUE(noChildLeft());
}

TEST_F(FakeUdevadm, FoundThroughThePath) {
    script("echo ID_TYPE=cd");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (tmp.path() + ":" + oldPath).c_str(), 1);
    auto r = isUSBDevice("/dev/sr0");
    ::setenv("PATH", oldPath.c_str(), 1);
    // Checked after PATH is restored, because a failing ASSERT leaves the test at once.
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(*r);
}

}  // namespace
}  // namespace dlp
