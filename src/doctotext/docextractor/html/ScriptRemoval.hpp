#pragma once
// Empties script elements before tokenizing: every shortest match of
// "<script[\s\S]*?</script>" (case-sensitive, spanning lines) becomes
// "<script></script>". Upper-case SCRIPT tags and everything else stay. One pass,
// linear in the input.
#include <string>
#include <string_view>

namespace dlp::doctotext::html {

// The document itself when it has nothing to empty, else the emptied copy, made in
// storage.
std::string_view RemoveScripts(std::string_view document, std::string& storage);

}  // namespace dlp::doctotext::html
