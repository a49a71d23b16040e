#pragma once
// Names the kind of a ZIP-based package from the local entries inside the sniff
// window: OOXML documents by their part names ("word/", "xl/", "ppt/", wherever
// "[Content_Types].xml" stands), OpenDocument and EPUB by their leading stored
// "mimetype" entry, anything else as a plain ZIP archive.
#include "doctotext/fileidentify/SniffResult.hpp"

namespace dlp::doctotext {

// window starts with a ZIP local file header or end-of-archive record.
SniffResult SniffZipPackage(std::string_view window);

}  // namespace dlp::doctotext
