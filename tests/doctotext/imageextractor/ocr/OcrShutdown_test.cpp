// A process that recognises images ends cleanly however many are still queued or
// being recognised: Shutdown stops the OCR workers before exit handlers free the
// recognition engine's shared data.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OcrTestSupport.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"
#include "support/ScratchDir.hpp"
#include "support/TextImage.hpp"

namespace dlp::doctotext {
namespace {

// What a front-door user does: starts the library with recognition, hands it
// pictures and a text, shuts down and exits at once. The first picture is awaited,
// so that the engine's shared data is loaded when the others are being recognised.
[[noreturn]] void RunAndExit(const std::vector<std::string>& files) {
    (void)Init(ImageText::Recognise);
    (void)ExtractTextFromFile(files.front(), 0);
    if (!ocr::OcrService::Instance().Results().Pop(ocr::testing::kOcrTimeout)) std::_Exit(3);
    for (const auto& f : files) (void)ExtractTextFromFile(f, 0);
    Destroy();
    Shutdown();
    std::exit(0);
}

TEST(OcrShutdown, AProcessWithImagesBeingRecognisedExitsCleanlyEveryTime) {
#ifdef __SANITIZE_THREAD__
    // A child forked from this threaded test program starts threads of its own, which
    // ThreadSanitizer does not support (it ends such a child with its own status).
    GTEST_SKIP() << "forked children that start threads, under ThreadSanitizer";
#endif
    test::ScratchDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(dir / ("scan" + std::to_string(i) + ".png"));
        ASSERT_EQ(test::WriteTextImage(files.back(), "机密文件第" + std::to_string(i) + "页"), "");
    }
    files.push_back(dir.File("notes.txt", "内部资料\n"));
    for (int run = 0; run < 10; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) RunAndExit(files);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status))
            << "run " << run << " ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    }
}

}  // namespace
}  // namespace dlp::doctotext
