#include "Interface/Logger/Logger.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/ConsoleLine.hpp"
#include "support/ScopedLogDir.hpp"

namespace dlp {
namespace {
void logFromHere(std::string_view level, std::string_view text) {
    GlobalLogger::Get().LogConfig(level, text);
}
}  // namespace

TEST(Logger, LineFormatAndFileByLevel) {
    test::ScopedLogDir logs;
    GlobalLogger::Set(Logger{"init", "", false});
    logFromHere("info", "设置状态：1");
    logFromHere("error", "bad");
    logFromHere("debug", "hidden");
    std::string info = logs.Read("info");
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
    EXPECT_NE(
        logs.Read("debug").find("]: Ab3xY_: [dlp::Logger_LineFormatAndFileByLevel_Test::TestBody:"),
        std::string::npos)
        << logs.Read("debug");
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
    EXPECT_EQ(QualifiedFunctionName(
                  "std::expected<void, dlp::Error> dlp::SetBurnStatus(int64_t, const string&)"),
              "dlp::SetBurnStatus");
    EXPECT_EQ(QualifiedFunctionName("void dlp::A<int, char>::run()"), "dlp::A<int, char>::run");
    EXPECT_EQ(QualifiedFunctionName("main"), "main");
    EXPECT_EQ(QualifiedFunctionName(""), "");
}

}  // namespace dlp
