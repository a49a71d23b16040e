#pragma once
// The command route of OCR: the `tesseract` program, run as a child process on an
// image given on its standard input, with its text written to standard output.
#include <string>
#include <string_view>

#include "doctotext/tasktransfer/TaskProgram.hpp"

namespace dlp::doctotext::ocr {

inline constexpr const char* kTesseractProgram = "tesseract";

// Runs `program stdin stdout -l chi_sim` (program found through PATH unless it holds
// a "/") with the image bytes on its standard input (an anonymous memory file, so
// the program opens no path), capturing both streams, killed after
// kTaskProgramDeadline.
TaskProgramRun RunTesseractCommand(std::string_view image,
                                   const std::string& program = kTesseractProgram);

}  // namespace dlp::doctotext::ocr
