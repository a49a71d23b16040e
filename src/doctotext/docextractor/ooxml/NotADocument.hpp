#pragma once
// A ZIP classed as an Office document by its first bytes is one only when it has
// the document's real markers: "[Content_Types].xml" together with the kind's main
// part. One without them is walked as the archive it is, so that what its members
// hold is still seen.
#include <cstdint>
#include <string_view>

#include "doctotext/docextractor/ooxml/OfficePackage.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::ooxml {

inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

bool HoldsDocument(OfficePackage& package, std::string_view mainPart);

// The ZIP walk of the content, one archive level below the document's depth. The
// label names the document kind in the debug line that says so.
TextResult WalkAsZipFile(std::string_view label, std::string_view path, int64_t size, int depth);
TextResult WalkAsZipBuffer(std::string_view label, std::string_view name, std::string_view bytes,
                           int depth);

}  // namespace dlp::doctotext::ooxml
