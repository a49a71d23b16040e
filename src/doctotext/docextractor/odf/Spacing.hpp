#pragma once
// OpenDocument's spacing inside a paragraph: tabs, line breaks, and runs of spaces
// (<text:s text:c="N"/>), bounded: a text:s element
// repeats its space at most kMaxSpaceRun times, and spaces stop once the text has
// reached the size one archive member may have, so that a few bytes of markup
// cannot make a huge text.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::odf {

inline constexpr size_t kMaxSpaceRun = 1024;
inline constexpr size_t kMaxSpacedText = compress::kMaxMemberOutput;

// Appends the spaces of a text:s element with these attributes.
inline void AppendSpaceRun(const xml::Attributes& attrs, std::string& out) {
    if (out.size() >= kMaxSpacedText) return;
    size_t n = 1;
    if (auto c = attrs.Get("c")) {
        auto [end, ec] = std::from_chars(c->data(), c->data() + c->size(), n);
        if (ec != std::errc() || end != c->data() + c->size()) n = 1;
    }
    out.append(std::min(n, kMaxSpaceRun), ' ');
}

// Appends what an element inside a paragraph stands for (a run of spaces, a tab, a
// line break); false for any other element.
inline bool AppendSpacing(std::string_view name, const xml::Attributes& attrs, std::string& out) {
    if (name == "s")
        AppendSpaceRun(attrs, out);
    else if (name == "tab")
        out.push_back('\t');
    else if (name == "line-break")
        out.push_back('\n');
    else
        return false;
    return true;
}

}  // namespace dlp::doctotext::odf
