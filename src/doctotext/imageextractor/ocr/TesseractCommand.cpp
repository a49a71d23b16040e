/*
 * Builds the recogniser's command line, one list element per argument, with the same language
 * constant as the in-process route.
 */
#include "doctotext/imageextractor/ocr/TesseractCommand.hpp"

#include "doctotext/imageextractor/ocr/Recognize.hpp"

namespace dlp::doctotext::ocr {

TaskProgramRun RunTesseractCommand(std::string_view path, const std::string& program) {
    return RunHelperProgram({program, std::string(path), "stdout", "-l", kOcrLanguage});
}

}  // namespace dlp::doctotext::ocr
