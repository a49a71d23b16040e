#pragma once
// A temporary directory for one test, removed with everything in it.
#include <string>
#include <string_view>

#include "support/ScratchDir.hpp"

namespace dlp::doctotext::testing {

// The doctotext tests' spelling of the shared scratch folder.
class TempDir : public dlp::test::ScratchDir {
public:
    const std::string& Path() const { return path(); }
    std::string Write(std::string_view name, std::string_view bytes) const {
        return File(std::string(name), std::string(bytes));
    }
};

inline std::string Fixture(std::string_view name) {
    return std::string(DLP_FIXTURES_DIR) + "/doctotext/" + std::string(name);
}

}  // namespace dlp::doctotext::testing
