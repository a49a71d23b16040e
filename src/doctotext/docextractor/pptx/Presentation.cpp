/*
 * Builds the text of a presentation in two steps. The walk over the package parses each wanted
 * part as it comes and keeps its text with a sort key; once the walk is done, the parts are sorted
 * and their texts joined. The index of the matching prefix ties the steps together: it selects how
 * a part is parsed and is also the first sort key.
 */
#include "doctotext/docextractor/pptx/Presentation.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext::pptx {
namespace {

constexpr std::string_view kEndOfInput = "EOF";

// The parts read, in the order their texts follow each other: the slides, then the
// speaker notes, then the masters and layouts whose text shows on every slide.
constexpr std::string_view kPartPrefixes[] = {"ppt/slides/slide", "ppt/notesSlides/notesSlide",
                                              "ppt/slideMasters/slideMaster",
                                              "ppt/slideLayouts/slideLayout"};

// Parallel to kPartPrefixes: entry g is the kind for group g, so the two arrays must change
// together. Layouts are read like masters.
constexpr PartKind kPartKinds[] = {PartKind::Slide, PartKind::Notes, PartKind::Master,
                                   PartKind::Master};

struct Part {
    size_t group;     // index into kPartPrefixes
    uint64_t number;  // from the name; unnumbered parts last
    std::string name;
    std::string text;
};

// The group of a member, or none.
std::optional<size_t> GroupOf(std::string_view name) {
    for (size_t g = 0; g < std::size(kPartPrefixes); ++g)
        if (name.find(kPartPrefixes[g]) != std::string_view::npos) return g;
    return std::nullopt;
}

// Reads the digits right after the prefix: "ppt/slides/slide12.xml" gives 12. Without a digit
// there the result is UINT64_MAX, which sorts last. The name must contain the prefix.
uint64_t PartNumber(std::string_view name, std::string_view prefix) {
    const size_t at = name.find(prefix);
    uint64_t n = 0;
    bool any = false;
    for (size_t i = at + prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9') break;
        // Tested before the multiplication, so that a very long number cannot wrap round to a
        // small one and sort early.
        if (n > (UINT64_MAX - 9) / 10) return UINT64_MAX;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        any = true;
    }
    return any ? n : UINT64_MAX;
}

}  // namespace

std::string PresentationText(ooxml::OfficePackage& package, WhiteSpace whiteSpace) {
    std::vector<Part> parts;
    package.Walk([](std::string_view name) { return GroupOf(name).has_value(); },
                 [&](std::string_view name, ByteSource& data) {
                     // Relies on the filter above having accepted the name.
                     const size_t group = *GroupOf(name);
                     SlideText s = ReadSlideText(data, whiteSpace, kPartKinds[group]);
                     if (s.error)
                         DebugPrint("Error decoding pptx file:", *s.error);
                     else
                         DebugPrint("End decoding pptx file:", kEndOfInput);
                     parts.push_back({group, PartNumber(name, kPartPrefixes[group]),
                                      std::string(name), std::move(s.text)});
                     return true;
                 });
    // The name settles equal numbers, such as slide1 and slide01.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        if (a.group != b.group) return a.group < b.group;
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    std::string text;
    for (const Part& p : parts) text += p.text;
    return text;
}

}  // namespace dlp::doctotext::pptx
