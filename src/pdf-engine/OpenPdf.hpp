#pragma once
// A poppler document over PDF bytes in memory. An encrypted document is opened
// only when the empty user password opens it; no password is ever asked for.
// Poppler's failures, thrown or reported, come back as the error.
#include <poppler-document.h>

#include <climits>
#include <cstddef>
#include <memory>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::engines::pdf {

// Poppler takes the length of a document in memory as an int.
inline constexpr size_t kMaxPdfBytes = INT_MAX;

// The error of an encrypted document that the empty password does not open.
inline constexpr std::string_view kEncryptedPdfText =
    "document is encrypted and the empty password does not open it";

// The document reads bytes in place: they must outlive it.
Result<std::unique_ptr<poppler::document>> OpenPdf(std::string_view bytes);

}  // namespace dlp::engines::pdf
