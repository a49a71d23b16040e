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

// Modules opened ahead of their loading (by name), set before any is loaded.
std::atomic<int> openedPdf{-1}, openedOcr{-1};

// Loads the module and makes its engine; the handle is never closed.
template <class Engine>
Result<Engine*> Load(const char* what, const char* module, const char* symbol, int opened) {
    const std::string& folder = EngineModuleFolder();
    const std::string prefix = std::string("cannot load the ") + what + " engine module: ";
    if (folder.empty() && opened < 0)
        return Fail(prefix + module + ": the executable's own path cannot be read");
    // A module opened ahead is loaded through its descriptor.
    const std::string path =
        opened >= 0 ? "/proc/self/fd/" + std::to_string(opened) : folder + "/" + module;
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
        Load<engines::PdfEngine>("PDF", engines::kPdfModuleName, engines::kPdfFactorySymbol,
                                 openedPdf.load(std::memory_order_acquire));
    return engine;
}

Result<engines::OcrRecognizer*> OcrEngineModule() {
    if (auto* replaced = replacedOcr.load(std::memory_order_acquire)) return replaced;
    static const Result<engines::OcrRecognizer*> engine =
        Load<engines::OcrRecognizer>("OCR", engines::kOcrModuleName, engines::kOcrFactorySymbol,
                                     openedOcr.load(std::memory_order_acquire));
    return engine;
}

void UseOpenedEngineModules(int pdf, int ocr) {
    openedPdf.store(pdf, std::memory_order_release);
    openedOcr.store(ocr, std::memory_order_release);
}

void ReplaceOcrEngineModule(engines::OcrRecognizer* recognizer) {
    replacedOcr.store(recognizer, std::memory_order_release);
}

}  // namespace dlp::doctotext
