#pragma once
// Initialised Tesseract engines kept between images: loading a language's models
// costs more than recognising a line (about 120 ms for chi_sim+eng), so an engine
// goes back on the shelf after each image and the next image of that language
// takes it. A thread holds the engine it took alone; engines exist only as many as
// were ever in use at once, and at most kMaxIdle wait on the shelf.
#include <tesseract/baseapi.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dlp::engines::ocr {

struct EngineDeleter {
    void operator()(tesseract::TessBaseAPI* api) const noexcept;
};
using EnginePtr = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

class EngineShelf {
  public:
    static constexpr size_t kMaxIdle = 8;

    // The process's shelf. It is never destroyed: engines still idle at exit are left
    // to the process's end rather than ended by exit handlers, which would race with
    // Tesseract's own process-wide caches being torn down.
    static EngineShelf& Shared();

    // An idle engine of language, else a new one initialised for it; nullptr when no
    // engine can be made or the language's data cannot be loaded (`noLanguage` says
    // which).
    EnginePtr Take(const std::string& language, bool& noLanguage);
    // Clears the engine's image, results and adaptation and puts it back.
    void Give(const std::string& language, EnginePtr engine);

  private:
    struct Idle {
        std::string language;
        EnginePtr engine;
    };
    std::mutex mutex_;
    std::vector<Idle> idle_;  // oldest first
};

}  // namespace dlp::engines::ocr
