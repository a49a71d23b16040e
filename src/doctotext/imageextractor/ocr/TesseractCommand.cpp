#include "doctotext/imageextractor/ocr/TesseractCommand.hpp"

#include "common/ChildProcess.hpp"
#include "doctotext/imageextractor/ocr/Recognize.hpp"

namespace dlp::doctotext::ocr {

TesseractRun RunTesseractCommand(std::string_view path, const std::string& program) {
    ChildOptions options;
    options.stderrTo = ChildStderr::Capture;
    options.deadline = kTesseractDeadline;
    auto run = RunChild({program, std::string(path), "stdout", "-l", kOcrLanguage}, options);
    TesseractRun out;
    if (!run) {
        out.error = std::move(run.error().error);
        return out;
    }
    out.stderrText = std::move(run->err);
    if (auto ok = run->Check(); !ok) {
        out.error = std::move(ok.error());
        return out;
    }
    out.output = std::move(run->out);
    return out;
}

}  // namespace dlp::doctotext::ocr
