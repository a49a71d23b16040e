#pragma once
// The command route of OCR: the `tesseract` program, run as a child process on an
// image file with its text written to standard output.
#include <string>
#include <string_view>

#include "doctotext/tasktransfer/TaskProgram.hpp"

namespace dlp::doctotext::ocr {

inline constexpr const char* kTesseractProgram = "tesseract";

// Runs `program PATH stdout -l chi_sim` (program found through PATH unless it holds
// a "/"), capturing both streams, killed after kTaskProgramDeadline.
TaskProgramRun RunTesseractCommand(std::string_view path,
                                   const std::string& program = kTesseractProgram);

}  // namespace dlp::doctotext::ocr
