#include "ocr-engine/OpenMpThreads.hpp"

#include <dlfcn.h>

namespace dlp::engines::ocr {
namespace {

using SetLevels = void (*)(int);

// Looked up in the runtime Tesseract brought in, rather than linked: a Tesseract
// built without OpenMP needs nothing, and nothing is loaded for it.
SetLevels FindSetMaxActiveLevels() {
    void* gomp = ::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (gomp == nullptr) return nullptr;
    const auto set = reinterpret_cast<SetLevels>(::dlsym(gomp, "omp_set_max_active_levels"));
    ::dlclose(gomp);  // drops the reference RTLD_NOLOAD took; Tesseract keeps its own
    return set;
}

}  // namespace

void KeepOpenMpOnCallingThread() noexcept {
    // The setting is one of the calling thread's own (each thread starts from the
    // process's defaults), so it is made before every recognition: a store into the
    // thread's settings, cheaper than a thread-local flag of this module would be to
    // read (a dynamic TLS lookup).
    static const SetLevels set = FindSetMaxActiveLevels();
    if (set != nullptr) set(0);
}

}  // namespace dlp::engines::ocr
