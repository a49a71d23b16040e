#pragma once
// The resolution recognition assumes for an image. Below 70 dpi (0 meaning the
// image does not say) tesseract's estimate is unreliable, so such images are
// taken as 70 dpi; a credible resolution stands.
namespace dlp::engines::ocr {

inline constexpr int kMinSourceResolution = 70;

// The resolution to set, or 0 to leave the image's own.
int SourceResolutionOverride(int verticalDpi);

}  // namespace dlp::engines::ocr
