#pragma once
// A comments part of a worksheet (comments1.xml): the text of each comment (its
// runs joined), one line each, in the part's order. Authors are left out.
#include <optional>
#include <string>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp::doctotext::xlsx {

// Appends the comments' text to out; the parse error, if any, after the text read
// before it.
Status CommentsText(ByteSource& part, std::string& out);

}  // namespace dlp::doctotext::xlsx
