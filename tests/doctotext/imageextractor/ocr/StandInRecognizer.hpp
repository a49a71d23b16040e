#pragma once
// A recognizer the test controls, put in the OCR module's place for its lifetime
// (ReplaceOcrEngineModule): each recognition records the bytes it was given and,
// while the gate is shut, waits at it, so that a test can hold every OCR worker
// busy for as long as it needs. Its text is kText.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "doctotext/engines/EngineModules.hpp"
#include "engine-api/OcrRecognizer.hpp"

namespace dlp::doctotext::ocr::testing {

class StandInRecognizer final : public engines::OcrRecognizer {
  public:
    static constexpr const char* kText = "\nstand-in text\n";

    explicit StandInRecognizer(bool gateShut = false) : shut_(gateShut) {
        ReplaceOcrEngineModule(this);
    }
    ~StandInRecognizer() override {
        Open();
        ReplaceOcrEngineModule(nullptr);
    }
    StandInRecognizer(const StandInRecognizer&) = delete;
    StandInRecognizer& operator=(const StandInRecognizer&) = delete;

    void Recognize(const unsigned char* bytes, size_t size, const char*,
                   engines::OcrImageText& out) noexcept override {
        std::unique_lock lk(mu_);
        seen_.emplace_back(reinterpret_cast<const char*>(bytes), size);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lk, [this] { return !shut_; });
        --waiting_;
        out = {};
        out.outcome = engines::OcrOutcome::Recognised;
        out.text = kText;
    }
    void RecognizeGray(const unsigned char*, int, int, int, const char*,
                       engines::OcrImageText& out) noexcept override {
        out = {};
        out.outcome = engines::OcrOutcome::NoText;
    }
    void Inspect(const unsigned char*, size_t, engines::OcrImageText& out) noexcept override {
        out = {};
        out.outcome = engines::OcrOutcome::Recognised;
    }

    // Waits until n recognitions wait at the shut gate.
    void AwaitWaiting(size_t n) {
        std::unique_lock lk(mu_);
        changed_.wait(lk, [&] { return waiting_ >= n; });
    }
    void Open() {
        std::lock_guard lk(mu_);
        shut_ = false;
        changed_.notify_all();
    }
    std::vector<std::string> Seen() const {
        std::lock_guard lk(mu_);
        return seen_;
    }

  private:
    mutable std::mutex mu_;
    std::condition_variable changed_;
    bool shut_;
    size_t waiting_ = 0;
    std::vector<std::string> seen_;
};

}  // namespace dlp::doctotext::ocr::testing
