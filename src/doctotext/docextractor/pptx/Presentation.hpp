#pragma once
// The text of a PPTX package: its slides (members whose name contains
// "ppt/slides/slide"), then the speaker notes, then the slide masters and layouts
// (shown on every slide), each part streamed through the XML parser as the package
// is walked, each kind in number order (slide2 before slide10). Themes, media and the
// presentation part contribute no text and are not read.
#include <optional>
#include <string>

#include "common/Error.hpp"
#include "doctotext/docextractor/ooxml/OfficePackage.hpp"
#include "doctotext/docextractor/pptx/SlideText.hpp"

namespace dlp::doctotext::pptx {

// Each slide's end ("End decoding pptx file: EOF") or error ("Error decoding pptx
// file:") is printed under the debug switch; a slide keeps the text read before
// its error.
std::string PresentationText(ooxml::OfficePackage& package, WhiteSpace whiteSpace);

}  // namespace dlp::doctotext::pptx
