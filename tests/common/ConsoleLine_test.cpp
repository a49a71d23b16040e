/*
 * Checks that console lines stay whole when threads write together, and that captures take lines
 * away from the real streams. The first test points descriptor 1 at a scratch file and reads it
 * back; the second works through ConsoleCapture objects alone, where the innermost one receives
 * the output.
 */
#include "common/ConsoleLine.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/UniqueFd.hpp"
#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

// Lines printed by many threads at once come out whole, each on its own line.
TEST(ConsoleLine, ConcurrentLinesDoNotInterleave) {
    test::ScratchDir dir;
    const std::string path = dir / "stdout";
    constexpr int kThreads = 8, kLines = 200;
    {
        UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(file);
        // Text still buffered by stdio must leave before the descriptor changes, or it would end
        // up in the file.
        std::fflush(stdout);
        UniqueFd saved(::dup(STDOUT_FILENO));
        ASSERT_EQ(::dup2(file.get(), STDOUT_FILENO), STDOUT_FILENO);
        {
            // jthread joins on destruction, so this block ends only after every line is written,
            // before standard output is put back.
            std::vector<std::jthread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([t] {
                    for (int i = 0; i < kLines; ++i)
                        WriteStdoutLine(std::to_string(t) + ":" +
                                        std::string(3000, static_cast<char>('a' + t)) + ":" +
                                        std::to_string(i));
                });
        }
        ::dup2(saved.get(), STDOUT_FILENO);
    }
    std::istringstream printed(test::ReadFile(path));
    std::set<std::string> seen;
    for (std::string line; std::getline(printed, line);) {
        const int t = line[0] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line.substr(0, 20);
        const std::string prefix =
            std::to_string(t) + ":" + std::string(3000, static_cast<char>('a' + t)) + ":";
        ASSERT_TRUE(line.starts_with(prefix)) << line.substr(0, 20);
        seen.insert(line.substr(0, 1) + line.substr(prefix.size()));
    }
    EXPECT_EQ(seen.size(), size_t{kThreads} * kLines);
}

TEST(ConsoleLine, CapturesNestAndKeepTheStreamsApart) {
    const ConsoleCapture outer;
    WriteStdoutLine("to outer");
    {
        const ConsoleCapture inner;
        WriteStdoutLine("out");
        WriteStderrLine("err\ntwo lines");
        WriteStdoutLine("");
        EXPECT_EQ(inner.Stdout(), "out\n\n");
        EXPECT_EQ(inner.Stderr(), "err\ntwo lines\n");
    }
    // The inner capture has ended, so lines go to the outer one again.
    WriteStdoutLine("outer again");
    EXPECT_EQ(outer.Stdout(), "to outer\nouter again\n");
    EXPECT_EQ(outer.Stderr(), "");
}

}  // namespace
}  // namespace dlp
