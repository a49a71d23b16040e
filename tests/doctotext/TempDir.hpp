#pragma once
// A temporary directory for one test, removed with everything in it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace dlp::doctotext::testing {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "doctotext-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string p = path_ + "/" + std::string(name);
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::string path_;
};

inline std::string Fixture(std::string_view name) {
    return std::string(DLP_FIXTURES_DIR) + "/doctotext/" + std::string(name);
}

}  // namespace dlp::doctotext::testing
