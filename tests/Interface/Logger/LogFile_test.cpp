#include "Interface/Logger/LogFile.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ReadFile;
using test::ScratchDir;

// The file kept open between records is used only while the path still names it: each
// change below, made between two records, sends the second record to the file the path
// names afterwards, as an open per record would.
TEST(LogFile, EachRecordGoesToTheFileThePathNamesNow) {
    struct Case {
        const char* change;
        std::function<void(ScratchDir&, const std::string& path)> apply;
        std::string named;    // what the path names at the end
        std::string rotated;  // logs/old.log at the end ("" when there is none)
    } cases[] = {
        {"nothing", [](ScratchDir&, const std::string&) {}, "one\ntwo\n", ""},
        {"removed", [](ScratchDir&, const std::string& path) { std::filesystem::remove(path); },
         "two\n", ""},
        {"renamed away (rotated)",
         [](ScratchDir& tmp, const std::string& path) {
             std::filesystem::rename(path, tmp / "logs/old.log");
         },
         "two\n", "one\n"},
        {"replaced by another file",
         [](ScratchDir& tmp, const std::string& path) {
             std::filesystem::rename(tmp.File("logs/new.log", "new\n"), path);
         },
         "new\ntwo\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        ScratchDir tmp;
        const std::string path = tmp.Dir("logs") + "/2026-01-info.log";
        LogFile file;
        ASSERT_EQ(file.Append(path, "one\n"), 0);
        c.apply(tmp, path);
        ASSERT_EQ(file.Append(path, "two\n"), 0);
        EXPECT_EQ(ReadFile(path), c.named);
        EXPECT_EQ(ReadFile(tmp / "logs/old.log"), c.rotated);
    }
}

TEST(LogFile, ARelativePathFollowsTheWorkingDirectoryAndAnotherPathItsOwnFile) {
    ScratchDir a, b;
    a.Dir("logs");
    b.Dir("logs");
    const auto previous = std::filesystem::current_path();
    LogFile file;
    std::filesystem::current_path(a.path());
    ASSERT_EQ(file.Append("logs/x.log", "in a\n"), 0);
    std::filesystem::current_path(b.path());
    ASSERT_EQ(file.Append("logs/x.log", "in b\n"), 0);
    ASSERT_EQ(file.Append("logs/y.log", "next month\n"), 0);
    std::filesystem::current_path(previous);
    EXPECT_EQ(ReadFile(a / "logs/x.log"), "in a\n");
    EXPECT_EQ(ReadFile(b / "logs/x.log"), "in b\n");
    EXPECT_EQ(ReadFile(b / "logs/y.log"), "next month\n");
}

TEST(LogFile, AFileThatCannotBeOpenedIsInvalidArgument) {
    ScratchDir tmp;
    LogFile file;
    EXPECT_EQ(file.Append(tmp / "missing/x.log", "lost\n"), EINVAL);
    EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
}

}  // namespace
}  // namespace dlp
