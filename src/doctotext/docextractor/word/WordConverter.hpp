#pragma once
// The DOCX-to-text converter. It tells the content's kind itself: RTF and
// OpenDocument text are converted by their own rules, a ZIP package by its main
// document part "word/document.xml", and anything else is returned unchanged. A
// ZIP package that is neither a WordprocessingML document ("[Content_Types].xml"
// and "word/document.xml") nor an OpenDocument text ("mimetype" naming it and
// "content.xml") is no document: its members are for the caller to walk.
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::word {

struct Converted {
    std::string text;            // also what was read before an error
    std::optional<Error> error;  // the content could not be read or converted
    bool noDocument = false;     // a ZIP package without a document's parts
    bool package = false;        // a WordprocessingML package (other members may be beside)
};

Converted ConvertToText(std::string_view content, const ExtractContext& ctx);

}  // namespace dlp::doctotext::word
