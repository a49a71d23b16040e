#include "doctotext/imageextractor/ocr/TesseractCommand.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "common/FileIO.hpp"
#include "common/UniqueFd.hpp"
#include "doctotext/imageextractor/ocr/Recognize.hpp"

namespace dlp::doctotext::ocr {

TaskProgramRun RunTesseractCommand(std::string_view image, const std::string& program) {
    TaskProgramRun run;
    UniqueFd input(::memfd_create("ocr-image", MFD_CLOEXEC));
    if (!input) {
        run.error = Error::FromErrno(errno, "memfd_create", "ocr-image");
        return run;
    }
    if (auto written = WriteOnce(input.get(), image, "ocr-image"); !written) {
        run.error = written.error();
        return run;
    }
    if (::lseek(input.get(), 0, SEEK_SET) != 0) {
        run.error = Error::FromErrno(errno, "lseek", "ocr-image");
        return run;
    }
    return RunHelperProgram({program, "stdin", "stdout", "-l", kOcrLanguage}, {}, input.get());
}

}  // namespace dlp::doctotext::ocr
