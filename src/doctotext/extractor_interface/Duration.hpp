#pragma once
// The duration text of every elapsed result: "0s", "850ns", "250µs", "1.5ms",
// "1.5s", "1m30.5s", "2h0m0s"; trailing zero decimals dropped, "-" for negatives.
#include <chrono>
#include <string>

namespace dlp::doctotext {

std::string DurationText(std::chrono::nanoseconds span);

// Notes a start time; Elapsed() is the duration text of the time since then.
class Stopwatch {
  public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    std::string Elapsed() const { return DurationText(std::chrono::steady_clock::now() - start_); }

  private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace dlp::doctotext
