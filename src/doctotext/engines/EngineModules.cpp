#include "doctotext/engines/EngineModules.hpp"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/engines/EngineModuleFolder.hpp"

namespace dlp::doctotext {
namespace {

void PrintForModule(const char* line) {
    DebugPrint(std::string_view(line));
}

// What the modules reach of the library: its one debug print switch.
const engines::EngineHost kHost{&IsDebug, &PrintForModule};

std::string DlError() {
    const char* e = ::dlerror();
    return e != nullptr ? e : "unknown error";
}

template <class Engine>
using Factory = Engine* (*)(const engines::EngineHost*, int) noexcept;

// Loads the module and makes its engine; the handle is never closed.
template <class Engine>
Result<Engine*> Load(const char* what, const char* module, const char* symbol) {
    const std::string& folder = EngineModuleFolder();
    const std::string prefix = std::string("cannot load the ") + what + " engine module: ";
    if (folder.empty()) return Fail(prefix + module + ": the executable's own path cannot be read");
    const std::string path = folder + "/" + module;
    // dlerror() names the path itself.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return Fail(prefix + DlError());
    ::dlerror();
    void* entry = ::dlsym(handle, symbol);
    if (entry == nullptr) return Fail(prefix + DlError());
    auto create = reinterpret_cast<Factory<Engine>>(entry);
    Engine* engine = create(&kHost, engines::kEngineAbiVersion);
    if (engine == nullptr)
        return Fail(prefix + path + ": the module refused to start (built for another version)");
    return engine;
}

// The OCR recognizer put in the module's place, if any.
std::atomic<engines::OcrRecognizer*> replacedOcr{nullptr};

}  // namespace

Result<engines::PdfEngine*> PdfEngineModule() {
    static const Result<engines::PdfEngine*> engine =
        Load<engines::PdfEngine>("PDF", engines::kPdfModuleName, engines::kPdfFactorySymbol);
    return engine;
}

Result<engines::OcrRecognizer*> OcrEngineModule() {
    if (auto* replaced = replacedOcr.load(std::memory_order_acquire)) return replaced;
    static const Result<engines::OcrRecognizer*> engine =
        Load<engines::OcrRecognizer>("OCR", engines::kOcrModuleName, engines::kOcrFactorySymbol);
    return engine;
}

void ReplaceOcrEngineModule(engines::OcrRecognizer* recognizer) {
    replacedOcr.store(recognizer, std::memory_order_release);
}

}  // namespace dlp::doctotext
