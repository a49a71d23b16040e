#pragma once
// Names the kind of a ZIP-based package from the local entries inside the sniff
// window: OOXML documents by their main part ("word/document.xml",
// "xl/workbook.xml", "ppt/presentation.xml"), or by "[Content_Types].xml" together
// with a part under "word/", "xl/" or "ppt/"; OpenDocument and EPUB by a leading
// stored "mimetype" entry naming one of their known types; anything else as a
// plain ZIP archive.
#include "doctotext/fileidentify/SniffResult.hpp"

namespace dlp::doctotext {

// window starts with a ZIP local file header or end-of-archive record.
SniffResult SniffZipPackage(std::string_view window);

}  // namespace dlp::doctotext
