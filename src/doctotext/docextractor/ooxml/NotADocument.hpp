#pragma once
// A ZIP classed as an Office document by its first bytes is one only when it has
// the document's real markers: "[Content_Types].xml" together with the kind's main
// part. One without them is walked as the archive it is, so that what its members
// hold is still seen. One with them is read by its reader, and its other members
// are walked too.
#include <string_view>

#include "doctotext/docextractor/ooxml/OfficePackage.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::ooxml {

inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

bool HoldsDocument(OfficePackage& package, std::string_view mainPart);

// The ZIP walk of the content (a file, or a buffer read whole), one archive level
// below the document's depth. The label names the document kind in the debug line
// that says so.
TextResult WalkAsZip(std::string_view label, const Source& content, const ExtractContext& ctx);

// The text of the package's members beside its document's XML parts and images (an
// embedded workbook, a file put beside the parts), walked one archive level below the
// document's depth; appended to the document's text.
void AppendOtherMembers(const Source& content, const ExtractContext& ctx, std::string& text);

}  // namespace dlp::doctotext::ooxml
