// An OCR task reads its image through the descriptor the caller opened, never by
// its path later: a file swapped for a FIFO once it has been identified neither
// holds up the task nor is read by it.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "OcrTestSupport.hpp"
#include "StandInRecognizer.hpp"
#include "common/FileIO.hpp"
#include "common/UniqueFd.hpp"
#include "doctotext/extractor_interface/Extraction.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "doctotext/imageextractor/ocr/OcrEngine.hpp"
#include "support/ScratchDir.hpp"
#include "support/TextImage.hpp"

namespace dlp::doctotext::ocr {
namespace {

using namespace testing;

// Renames fifo over path when path's file is first read.
class SwapOnFirstRead {
  public:
    SwapOnFirstRead(const std::string& path, const std::string& fifo)
        : inotify_(::inotify_init1(IN_CLOEXEC)) {
        EXPECT_TRUE(inotify_);
        EXPECT_GE(::inotify_add_watch(inotify_.get(), path.c_str(), IN_ACCESS), 0);
        swapped_ = std::async(std::launch::async, [this, path, fifo] {
            alignas(inotify_event) char buf[4096];
            if (::read(inotify_.get(), buf, sizeof buf) <= 0) return false;
            return std::rename(fifo.c_str(), path.c_str()) == 0;
        });
    }
    bool Swapped() { return swapped_.get(); }

  private:
    UniqueFd inotify_;
    std::future<bool> swapped_;
};

TEST(OcrReadsByDescriptor, AFileSwappedForAFifoAfterIdentificationIsNotReadByItsPath) {
    // A stand-in for `tesseract`: the image from standard input or from the path it
    // is given, echoed.
    test::ScratchDir dir;
    const std::string command = dir.File(
        "tesseract", "#!/bin/sh\nif [ \"$1\" = stdin ]; then exec cat; else exec cat \"$1\"; fi\n",
        0755);
    const struct {
        const char* what;
        const char* multiProcess;
        bool callersDescriptor;  // false: the path alone, opened once it is a FIFO
    } cases[] = {
        {"in-process, the caller's descriptor", "0", true},
        {"in-process, the path", "0", false},
        {"tesseract command, the caller's descriptor", "1", true},
        {"tesseract command, the path", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = dir / "scan.png";
        ASSERT_EQ(test::WriteTextImage(image, kWord), "");
        const std::string png = test::ReadFile(image);
        const std::string fifo = dir / "swap.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

        const MultiProcessMode mode(c.multiProcess);
        const StandInRecognizer recognizer;
        OcrService service(Options(2, command));
        ASSERT_TRUE(service.Init());
        const OcrEngine engine(service);

        auto fd = OpenRegularFile(image);
        ASSERT_TRUE(fd);
        SwapOnFirstRead swap(image, fifo);
        const Identification id = IdentifyFromDescriptor(fd->get(), image);
        ASSERT_EQ(id.mimeType, "image/png");
        ASSERT_TRUE(swap.Swapped());
        struct stat st {};
        ASSERT_EQ(::stat(image.c_str(), &st), 0);
        ASSERT_TRUE(S_ISFIFO(st.st_mode));

        Extraction run(ExtractorRegistry::Library());
        const Source source = c.callersDescriptor
                                  ? Source::Descriptor(fd->get(), image, 0, id.mimeType)
                                  : Source::File(image, 0, id.mimeType);
        const OnTextDetectHandler none;
        (void)engine.RunWithHandler(source, ExtractContext::Start(run), {none, nullptr});
        fd->reset();  // the task holds its own
        ASSERT_TRUE(service.Counter().WaitZero(kOcrTimeout));

        const auto r = service.Results().Pop(std::chrono::milliseconds(0));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ImagePath, image);
        if (c.callersDescriptor) {
            EXPECT_FALSE(r->Error) << r->Error->message;
            const bool command = std::string_view(c.multiProcess) == "1";
            // The image as it was opened: recognised in-process, echoed by the command.
            EXPECT_EQ(r->Text, command ? png : std::string("stand-in text"));
            if (!command) {
                EXPECT_EQ(recognizer.Seen(), std::vector<std::string>{png});
            }
        } else {
            // A FIFO is not opened as an image: no text, and a plain reason.
            ASSERT_TRUE(r->Error);
            EXPECT_EQ(r->Error->message, "cannot read the image " + image);
            EXPECT_EQ(r->Text, "");
            EXPECT_TRUE(recognizer.Seen().empty());
        }
        ASSERT_EQ(::unlink(image.c_str()), 0);
    }
}

}  // namespace
}  // namespace dlp::doctotext::ocr
