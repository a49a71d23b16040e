#include "ocr-engine/SourceResolution.hpp"

namespace dlp::engines::ocr {

int SourceResolutionOverride(int verticalDpi) {
    return verticalDpi < kMinSourceResolution ? kMinSourceResolution : 0;
}

}  // namespace dlp::engines::ocr
