/*
 * Runs recognition on images drawn by the test from a known word, and checks the trimming rule for
 * recognised text. The same image goes in as a file, as bytes and as an open descriptor, and each
 * way must give the same word. Failures come back in the result's error with empty text, so
 * callers check error before using text.
 */
#include "doctotext/imageextractor/ocr/Recognize.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "OcrTestSupport.hpp"
#include "common/UniqueFd.hpp"
#include "doctotext/imageextractor/ocr/TrimLineFeeds.hpp"
#include "support/ScratchDir.hpp"
#include "support/TextImage.hpp"

namespace dlp::doctotext::ocr {
namespace {

using test::ScratchDir;
using testing::kWord;
using testing::Squeezed;

TEST(OcrRules, OnlyLineFeedsAroundTheTextAreTrimmed) {
    // Line feeds between other characters stay, as in "a\nb\n". In "\ta\n\f" the last character is
    // a form feed, so the line feed before it is not at the end and nothing is removed.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},           {"\n\n", ""},           {"机密\n\n", "机密"},
        {"\n机密", "机密"}, {"a\nb\n", "a\nb"},     {" a \n", " a "},
        {"a\r\n", "a\r"},   {"\ta\n\f", "\ta\n\f"}, {"\n\n a\n\nb \n\n", " a\n\nb "},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimLineFeeds(c.in), c.out) << "'" << c.in << "'";
}

TEST(OcrRecognize, FileAndBytesOfImagesInEachFormat) {
    ScratchDir dir;
    const struct {
        const char* name;
        test::TextImageOptions options;
    } cases[] = {
        {"word.png", {}},
        {"low-resolution.png", {.dpi = 60}},  // set to 70 before recognition
        {"no-resolution.png", {.dpi = 0}},
        {"word.tiff", {.format = IFF_TIFF_ZIP}},
        {"word.jpg", {.format = IFF_JFIF_JPEG}},
        {"word.bmp", {.format = IFF_BMP}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        ASSERT_EQ(test::WriteTextImage(path, kWord, c.options), "");
        const OcrRecognition fromFile = RecognizeImageFile(path);
        EXPECT_FALSE(fromFile.error) << fromFile.error->message;
        EXPECT_EQ(Squeezed(fromFile.text), kWord);
        EXPECT_FALSE(fromFile.elapsed.empty());
        const OcrRecognition fromBytes = RecognizeImageBytes(test::ReadFile(path));
        EXPECT_FALSE(fromBytes.error);
        EXPECT_EQ(Squeezed(fromBytes.text), kWord);
        // Through a descriptor alone: the file unlinked, its offset anywhere.
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        // An unlinked file stays readable through its open descriptor while its path no longer
        // opens, so a recognition that went back to the path would fail here.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        // Reading from the current offset would miss the first 5 bytes, and with them the start of
        // the format's signature.
        ASSERT_EQ(::lseek(fd.get(), 5, SEEK_SET), 5);
        const OcrRecognition fromFd = RecognizeImageDescriptor(fd.get(), path);
        EXPECT_FALSE(fromFd.error);
        EXPECT_EQ(Squeezed(fromFd.text), kWord);
        // The offset is still 5, so whoever shares the descriptor finds its position undisturbed.
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 5);
    }
}

TEST(OcrRecognize, UnreadableImagesGiveAnErrorAndNoText) {
    ScratchDir dir;
    ASSERT_EQ(test::WriteTextImage(dir / "w.png", kWord), "");
    const std::string png = test::ReadFile(dir / "w.png");
    // The damage reaches further into the file from case to case. Eight bytes are the PNG
    // signature, and 33 add the 25-byte IHDR chunk, so that last image has a valid size but
    // undecodable data. A half-read image must not yield partial text either.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not an image at all\n"},
        {"png signature only", png.substr(0, 8)},
        {"truncated png", png.substr(0, png.size() / 2)},
        {"png header, garbage body", png.substr(0, 33) + std::string(200, '\xA5')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OcrRecognition r = RecognizeImageBytes(c.bytes);
        EXPECT_TRUE(r.error);
        EXPECT_EQ(r.text, "");
    }
    const OcrRecognition missing = RecognizeImageFile(dir / "missing.png");
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->message, "cannot read the image " + dir / "missing.png");
    EXPECT_EQ(missing.text, "");
    // A descriptor that was never opened fails with the same message as a missing file. The second
    // argument supplies the name in it.
    const OcrRecognition unopened = RecognizeImageDescriptor(-1, "named.png");
    ASSERT_TRUE(unopened.error);
    EXPECT_EQ(unopened.error->message, "cannot read the image named.png");
}

}  // namespace
}  // namespace dlp::doctotext::ocr
