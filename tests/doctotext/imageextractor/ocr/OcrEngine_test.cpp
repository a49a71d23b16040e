#include "doctotext/imageextractor/ocr/OcrEngine.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "OcrTestSupport.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"
#include "support/TextImage.hpp"

namespace dlp::doctotext::ocr {
namespace {

using namespace std::chrono_literals;
using doctotext::testing::CaptureDebug;
using test::ScratchDir;
using namespace testing;

// Finds the text anywhere in the captured output, for lines whose position is not fixed.
bool Has(const std::string& printed, const std::string& line) {
    return printed.find(line) != std::string::npos;
}

// A service in single-process mode with two workers, and an engine on it.
struct InProcess {
    InProcess() {
        const MultiProcessMode mode(nullptr);
        EXPECT_TRUE(service.Init());
    }
    OcrService service{Options(4)};
    OcrEngine engine{service};
};

TEST(OcrEngine, PlainFileFormReturnsAtOnceAndDeliversToTheResultQueue) {
    ScratchDir dir;
    const std::string image = dir / "scan.png";
    ASSERT_EQ(test::WriteTextImage(image, kWord), "");
    InProcess ocr;
    TextResult returned;
    const std::string printed = CaptureDebug([&] {
        // 1234 is not the file's real size. It must come back as ImageSize untouched, which shows
        // that the caller's value is passed along and not measured again.
        returned = ocr.engine.GetTextFromFile(image, 1234, "image/png", 1);
        // The wait belongs inside the capture because the workers print their lines after the call
        // has returned.
        ASSERT_TRUE(ocr.service.Counter().WaitZero(kOcrTimeout));
    });
    // The returned value holds neither text nor time; both belong to the queued result.
    EXPECT_EQ(returned.text, "");
    EXPECT_EQ(returned.elapsed, "");
    EXPECT_TRUE(printed.starts_with("提取文本: 正在异步并发OCR(file)图片...\n")) << printed;
    EXPECT_TRUE(Has(printed, "提交OCR(file)任务 " + image + " 到并发池成功!\n")) << printed;
    EXPECT_TRUE(Has(printed, "OCR(file)光学字符识别完成，耗时: ")) << printed;

    // A zero timeout is enough, since the counter may reach zero only after the result has been
    // delivered.
    const auto r = ocr.service.Results().Pop(0ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ImagePath, image);
    EXPECT_EQ(r->Context, nullptr);
    EXPECT_EQ(r->ImageSize, 1234);
    EXPECT_EQ(r->ImageType, "image/png");
    EXPECT_EQ(Squeezed(r->Text), kWord);
    EXPECT_FALSE(r->Error);
    EXPECT_FALSE(r->Elapsed.empty());
    EXPECT_EQ(ocr.service.Counter().Value(), 0);
}

// The buffer is overwritten with zeros straight after the call, possibly while a worker is still
// busy. The word can be recognised only if the engine took its own copy.
TEST(OcrEngine, PlainBufferFormWorksOnACopyOfTheBytes) {
    ScratchDir dir;
    ASSERT_EQ(test::WriteTextImage(dir / "w.png", kWord), "");
    std::string bytes = test::ReadFile(dir / "w.png");
    const auto size = static_cast<int64_t>(bytes.size());
    InProcess ocr;
    const std::string printed = CaptureDebug([&] {
        const TextResult returned =
            ocr.engine.GetTextFromBuffer("member.png", bytes, size, "image/png", 2);
        EXPECT_EQ(returned.text, "");
        EXPECT_EQ(returned.elapsed, "");
        // The caller's buffer is gone once the call returned.
        bytes.assign(bytes.size(), '\0');
        // Must follow the overwriting: waiting first would let the recognition finish on the
        // intact buffer and prove nothing.
        ASSERT_TRUE(ocr.service.Counter().WaitZero(kOcrTimeout));
    });
    EXPECT_TRUE(printed.starts_with("提取文本: 正在异步并发OCR(buffer)图片...\n")) << printed;
    EXPECT_TRUE(Has(printed, "提交OCR(buffer)任务到并发池成功!\n")) << printed;
    EXPECT_TRUE(Has(printed, "OCR(buffer)光学字符识别完成，耗时: ")) << printed;
    const auto r = ocr.service.Results().Pop(0ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ImagePath, "member.png");
    EXPECT_EQ(r->Context, nullptr);
    EXPECT_EQ(r->ImageSize, size);
    EXPECT_EQ(Squeezed(r->Text), kWord);
    EXPECT_FALSE(r->Error);
}

// Unreadable bytes must end in a result with an error, not in silence, or a caller waiting for the
// image would wait in vain. The inputs are no bytes at all, a PNG signature with garbage after it,
// and a block of 0xFF.
TEST(OcrEngine, NonImageBytesUnderAnImageTypeGiveAnErrorResult) {
    InProcess ocr;
    for (const std::string& bytes :
         {std::string(), std::string("\x89PNG\r\n\x1a\n garbage", 17), std::string(4096, '\xFF')}) {
        ocr.engine.GetTextFromBuffer("bad.png", bytes, static_cast<int64_t>(bytes.size()),
                                     "image/png", 1);
        // The rounds share one name, so each takes its own result before the next image is
        // submitted.
        const auto r = ResultFor(ocr.service.Results(), "bad.png");
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->Error);
        EXPECT_EQ(r->Text, "");
    }
}

TEST(OcrEngine, CallbackFormsCallTheHandlerOnceWithEmptyText) {
    ScratchDir dir;
    const std::string image = dir / "scan.png";
    ASSERT_EQ(test::WriteTextImage(image, kWord), "");
    const std::string bytes = test::ReadFile(image);
    InProcess ocr;
    // Owns copies of the strings, because the handler receives views that need not stay valid once
    // it has returned.
    struct Call {
        std::string name, type, text;
        int64_t size, length;
        void* context;
    };
    std::vector<Call> calls;
    const OnTextDetectHandler handler = [&](std::string_view name, int64_t size,
                                            std::string_view type, std::string_view text,
                                            int64_t length, void* context) {
        calls.push_back(
            {std::string(name), std::string(type), std::string(text), size, length, context});
        // The 7 must come back as the call's status.
        return HandlerResult{7, Error("ignored")};
    };
    int context = 0;
    // Both callback forms have to behave alike; they differ only in the name reported, the path
    // for a file and the given name for a buffer.
    for (const bool file : {true, false}) {
        SCOPED_TRACE(file ? "file" : "buffer");
        calls.clear();
        const auto size = static_cast<int64_t>(bytes.size());
        const CallbackResult r = file
                                     ? ocr.engine.GetTextFromFileWithCallback(
                                           image, size, "image/png", 1, handler, &context)
                                     : ocr.engine.GetTextFromBufferWithCallback(
                                           "m.png", bytes, size, "image/png", 1, handler, &context);
        EXPECT_EQ(r.status, 7);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.elapsed, "");
        // ASSERT guards the indexing below, which would read past the end of an empty vector.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, file ? image : "m.png");
        EXPECT_EQ(calls[0].size, size);
        EXPECT_EQ(calls[0].type, "image/png");
        EXPECT_EQ(calls[0].text, "");
        // The length goes with the empty text, not with the image, whose size is reported apart.
        EXPECT_EQ(calls[0].length, 0);
        EXPECT_EQ(calls[0].context, &context);
        // Single-process mode: recognised in-process, without the context.
        const auto result = ResultFor(ocr.service.Results(), file ? image : "m.png");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Context, nullptr);
        EXPECT_EQ(Squeezed(result->Text), kWord);
    }
    // Without a handler: status 0, and the image is still submitted.
    const CallbackResult none =
        ocr.engine.GetTextFromFileWithCallback(image, 1, "image/png", 1, {}, &context);
    // An empty handler must be skipped and not called, since calling an empty std::function
    // throws.
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(ResultFor(ocr.service.Results(), image));
}

