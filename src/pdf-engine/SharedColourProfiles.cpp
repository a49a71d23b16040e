#include "pdf-engine/SharedColourProfiles.hpp"

#include <GfxState.h>
#include <Page.h>

#include <mutex>

namespace dlp::engines::pdf {

void MakeSharedColourProfiles() noexcept {
    static std::once_flag once;
    try {
        std::call_once(once, [] {
            const PDFRectangle box(0, 0, 1, 1);
            const GfxState state(72, 72, &box, 0, false);
        });
    } catch (...) {  // no memory: the pages' readers meet the same
    }
}

}  // namespace dlp::engines::pdf
