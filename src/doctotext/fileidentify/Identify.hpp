#pragma once
// Content identification: MIME type, extension and the time it took.
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::doctotext {

struct Identification {
    std::string mimeType;
    std::string extension;
    std::string elapsed;         // duration text of the identification
    std::optional<Error> error;  // set when the file could not be opened or read
};

// Reads the first 3,072 bytes of the file; past them only the end of a file that
// may be a self-extracting ZIP, and the directory of a compound file whose kind
// the window does not show. On failure to open or read, mimeType and extension
// are empty and error is set.
Identification IdentifyFromFile(std::string_view path);

// The same for a file already open as fd (borrowed), read by position: where its
// offset stands does not matter, and it is not moved. name stands for the file in
// the errors; anything but a regular file is refused ("open NAME: not a regular
// file") before any read.
Identification IdentifyFromDescriptor(int fd, std::string_view name);

// Never fails: unknown content gets a string that no routing row names.
Identification IdentifyFromBuffer(std::string_view bytes);

}  // namespace dlp::doctotext
