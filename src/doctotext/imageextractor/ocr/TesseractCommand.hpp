#pragma once
// The command route of OCR: the `tesseract` program, run as a child process on an
// image file with its text written to standard output.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::doctotext::ocr {

inline constexpr const char* kTesseractProgram = "tesseract";
inline constexpr std::chrono::seconds kTesseractDeadline{120};

struct TesseractRun {
    std::string output;  // standard output exactly, when the command succeeded
    std::string stderrText;
    std::optional<Error> error;  // why it could not start, or how it ended
};

// Runs `program PATH stdout -l chi_sim` (program found through PATH unless it holds
// a "/"), capturing both streams, killed after the deadline.
TesseractRun RunTesseractCommand(std::string_view path,
                                 const std::string& program = kTesseractProgram);

}  // namespace dlp::doctotext::ocr
