#pragma once
// The HTML named character references, sorted byte-wise by name. Names include
// their ';' where the list has one; the legacy names without ';' are separate rows.
#include <cstddef>
#include <string_view>

namespace dlp::doctotext::html {

struct NamedReference {
    std::string_view name;
    std::string_view value;  // UTF-8
};

extern const NamedReference kNamedReferences[];
extern const size_t kNamedReferenceCount;

// Longest name in the table (bounds the look-ahead of a reference).
inline constexpr size_t kMaxReferenceNameLength = 32;

}  // namespace dlp::doctotext::html
