// The DOCX converter: packages, their main document part, OpenDocument text and
// anything else handed over as .docx.
#include <cstddef>
#include <cstdint>

#include "StoredZip.hpp"
#include "doctotext/docextractor/word/WordConverter.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string package = dlp::fuzz::PackageOf(input, {"word/document.xml"});
    using namespace dlp::doctotext;
    Extraction run(ExtractorRegistry::Library());
    const auto r = word::ConvertToText(package, ExtractContext::Start(run));
    // Text comes from the part's own bytes: no entity expansion, no blow-up
    // beyond the tabs and line ends an element adds.
    if (!input.starts_with("PK") && r.text.size() > input.size() + 16) __builtin_trap();
    return 0;
}
