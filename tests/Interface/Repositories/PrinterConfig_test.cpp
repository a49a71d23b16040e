// Calls that wait on a peer have a deadline: a print job socket that never accepts
// (a program that does not end: tests/common/ChildProcess_test.cpp).
#include "Interface/Repositories/PrinterConfig.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>

#include "common/UniqueFd.hpp"
#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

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
