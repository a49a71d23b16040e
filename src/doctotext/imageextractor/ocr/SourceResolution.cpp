/*
 * Picks the replacement resolution: 0 or 69 gives 70, while 70 gives 0.
 */
#include "doctotext/imageextractor/ocr/SourceResolution.hpp"

namespace dlp::doctotext::ocr {

int SourceResolutionOverride(int verticalDpi) {
    return verticalDpi < kMinSourceResolution ? kMinSourceResolution : 0;
}

}  // namespace dlp::doctotext::ocr
