#include "ocr-engine/OpenMpThreads.hpp"

#include <dlfcn.h>

namespace dlp::engines::ocr {

void KeepOpenMpOnCallingThread() noexcept {
    // Looked up in the runtime Tesseract brought in, rather than linked: a Tesseract
    // built without OpenMP needs nothing, and nothing is loaded for it.
    void* gomp = ::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (gomp == nullptr) return;
    using SetLevels = void (*)(int);
    if (const auto set = reinterpret_cast<SetLevels>(::dlsym(gomp, "omp_set_max_active_levels")))
        set(0);
    ::dlclose(gomp);  // drops the reference RTLD_NOLOAD took; Tesseract keeps its own
}

}  // namespace dlp::engines::ocr
