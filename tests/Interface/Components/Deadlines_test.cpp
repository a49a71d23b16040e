// Calls that wait on a peer have a deadline: a program that does not end, a print
// job socket that never accepts.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>

#include "Interface/Components/Process.hpp"
#include "Interface/Repositories/PrinterConfig.hpp"
#include "common/UniqueFd.hpp"
#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

TEST(Deadlines, AProgramThatOutlivesItsDeadlineIsKilled) {
    std::string partial;
    auto r = RunProcess("sh", {"-c", "echo started; exec sleep 600"}, &partial,
                        std::chrono::milliseconds(300));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "timeout after 300 ms");
    EXPECT_EQ(partial, "started\n");
    // An ordinary run is not affected.
    auto ok = RunProcess("sh", {"-c", "echo fine"});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->output, "fine\n");
}

TEST(Deadlines, APrintJobSocketThatNeverAcceptsFailsTheConfirmation) {
    test::ScratchDir tmp;
    const std::string prefix = tmp / "job_";
    const std::string path = prefix + "7";
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.get(), 0), 0);
    // Fill the backlog, so that the next connect would wait for an accept that never comes.
    std::vector<UniqueFd> fillers;
    for (int i = 0; i < 4; ++i) {
        UniqueFd c(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (::connect(c.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) break;
        fillers.push_back(std::move(c));
    }
    auto r = PrinterConfirmPipe(1, "7", prefix);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message.rfind("dial unix " + path + ": ", 0), 0u) << r.error().message;
}

}  // namespace
}  // namespace dlp
