// An image whose header claims more pixels than recognition takes is refused from
// the header, before anything is decoded, on every route.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "OcrTestSupport.hpp"
#include "doctotext/imageextractor/ocr/OcrEngine.hpp"
#include "doctotext/imageextractor/ocr/Recognize.hpp"
#include "engine-api/OcrRecognizer.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext::ocr {
namespace {

using doctotext::testing::CaptureDebug;
using namespace testing;

void PutBigEndian(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, static_cast<uint32_t>(
                          ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// An RGB PNG of width x height whose data holds only its first few rows: small,
// and gigabytes once decoded.
std::string HugePng(uint32_t width, uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    PutBigEndian(ihdr, width);
    PutBigEndian(ihdr, height);
    ihdr +=
        std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    PutChunk(png, "IHDR", ihdr);
    const std::string rows(3 * (1 + 3 * static_cast<size_t>(width)), '\0');
    uLongf packedSize = ::compressBound(rows.size());
    std::string packed(packedSize, '\0');
    EXPECT_EQ(::compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                         reinterpret_cast<const Bytef*>(rows.data()), rows.size()),
              Z_OK);
    packed.resize(packedSize);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    return png;
}

std::string TooLargeError(const std::string& name) {
    return "the image " + name + " is too large to recognise: 20000x20000 pixels (at most " +
           std::to_string(engines::kMaxOcrPixels) + " pixels, 256 MiB decoded)";
}

TEST(OcrImageBounds, AHugeImageIsRefusedUndecodedAndMemoryStaysSmall) {
    const std::string png = HugePng(20000, 20000);
    ASSERT_LT(png.size(), 64u * 1024);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Recognised in a process of its own, whose peak memory is the measure.
        ::close(pipeFds[0]);
        const OcrRecognition r = RecognizeImageBytes(png);
        const std::string message = r.error ? r.error->message : "no error: " + r.text;
        (void)!::write(pipeFds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) message.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(message, TooLargeError("(" + std::to_string(png.size()) + " bytes)"));
    // Decoded, the image would take 1.5 GiB; the engine and its libraries a few
    // dozen MiB (ThreadSanitizer's shadow memory counts besides).
#ifndef __SANITIZE_THREAD__
    EXPECT_LT(static_cast<uint64_t>(usage.ru_maxrss) * 1024, uint64_t{256} << 20);
#endif
}

// The in-process file route and the command route (whose program would decode the
// image whole) refuse it alike, with the same line.
TEST(OcrImageBounds, EveryRouteRefusesAHugeImageWithItsLine) {
    test::ScratchDir dir;
    const std::string image = dir.File("huge.png", HugePng(20000, 20000));
    const std::string echoInput = dir.File("echo-input", "#!/bin/sh\ncat\n", 0755);
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        const MultiProcessMode multi(mode);
        OcrService service(Options(2, echoInput));
        ASSERT_TRUE(service.Init());
        const OcrEngine engine(service);
        const std::string printed = CaptureDebug([&] {
            engine.GetTextFromFileWithCallback(image, 1, "image/png", 1, {}, nullptr);
            ASSERT_TRUE(service.Counter().WaitZero(kOcrTimeout));
        });
        EXPECT_NE(printed.find(std::string(kOcrImageTooLarge) + " " + image + " 20000x20000\n"),
                  std::string::npos)
            << printed;
        const auto r = service.Results().Pop(std::chrono::milliseconds(0));
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->Error);
        EXPECT_EQ(r->Error->message, TooLargeError(image));
        EXPECT_EQ(r->Text, "");
    }
}

}  // namespace
}  // namespace dlp::doctotext::ocr
