// The engines kept between images: what one image leaves in an engine never shows
// in the next one's text, concurrent callers never share an engine, and Tesseract
// recognises on the calling thread.
#include "ocr-engine/EngineShelf.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine-api/OcrRecognizer.hpp"
#include "support/TextImage.hpp"

namespace dlp::engines::ocr {
namespace {

namespace fs = std::filesystem;

OcrRecognizer& Engine() {
    static const EngineHost host{[] { return false; }, [](const char*) {}};
    static OcrRecognizer* engine = dlp_ocr_engine_create(&host, kEngineAbiVersion);
    return *engine;
}

std::string ImageOf(const std::string& text, const std::string& name) {
    const fs::path path = fs::path(::testing::TempDir()) / name;
    const std::string err = dlp::test::WriteTextImage(path.string(), text);
    EXPECT_EQ(err, "");
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string Recognised(const std::string& image, const char* language = "eng") {
    OcrImageText out;
    Engine().Recognize(reinterpret_cast<const unsigned char*>(image.data()), image.size(), language,
                       out);
    EXPECT_EQ(out.outcome, OcrOutcome::Recognised);
    return out.text;
}

size_t ThreadsOfProcess() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
    return 0;
}

TEST(OcrEngineShelf, EachImageIsReadAfreshByAnEngineKeptFromTheLast) {
    const std::string secret = ImageOf("the SECRET-4711 plan", "shelf-secret.png");
    const std::string other = ImageOf("quarterly budget review", "shelf-other.png");
    const std::string first = Recognised(secret);
    ASSERT_NE(first.find("SECRET-4711"), std::string::npos) << first;
    const std::string second = Recognised(other);
    EXPECT_NE(second.find("budget"), std::string::npos) << second;
    EXPECT_EQ(second.find("SECRET"), std::string::npos) << second;
    // The same image gives the same text whatever was read in between.
    EXPECT_EQ(Recognised(secret), first);
}

TEST(OcrEngineShelf, ConcurrentCallersEachHoldAnEngineOfTheirOwn) {
    EngineShelf& shelf = EngineShelf::Shared();
    bool noLanguage = true;
    EnginePtr a = shelf.Take("eng", noLanguage);
    ASSERT_TRUE(a);
    EXPECT_FALSE(noLanguage);
    EnginePtr b = shelf.Take("eng", noLanguage);
    ASSERT_TRUE(b);
    EXPECT_NE(a.get(), b.get());
    tesseract::TessBaseAPI* kept = a.get();
    shelf.Give("eng", std::move(a));
    EnginePtr again = shelf.Take("eng", noLanguage);
    EXPECT_EQ(again.get(), kept);  // taken again, not loaded anew
    shelf.Give("eng", std::move(again));
    shelf.Give("eng", std::move(b));

    EXPECT_FALSE(shelf.Take("no-such-language", noLanguage));
    EXPECT_TRUE(noLanguage);
}

TEST(OcrEngineShelf, RecognitionStaysOnTheCallingThread) {
    const std::string image = ImageOf("the SECRET-4711 plan", "shelf-threads.png");
    // OpenMP keeps the threads of a parallel region alive after it ends (those of a
    // thread's regions until that thread ends), and no test of this suite leaves a
    // thread of its own behind.
    Recognised(image, "chi_sim+eng");
    EXPECT_EQ(ThreadsOfProcess(), 1u);
    // A thread started after the engine was made, as a pool's are.
    size_t during = 0;
    std::thread([&] {
        Recognised(image, "chi_sim+eng");
        during = ThreadsOfProcess();
    }).join();
    EXPECT_EQ(during, 2u);
}

}  // namespace
}  // namespace dlp::engines::ocr