// The command route in multi-process mode, with the real program and with stand-ins.
TEST(OcrEngine, MultiProcessFileCallbackRunsTheTesseractCommand) {
    ScratchDir dir;
    const std::string image = dir / "scan.png";
    ASSERT_EQ(test::WriteTextImage(image, kWord), "");
    const std::string echoArgs =
        dir.File("echo-args", "#!/bin/sh\nprintf '%s|' \"$@\"\nprintf '\\n'\n", 0755);
    const std::string failing =
        dir.File("failing", "#!/bin/sh\necho 'cannot read' >&2\nexit 3\n", 0755);
    const struct {
        const char* what;
        std::string program;
        std::string text;  // empty: the real recognition, checked for the word
        std::string error;
        std::string printed;
    } cases[] = {
        {"tesseract", "tesseract", "", "", "执行Tesseract命令成功，输出: "},
        // The image comes on standard input: the program is given no path.
        {"arguments", echoArgs, "stdin|stdout|-l|chi_sim|\n", "",
         "执行Tesseract命令成功，输出: stdin|stdout|-l|chi_sim|\n\n"},
        {"exit status", failing, "", "exit status 3", "执行Tesseract命令出错: cannot read\n\n"},
        {"not on PATH", "tesseract-not-installed-here", "",
         "exec: \"tesseract-not-installed-here\": no such file or directory",
         "执行Tesseract命令出错: \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MultiProcessMode mode("1");
        OcrService service(Options(4, c.program));
        ASSERT_TRUE(service.Init());
        const OcrEngine engine(service);
        int context = 0;
        int calls = 0;
        CallbackResult returned;
        const std::string printed = CaptureDebug([&] {
            returned = engine.GetTextFromFileWithCallback(image, 321, "image/png", 1,
                                                          CountEmptyCalls(calls), &context);
            ASSERT_TRUE(service.Counter().WaitZero(kOcrTimeout));
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(returned.text, "");
        const std::string task = "{" + image + " 321 image/png}";
        EXPECT_TRUE(
            printed.starts_with("提取文本: 正在异步并发OCR(file)图片...\n"
                                "OCR(file)任务: " +
                                task +
                                " 入队成功!\n"
                                "---> OCR(file)任务队列容量: "))
            << printed;
        EXPECT_TRUE(Has(printed, "提交OCR(file)任务 " + image + " 到并发池成功!\n")) << printed;
        EXPECT_TRUE(Has(printed, "OCR(file)任务: " + task + " 出队成功!\n")) << printed;
        EXPECT_TRUE(Has(printed, "<--- OCR(file)任务队列容量: ")) << printed;
        EXPECT_TRUE(Has(printed, c.printed)) << printed;
        EXPECT_TRUE(Has(printed, "OCR(file)光学字符识别完成，耗时: ")) << printed;

        const auto r = service.Results().Pop(0ms);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Context, &context);
        EXPECT_EQ(r->ImagePath, image);
        EXPECT_EQ(r->ImageSize, 321);
        EXPECT_EQ(r->ImageType, "image/png");
        EXPECT_FALSE(r->Elapsed.empty());
        if (c.error.empty()) {
            EXPECT_FALSE(r->Error) << r->Error->message;
        } else {
            ASSERT_TRUE(r->Error);
            EXPECT_EQ(r->Error->message, c.error);
        }
        if (c.program == "tesseract")
            EXPECT_NE(Squeezed(r->Text).find(kWord), std::string::npos) << r->Text;
        else
            EXPECT_EQ(r->Text, c.text);
        EXPECT_EQ(service.FileTasks()->Length(), 0u);
    }
}

TEST(OcrEngine, EachCommandResultCarriesItsOwnCallersContext) {
    ScratchDir dir;
    // The "image" holds its own path, which the stand-in echoes from its input.
    const std::string echoInput = dir.File("echo-input", "#!/bin/sh\ncat\n", 0755);
    const MultiProcessMode mode("yes");
    OcrService service(Options(4, echoInput));
    ASSERT_TRUE(service.Init());
    const OcrEngine engine(service);
    constexpr int kCallers = 3, kPerCaller = 4;
    // The result queue holds two, so a result may be dropped for a newer one, and an
    // image handed over while the pool is full is dropped: what arrives must be
    // paired right.
    int contexts[kCallers * kPerCaller] = {};
    std::map<std::string, void*> expected;
    for (int i = 0; i < kCallers * kPerCaller; ++i) {
        const std::string path = dir / ("img" + std::to_string(i) + ".png");
        dir.File("img" + std::to_string(i) + ".png", path);
        expected[path] = &contexts[i];
    }
    std::vector<std::jthread> callers;
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&, t] {
            for (int k = 0; k < kPerCaller; ++k) {
                const int i = t * kPerCaller + k;
                engine.GetTextFromFileWithCallback(dir / ("img" + std::to_string(i) + ".png"), i,
                                                   "image/png", 1, {}, &contexts[i]);
            }
        });
    callers.clear();
    ASSERT_TRUE(service.Counter().WaitZero(kOcrTimeout));
    // Every image was dropped when handed over, or ran: its result is in the queue or
    // was pushed out of it by a newer one.
    size_t received = 0;
    while (const auto r = service.Results().Pop(0ms)) {
        ++received;
        ASSERT_TRUE(expected.contains(r->ImagePath)) << r->ImagePath;
        EXPECT_EQ(r->Context, expected[r->ImagePath]) << r->ImagePath;
        EXPECT_EQ(r->Text, r->ImagePath);
    }
    EXPECT_EQ(received + service.Results().Dropped() + service.DroppedTasks(), expected.size());
    EXPECT_GE(received, 2u);  // the pool's two workers ran at least the first two
    EXPECT_EQ(service.FileTasks()->Length(), 0u);
}

