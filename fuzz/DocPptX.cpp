// The PPTX reader: packages and their slide parts, both white-space rules.
#include <cstddef>
#include <cstdint>

#include "StoredZip.hpp"
#include "doctotext/docextractor/ooxml/OfficePackage.hpp"
#include "doctotext/docextractor/pptx/Presentation.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // With one part listed, the slide is the input up to its first '\x01' and the rest is dropped:
    // "ab\x01cd" gives a slide holding "ab".
    const std::string package = dlp::fuzz::PackageOf(
        input, {"ppt/slides/slide1.xml"}, {"[Content_Types].xml", "ppt/presentation.xml"});
    using namespace dlp::doctotext;
    for (auto ws : {pptx::WhiteSpace::Kept, pptx::WhiteSpace::NonBlank}) {
        Extraction run(ExtractorRegistry::Library());
        auto p = ooxml::OfficePackage::OverBuffer(package, ExtractContext::Start(run));
        if (!p) return 0;
        const std::string text = pptx::PresentationText(*p, ws);
        // A "PK" input is the package itself, whose members may be compressed, so its text can
        // rightly outgrow it; text from a stored slide must not.
        if (!input.starts_with("PK") && text.size() > input.size()) __builtin_trap();
    }
    return 0;
}
