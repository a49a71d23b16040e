#pragma once
// The member filters of the handler-driven archive walk: two exclude a member (by
// its path, by its size), one includes it (by its detected content type). Their
// messages go to standard output under the debug print switch.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doctotext/compressextractor/fileattrfilter/FilterRules.hpp"

namespace dlp::doctotext::compress {

// True: the member is passed over (a prefix or suffix of the rule matches; prefixes
// first, the first match wins; byte-wise and case-sensitive).
bool FilterExcludeFilepath(std::string_view path,
                           const FilepathFilterRule& rule = BuiltinFilepathRule());

// True: the member is passed over by the size rule. Every walker passes an empty
// MIME type.
bool FilterExcludeFilesize(std::string_view mimeType, int64_t size,
                           const FilesizeFilterRule& rule = BuiltinFilesizeRule());

// The size comparison behind FilterExcludeFilesize: operator 1-10 over the values.
bool conditionFilter(int64_t op, const std::vector<std::string>& values, int64_t size);

// True: the member's content is inspected. mimeType and extension are what the
// content sniffer reported for the member's data.
bool FilterIncludeFiletype(std::string_view mimeType, std::string_view extension,
                           const FiletypeFilterRule& rule = BuiltinFiletypeRule());

}  // namespace dlp::doctotext::compress
