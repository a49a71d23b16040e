#include "ocr-engine/EngineShelf.hpp"

#include <algorithm>
#include <new>

namespace dlp::engines::ocr {

void EngineDeleter::operator()(tesseract::TessBaseAPI* api) const noexcept {
    api->End();
    delete api;
}

EngineShelf& EngineShelf::Shared() {
    static EngineShelf* shelf = new EngineShelf();
    return *shelf;
}

EnginePtr EngineShelf::Take(const std::string& language, bool& noLanguage) {
    noLanguage = false;
    {
        const std::lock_guard lock(mutex_);
        const auto it = std::find_if(idle_.rbegin(), idle_.rend(),
                                     [&](const Idle& i) { return i.language == language; });
        if (it != idle_.rend()) {
            EnginePtr engine = std::move(it->engine);
            idle_.erase(std::next(it).base());
            return engine;
        }
    }
    EnginePtr engine(new (std::nothrow) tesseract::TessBaseAPI());
    if (!engine) return nullptr;
    if (engine->Init(nullptr, language.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, nullptr,
                     nullptr, false) != 0) {
        noLanguage = true;
        return nullptr;
    }
    return engine;
}

void EngineShelf::Give(const std::string& language, EnginePtr engine) {
    // Nothing of this image may shape the next one's text (the legacy classifier
    // adapts to what it has read).
    engine->Clear();
    engine->ClearAdaptiveClassifier();
    EnginePtr dropped;  // ended outside the lock
    const std::lock_guard lock(mutex_);
    if (idle_.size() >= kMaxIdle) {
        dropped = std::move(idle_.front().engine);
        idle_.erase(idle_.begin());
    }
    idle_.push_back({language, std::move(engine)});
}

}  // namespace dlp::engines::ocr
