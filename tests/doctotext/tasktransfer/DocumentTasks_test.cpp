// The server side of the document task socket, byte for byte.
#include "doctotext/tasktransfer/DocumentTasks.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "common/LocalSocket.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

// Connects, sends what (if anything) and reads until the server closes.
std::string Exchange(const std::string& path, std::string_view what) {
    auto fd = DialUnix(path);
    EXPECT_TRUE(fd) << fd.error().message;
    if (!fd) return "<no connection>";
    if (!what.empty()) {
        EXPECT_TRUE(WriteAll(fd->get(), what));
    }
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd->get(), buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << "the server ends the stream";
    return got;
}

DocumentBufferTask Task(std::string bytes) {
    const auto size = static_cast<int64_t>(bytes.size());
    return {std::make_shared<const std::string>(std::move(bytes)), size,
            "application/vnd.ms-excel"};
}

class DocumentTaskServer : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.Dir("sock") + "/document-ipc.sock";
        ASSERT_TRUE(server_->Start(path_));
    }

    test::ScratchDir dir_;
    std::string path_;
    DocumentTasks tasks_;
    std::unique_ptr<TaskServer> server_ = DocumentTasks::MakeServer(tasks_);
};

TEST_F(DocumentTaskServer, HandsTheWholeTaskForItsExactWordThenEndsTheStream) {
    std::string doc(5000, '\0');
    for (size_t i = 0; i < doc.size(); ++i) doc[i] = static_cast<char>(i * 7);
    tasks_.Queue(DocumentTask::Xls).Append(Task(doc));

    EXPECT_EQ(Exchange(path_, "xlstask\n"), "");
    EXPECT_EQ(Exchange(path_, "XLSTASK"), "");
    EXPECT_EQ(Exchange(path_, "pdftask"), "");  // nothing queued of that kind
    EXPECT_EQ(tasks_.Queue(DocumentTask::Xls).Length(), 1u) << "refused words leave the task";
    EXPECT_EQ(Exchange(path_, "xlstask"), doc);
    EXPECT_EQ(tasks_.Queue(DocumentTask::Xls).Length(), 0u);
}

TEST_F(DocumentTaskServer, PrintsEachStepOfAConnection) {
    tasks_.Queue(DocumentTask::Pptx).Append(Task("12345"));
    const std::string out = testing::CaptureDebug([&] {
        EXPECT_EQ(Exchange(path_, "pptxtask"), "12345");
        EXPECT_EQ(Exchange(path_, "pptxtask"), "");
        server_.reset();  // waits for the connections being served
    });
    for (const char* line :
         {"\t服务器端接收客户端连接成功! 连接来自: \n",
          "接收任务传输客户端发来的\"任务类型\": pptxtask\n", "PPTX(buffer)文档任务出队成功!\n",
          "PPTX(buffer)文档任务传输完成! 大小: 5 耗时: ",
          "PPTX(buffer)文档任务出队失败: queue is empty\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
}

TEST(DocumentTaskServerStart, ReplacesWhatIsLeftAtThePathAndListensPrivately) {
    test::ScratchDir dir;
    const std::string sock = dir.Dir("sock");
    DocumentTasks tasks;
    // A plain file, then a socket file left by an earlier run.
    for (bool plainFile : {true, false}) {
        const std::string path = sock + "/document-ipc.sock";
        if (plainFile) {
            dir.File("sock/document-ipc.sock", "stale");
        } else {
            auto old = ListenPrivate(path);
            ASSERT_TRUE(old);
        }
        auto server = DocumentTasks::MakeServer(tasks);
        ASSERT_TRUE(server->Start(path));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        tasks.Queue(DocumentTask::Pdf).Append(Task("%PDF"));
        EXPECT_EQ(Exchange(path, "pdftask"), "%PDF");
        server->Close();
        EXPECT_NE(::access(path.c_str(), F_OK), 0) << "closing removes the socket file";
    }
}

TEST(DocumentTaskServerStart, RefusesAFolderOthersCanWrite) {
    test::ScratchDir dir;
    const std::string sock = dir.Dir("sock");
    ASSERT_EQ(::chmod(sock.c_str(), 0777), 0);
    DocumentTasks tasks;
    auto server = DocumentTasks::MakeServer(tasks);
    const std::string out =
        testing::CaptureDebug([&] { EXPECT_FALSE(server->Start(sock + "/document-ipc.sock")); });
    EXPECT_NE(out.find("\t创建文档任务传输服务端监听器出错: " + sock +
                       ": not a folder that only this user can write"),
              std::string::npos)
        << out;
    ASSERT_EQ(::chmod(sock.c_str(), 0755), 0);
    EXPECT_TRUE(server->Start(sock + "/document-ipc.sock")) << "a later start tries again";
}

// Connects as the user nobody and returns how many bytes arrived (-1: no connection).
int BytesReceivedAsNobody(const std::string& path, std::string_view word) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(201);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(200);
        // The server may have closed already: a failed send is not a failure here.
        (void)::send(fd, word.data(), word.size(), MSG_NOSIGNAL);
        char buf[256];
        ssize_t n, total = 0;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) total += n;
        ::_exit(static_cast<int>(std::min<ssize_t>(total, 199)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return -2;
    const int code = WEXITSTATUS(status);
    return code == 200 ? -1 : code;
}

TEST_F(DocumentTaskServer, OtherUsersCannotConnectNorAreServedIfTheyCould) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    tasks_.Queue(DocumentTask::Xls).Append(Task("secret"));
    EXPECT_EQ(BytesReceivedAsNobody(path_, "xlstask"), -1) << "the socket is 0600";
    // Even through a socket opened up by mistake, the peer's uid is checked.
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
    EXPECT_EQ(BytesReceivedAsNobody(path_, "xlstask"), 0);
    EXPECT_EQ(tasks_.Queue(DocumentTask::Xls).Length(), 1u);
    EXPECT_EQ(Exchange(path_, "xlstask"), "secret");
}

}  // namespace
}  // namespace dlp::doctotext
