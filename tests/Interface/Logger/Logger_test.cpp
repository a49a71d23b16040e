/*
 * Logs into a scratch folder through the process-wide GlobalLogger, then reads the file of each
 * level back and compares its lines. The logger is shared state, so the tests that replace it set
 * an empty Logger again before they end. The call test adds threads, to show that an id belongs to
 * a call and not to the logger. The last test covers the shortening of function signatures by
 * itself.
 */
#include "Interface/Logger/Logger.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "Interface/Controllers/MethodFrame.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "common/ConsoleLine.hpp"
#include "support/ScopedLogDir.hpp"

namespace dlp {
namespace {
// The name and namespace of this function are part of the expected line, because the log records
// the caller of LogConfig; renaming it breaks the pattern in the next test.
void logFromHere(std::string_view level, std::string_view text) {
    GlobalLogger::Get().LogConfig(level, text);
}
}  // namespace

TEST(Logger, LineFormatAndFileByLevel) {
    test::ScopedLogDir logs;
    GlobalLogger::Set(Logger{"init", "", false});
    logFromHere("info", "设置状态：1");
    logFromHere("error", "bad");
    // With the logger's last argument false, a debug record is dropped before its file is created.
    logFromHere("debug", "hidden");
    std::string info = logs.Read("info");
    // The blank before the newline is part of the line format, and {anonymous} is how GCC spells
    // an unnamed namespace.
    std::regex line(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]: init: \[dlp::\{anonymous\}::logFromHere:\d+ 设置状态：1\] \n)");
    EXPECT_TRUE(std::regex_match(info, line)) << info;
    EXPECT_NE(logs.Read("error").find("logFromHere"), std::string::npos);
    EXPECT_EQ(logs.Read("debug"), "");
    EXPECT_FALSE(std::filesystem::exists(logs.dir() / "logs" / "x"));
    for (const auto& e : std::filesystem::directory_iterator(logs.dir() / "logs"))
        EXPECT_EQ(e.path().string().find("debug"), std::string::npos);  // no debug file at all

    GlobalLogger::Set(Logger{"Ab3xY_", "", true});
    LogDebug("shown");
    // TEST turns its two names into the class Logger_LineFormatAndFileByLevel_Test, so renaming
    // the test changes the text expected here.
    EXPECT_NE(
        logs.Read("debug").find("]: Ab3xY_: [dlp::Logger_LineFormatAndFileByLevel_Test::TestBody:"),
        std::string::npos)
        << logs.Read("debug");
    GlobalLogger::Set(Logger{});
}

TEST(Logger, ControlCharactersFromCallersAreEscaped) {
    test::ScopedLogDir logs;
    GlobalLogger::Set(Logger{"init", "", false});
    LogInfo("file " + CallerText("/tmp/a\n[2026-01-01 00:00:00]: forged\r\tx\x1b\x7f 机密"));
    const std::string info = logs.Read("info");
    // The one newline left is the end of the record itself; a raw one from the path would start a
    // second line that looks like a genuine record.
    EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 1) << info;
    EXPECT_NE(info.find("file /tmp/a\\n[2026-01-01 00:00:00]: forged\\r\\tx\\x1b\\x7f 机密"),
              std::string::npos)
        << info;
    GlobalLogger::Set(Logger{});
}

// Two calls at once: each line carries the id of its own call, though both ids
// were made before either call logs again.
TEST(Logger, EachCallTagsItsOwnLines) {
    test::ScopedLogDir logs;
    GlobalLogger::Set(Logger{"init", "", false});
    // Used twice by each call: the first wait holds both until both ids exist, the second keeps
    // both tags alive until both calls and their workers have logged.
    std::barrier both(2);
    const auto call = [&both](const std::string& name) {
        const LogTag tag = BeginCall("entry " + name);
        both.arrive_and_wait();
        LogInfo("during " + name);
        {
            // Work handed to another thread carries the call's tag.
            std::jthread worker([tag = LogTag::Current(), &name] {
                // LogTag::Current() was evaluated in the capture, on the calling thread; the
                // worker has to install that tag itself. The jthread joins at the end of its
                // block, so the reference to name stays valid.
                const LogTag request(tag);
                LogInfo("worker " + name);
            });
        }
        both.arrive_and_wait();
    };
    { std::jthread a(call, "A"), b(call, "B"); }
    LogInfo("after");
    const std::string info = logs.Read("info");
    std::map<std::string, std::set<std::string>> ids;  // call name to the ids of its lines
    // Lines logged on entry are left out; a single id per name then means the call's own line and
    // its worker's line agree.
    const std::regex line(R"(\]: (\S+): \[\S+ (?:during|worker) ([AB])\])");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), line);
         it != std::sregex_iterator(); ++it)
        ids[(*it)[2]].insert((*it)[1]);
    ASSERT_EQ(ids["A"].size(), 1u) << info;
    ASSERT_EQ(ids["B"].size(), 1u) << info;
    EXPECT_NE(*ids["A"].begin(), *ids["B"].begin());
    EXPECT_EQ(ids["A"].begin()->size(), static_cast<size_t>(kRequestIdLength));
    EXPECT_NE(info.find("]: init: ["), std::string::npos) << "a thread without a call: " << info;
    GlobalLogger::Set(Logger{});
}

TEST(Logger, MissingLogsFolderIsReportedOnStandardOutput) {
    test::ScopedLogDir logs;
    std::filesystem::remove_all(logs.dir() / "logs");
    const dlp::ConsoleCapture console;
    LogInfo("lost");
    EXPECT_EQ(console.Stdout(), "日志写入失败： invalid argument\n");
    EXPECT_FALSE(std::filesystem::exists(logs.dir() / "logs"));
}

TEST(Logger, QualifiedFunctionName) {
    // The return type holds a blank inside its angle brackets, so cutting at the first blank would
    // give the wrong name.
    EXPECT_EQ(QualifiedFunctionName(
                  "std::expected<void, dlp::Error> dlp::SetBurnStatus(int64_t, const string&)"),
              "dlp::SetBurnStatus");
    EXPECT_EQ(QualifiedFunctionName("void dlp::A<int, char>::run()"), "dlp::A<int, char>::run");
    EXPECT_EQ(QualifiedFunctionName("main"), "main");
    EXPECT_EQ(QualifiedFunctionName(""), "");
}

}  // namespace dlp
