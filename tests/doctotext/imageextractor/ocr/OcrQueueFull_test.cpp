// Handing an image to OCR never holds up the caller: with every worker busy and the
// pool's queue full, an image is dropped, so a keyword check of an archive full of
// pictures answers while recognition is still held up.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "OcrTestSupport.hpp"
#include "StandInRecognizer.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/KeywordCheck.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"
#include "support/TextImage.hpp"

namespace dlp::doctotext::ocr {
namespace {

using doctotext::testing::CaptureDebug;
using namespace testing;

// How many of text's lines are line (which ends in its line feed).
size_t CountLines(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, line.size(), line) == 0) ++n;
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

TEST(OcrQueueFull, AKeywordCheckAnswersWhileEveryWorkerIsHeldAndDropsAreAnnounced) {
    constexpr int kPictures = 300;
    test::ScratchDir dir;
    const std::string picture = dir / "pic.png";
    ASSERT_EQ(test::WriteTextImage(picture, "图", {.pixelSize = 12}), "");
    const std::string png = test::ReadFile(picture);
    std::vector<doctotext::testing::Member> members;
    for (int i = 0; i < kPictures; ++i) members.push_back({"p" + std::to_string(i) + ".png", png});
    members.push_back({"notes.txt", std::string("内部资料：") + kWord + "\n"});
    const std::string zip = dir.File(
        "pictures.zip", doctotext::testing::MakeArchive(doctotext::testing::Writer::Zip, members));

    AwaitProcessServiceIdle();
    StandInRecognizer recognizer(/*gateShut=*/true);
    ASSERT_TRUE(Init(ImageText::Recognise));
    OcrService& service = OcrService::Instance();
    const size_t workers = service.PoolSize();
    const size_t droppedBefore = service.DroppedTasks();
    const KeywordMatcher matcher({kWord});

    std::future<KeywordVerdict> check;
    std::future_status answered{};
    const std::string printed = CaptureDebug([&] {
        check = std::async(std::launch::async, [&] {
            return CheckFileForKeywords(zip, static_cast<int64_t>(zip.size()), matcher);
        });
        // Bounds a broken build's wait; the gate stays shut until the answer is in.
        answered = check.wait_for(kOcrTimeout);
        if (answered == std::future_status::ready) recognizer.AwaitWaiting(workers);
        recognizer.Open();
    });
    ASSERT_EQ(answered, std::future_status::ready) << "the check waited on recognition";
    const KeywordVerdict verdict = check.get();
    EXPECT_EQ(verdict.kind, KeywordVerdict::Kind::Hit) << verdict.Describe();
    EXPECT_EQ(verdict.keyword, kWord);
    EXPECT_NE(verdict.where.find("notes.txt"), std::string::npos) << verdict.where;

    // Every worker held one picture and as many waited: the rest were dropped, each
    // with its line naming the image as the walk names it (the archive).
    const size_t dropped = kPictures - 2 * workers;
    EXPECT_EQ(service.DroppedTasks() - droppedBefore, dropped);
    EXPECT_EQ(CountLines(printed, std::string(kOcrQueueFull) + " " + zip + "\n"), dropped)
        << printed.substr(0, 4000);

    ASSERT_TRUE(service.Counter().WaitZero(kOcrTimeout));
    EXPECT_EQ(recognizer.Seen().size(), 2 * workers);
    for (const std::string& bytes : recognizer.Seen()) EXPECT_EQ(bytes, png);
}

}  // namespace
}  // namespace dlp::doctotext::ocr
