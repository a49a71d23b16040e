#pragma once
// A ZIP archive found by its end: a self-extracting archive (a program with the archive
// appended) or any ZIP behind a stub starts with other bytes, but its end-of-central-
// directory record closes the file, as ZIP readers look for it.
#include <cstdint>
#include <string_view>

namespace dlp::doctotext {

// How many bytes from the end a ZIP's end record can lie (its 22 bytes and a comment of
// at most 65,535).
inline constexpr size_t kZipTailWindow = 22 + 65535;

// tail: the last bytes of content totalSize long (all of it when shorter than
// kZipTailWindow). True when an end record there reaches exactly to the end of the
// content and its central directory fits before it.
bool EndsWithZipDirectory(std::string_view tail, uint64_t totalSize);

}  // namespace dlp::doctotext
