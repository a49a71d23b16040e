#include "doctotext/docextractor/pptx/Presentation.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext::pptx {
namespace {

constexpr std::string_view kSlidePrefix = "ppt/slides/slide";
constexpr std::string_view kEndOfInput = "EOF";

struct Slide {
    uint64_t number;  // from the name; unnumbered slides last
    std::string name;
    std::string text;
};

uint64_t SlideNumber(std::string_view name) {
    const size_t at = name.find(kSlidePrefix);
    uint64_t n = 0;
    bool any = false;
    for (size_t i = at + kSlidePrefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9') break;
        if (n > (UINT64_MAX - 9) / 10) return UINT64_MAX;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        any = true;
    }
    return any ? n : UINT64_MAX;
}

}  // namespace

std::string PresentationText(ooxml::OfficePackage& package, WhiteSpace whiteSpace) {
    std::vector<Slide> slides;
    package.Walk(
        [](std::string_view name) { return name.find(kSlidePrefix) != std::string_view::npos; },
        [&](std::string_view name, ByteSource& data) {
            SlideText s = ReadSlideText(data, whiteSpace);
            if (s.error)
                DebugPrint("Error decoding pptx file:", *s.error);
            else
                DebugPrint("End decoding pptx file:", kEndOfInput);
            slides.push_back({SlideNumber(name), std::string(name), std::move(s.text)});
            return true;
        });
    std::stable_sort(slides.begin(), slides.end(), [](const Slide& a, const Slide& b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    std::string text;
    for (const Slide& s : slides) text += s.text;
    return text;
}

}  // namespace dlp::doctotext::pptx
