// The OCR engine's multi-process buffer route: the image queued for a run of the
// task-transfer program, fetched over the OCR task socket, recognised there.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "OcrTestSupport.hpp"
#include "common/LocalSocket.hpp"
#include "doctotext/imageextractor/ocr/OcrEngine.hpp"
#include "doctotext/tasktransfer/TaskTransferPaths.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"
#include "support/TextImage.hpp"

namespace dlp::doctotext::ocr {
namespace {

using namespace std::chrono_literals;
using doctotext::testing::CaptureDebug;
using namespace testing;

// Connects without sending anything and reads until the server closes.
std::string Fetch(const std::string& socket) {
    // The helper returns a string, so ASSERT, which needs a void function, cannot be used; a
    // failed connection is reported and then answered with a marker. The marker differs from "",
    // which a caller expects for an empty queue.
    auto fd = DialUnix(socket);
    EXPECT_TRUE(fd) << fd.error().message;
    if (!fd) return "<no connection>";
    std::string got;
    char buf[4096];
    // Text may arrive in several pieces, so they are joined until recv gives 0, the server's
    // close, or a negative value for an error.
    ssize_t n;
    while ((n = ::recv(fd->get(), buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
}

bool Has(const std::string& printed, const std::string& line) {
    return printed.find(line) != std::string::npos;
}

TEST(OcrTaskSocket, HandsTheOldestImageToAClientThatSendsNothing) {
    const MultiProcessMode mode("1");
    const OcrServiceOptions options = Options(4);
    auto service = std::make_unique<OcrService>(options);
    ASSERT_TRUE(service->Init());
    struct stat st {};
    ASSERT_EQ(::stat(options.ocrSocket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto& queue = *service->BufferTasks();
    queue.Append({std::make_shared<const std::string>("first image"), 11, "image/png"});
    queue.Append({std::make_shared<const std::string>("second"), 6, "image/gif"});
    std::string printed = CaptureDebug([&] {
        EXPECT_EQ(Fetch(options.ocrSocket), "first image");
        EXPECT_EQ(Fetch(options.ocrSocket), "second");
        EXPECT_EQ(Fetch(options.ocrSocket), "");
        service.reset();  // waits for the connections being served
    });
    for (const char* line :
         {"<--- OCR(buffer)任务队列容量: ", "OCR(buffer)任务出队成功!\n",
          "OCR(buffer)任务传输完成! 大小: 11 耗时: ", "OCR(buffer)任务出队失败: queue is empty\n"})
        EXPECT_TRUE(Has(printed, line)) << line << "\nin:\n" << printed;
}

TEST(OcrTaskSocket, ABufferCallbackHandsTheImageToTheProgramAndItsTextArrives) {
    test::ScratchDir dir;
    const std::string folder = dir.Dir("sock");
    SetTaskTransferPathsForTesting(
        {DLP_BINARY_DIR "/vudiv-tasktransfer", folder + "/d.sock", folder + "/o.sock"});
    const std::string image = dir / "scan.png";
    ASSERT_EQ(test::WriteTextImage(image, kWord), "");
    const std::string bytes = test::ReadFile(image);
    const std::string failing =
        dir.File("failing", "#!/bin/sh\necho 'no image' >&2\nexit 4\n", 0755);

    for (const bool works : {true, false}) {
        SCOPED_TRACE(works ? "the program" : "a failing program");
        if (!works)
            SetTaskTransferPathsForTesting({failing, folder + "/d.sock", folder + "/o.sock"});
        const MultiProcessMode mode("on");
        OcrService service(Options(4));
        ASSERT_TRUE(service.Init());
        const OcrEngine engine(service);
        int context = 0, calls = 0;
        const std::string printed = CaptureDebug([&] {
            engine.GetTextFromBufferWithCallback("outer.zip", bytes,
                                                 static_cast<int64_t>(bytes.size()), "image/png", 1,
                                                 CountEmptyCalls(calls), &context);
            ASSERT_TRUE(service.Counter().WaitZero(kOcrTimeout));
        });
        EXPECT_EQ(calls, 1);
        const auto r = service.Results().Pop(0ms);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Context, &context);
        EXPECT_EQ(r->ImagePath, "outer.zip");
        EXPECT_EQ(r->ImageType, "image/png");
        EXPECT_EQ(service.BufferTasks()->Length(), 0u);
        EXPECT_TRUE(
            printed.starts_with("提取文本: 正在异步并发OCR(buffer)图片...\n"
                                "OCR(buffer)任务入队成功!\n"
                                "---> OCR(buffer)任务队列容量: "))
            << printed;
        EXPECT_TRUE(Has(printed, "提交OCR(buffer)任务到并发池成功!\n")) << printed;
        EXPECT_TRUE(Has(printed, "OCR(buffer)光学字符识别完成，耗时: ")) << printed;
        if (works) {
            EXPECT_FALSE(r->Error) << r->Error->message;
            EXPECT_NE(Squeezed(r->Text).find(kWord), std::string::npos) << r->Text;
            EXPECT_TRUE(
                Has(printed, "OCR(buffer)任务传输完成! 大小: " + std::to_string(bytes.size())))
                << printed;
            EXPECT_TRUE(Has(printed, "执行vudiv-tasktransfer命令处理OCR(buffer)任务成功，输出: "))
                << printed;
        } else {
            ASSERT_TRUE(r->Error);
            EXPECT_EQ(r->Error->message, "exit status 4");
            EXPECT_EQ(r->Text, "");
            EXPECT_TRUE(
                Has(printed, "执行vudiv-tasktransfer命令处理OCR(buffer)任务出错: no image\n"))
                << printed;
        }
    }
}

}  // namespace
}  // namespace dlp::doctotext::ocr
