#pragma once
// What the OCR service and engine tests share: a service of their own, the
// multi-process switch set for one scope, and waits on the service's events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "doctotext/extractor_interface/TextExtractor.hpp"
#include "doctotext/imageextractor/ocr/OcrService.hpp"
#include "doctotext/tasktransfer/MultiprocessMode.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext::ocr::testing {

// Long enough for recognition on a loaded machine under a sanitizer; the waits end
// on their event.
inline constexpr std::chrono::seconds kOcrTimeout{300};

inline constexpr const char* kWord = "机密文件";

// The process's service may still be running tasks submitted by other tests (the
// front door's); they read the environment, so it changes only once they ended.
inline void AwaitProcessServiceIdle() {
    ASSERT_TRUE(OcrService::Instance().Counter().WaitZero(kOcrTimeout));
}

// USE_MULTIPROCESS_MODE for one scope.
class MultiProcessMode {
  public:
    explicit MultiProcessMode(const char* value) {
        AwaitProcessServiceIdle();
        if (const char* old = std::getenv(kMultiprocessEnvVar)) old_ = old;
        if (value)
            setenv(kMultiprocessEnvVar, value, 1);
        else
            unsetenv(kMultiprocessEnvVar);
    }
    ~MultiProcessMode() {
        if (old_)
            setenv(kMultiprocessEnvVar, old_->c_str(), 1);
        else
            unsetenv(kMultiprocessEnvVar);
    }
    MultiProcessMode(const MultiProcessMode&) = delete;
    MultiProcessMode& operator=(const MultiProcessMode&) = delete;

  private:
    std::optional<std::string> old_;
};

// A folder for the OCR task sockets of the tests' services, for the whole run.
inline const std::string& SocketFolder() {
    static const test::ScratchDir dir;
    return dir.path();
}

// The socket of a service in multi-process mode: one per service, so that services
// of different tests never share it.
inline std::string NextOcrSocket() {
    static std::atomic<int> n{0};
    return SocketFolder() + "/sock/ocr-" + std::to_string(++n) + ".sock";
}

inline OcrServiceOptions Options(unsigned cpus, std::string program = kTesseractProgram) {
    OcrServiceOptions o;
    o.cpus = cpus;
    o.tesseractProgram = std::move(program);
    o.ocrSocket = NextOcrSocket();
    return o;
}

// Pops results until the one for path arrives.
inline std::optional<OcrTaskResult> ResultFor(OcrResultQueue& results, const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + kOcrTimeout;
    while (std::chrono::steady_clock::now() < end) {
        auto r = results.Pop(std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now()));
        if (r && r->ImagePath == path) return r;
    }
    return std::nullopt;
}

// A handler that counts its calls with empty text, which is all the callback forms
// of an image give.
inline OnTextDetectHandler CountEmptyCalls(int& calls) {
    return [&calls](std::string_view, int64_t, std::string_view, std::string_view text,
                    int64_t length, void*) {
        calls += text.empty() && length == 0;
        return HandlerResult{};
    };
}

// Recognised text without the spaces tesseract may put between Chinese characters.
inline std::string Squeezed(std::string s) {
    std::erase(s, ' ');
    return s;
}

}  // namespace dlp::doctotext::ocr::testing