TEST(OcrEngine, TheLibraryRoutesImagesToTheEngine) {
    for (const auto type : {"image/bmp", "image/gif", "image/png", "image/jpeg", "image/tiff"}) {
        const auto entry = ExtractorRegistry::Library().Find(type);
        EXPECT_EQ(entry.family, ExtractorFamily::Image) << type;
        // The pointer form of dynamic_cast gives null for another extractor, which fails the row
        // instead of throwing.
        EXPECT_NE(dynamic_cast<const OcrEngine*>(&entry.extractor), nullptr) << type;
    }
}

// Through the front door, on the process's service: a picture file and a picture
// inside an archive both reach recognition.
TEST(OcrEngine, FrontDoorHandsPicturesOnFilesAndInArchivesToRecognition) {
    ScratchDir dir;
    const std::string image = dir / "scan.png";
    ASSERT_EQ(test::WriteTextImage(image, kWord), "");
    const std::string zip =
        dir.File("pictures.zip",
                 doctotext::testing::MakeArchive(doctotext::testing::Writer::Zip,
                                                 {{"inner/pic.png", test::ReadFile(image)}}));
    ASSERT_TRUE(Init());
    OcrService& service = OcrService::Instance();
    // A member's result is named as the walker names its members: by the archive.
    for (const std::string& file : {image, zip}) {
        SCOPED_TRACE(file);
        const TextResult returned = ExtractTextFromFile(file, 0);
        if (file == image) {
            EXPECT_EQ(returned.text, "");
            EXPECT_EQ(returned.elapsed, "");
        }
        const auto r = ResultFor(service.Results(), file);
        ASSERT_TRUE(r);
        EXPECT_EQ(Squeezed(r->Text), kWord);
        EXPECT_EQ(r->ImageType, "image/png");
        EXPECT_EQ(r->Context, nullptr);
    }
    Destroy();
    EXPECT_TRUE(service.Counter().WaitZero(kOcrTimeout));
}

}  // namespace
}  // namespace dlp::doctotext::ocr
