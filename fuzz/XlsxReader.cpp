// The xlsx extractor: package walks, relationships, workbook, styles, shared
// strings and sheets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "StoredZip.hpp"
#include "common/Utf8.hpp"
#include "doctotext/docextractor/DocExcelX.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string package = dlp::fuzz::PackageOf(
        bytes, {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"});
    const auto r = dlp::doctotext::DocExcelX().GetTextFromBuffer(
        "fuzz.xlsx", package, static_cast<int64_t>(package.size()), "", 1);
    // Parts are read as UTF-8 XML, and text is only cut between characters.
    if (!dlp::IsValidUtf8(r.text)) __builtin_trap();
    return 0;
}
