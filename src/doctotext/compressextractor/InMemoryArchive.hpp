#pragma once
// The 7z and RAR walkers bring the whole archive into memory first: the file's
// bytes, or the buffer they were given.
#include <optional>
#include <string>
#include <string_view>

#include "doctotext/compressextractor/Walkers.hpp"

namespace dlp::doctotext::compress {

struct InMemoryArchive {
    std::string owned;       // the file's bytes (file walks)
    std::string_view bytes;  // what the reader reads
};

// kind names the messages: "Error opening " + kind + " file:", "Error reading " +
// kind + " file:". Nothing when the file cannot be opened or read.
std::optional<InMemoryArchive> LoadArchive(const WalkInput& in, std::string_view kind);

}  // namespace dlp::doctotext::compress
