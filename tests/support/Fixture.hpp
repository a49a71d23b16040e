#pragma once
// The library's document fixtures, checked in under tests/fixtures/doctotext.
#include <string>
#include <string_view>

namespace dlp::doctotext::testing {

inline std::string Fixture(std::string_view name) {
    return std::string(DLP_FIXTURES_DIR) + "/doctotext/" + std::string(name);
}

}  // namespace dlp::doctotext::testing
