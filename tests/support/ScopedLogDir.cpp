/*
 * Moves the whole process into a temporary directory for the object's lifetime, so relative log
 * paths resolve there, and joins the log files of one level on request. Since the working
 * directory is shared by all threads, overlapping objects must be destroyed in reverse order.
 */
#include "support/ScopedLogDir.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace dlp::test {

ScopedLogDir::ScopedLogDir() : previous_(std::filesystem::current_path()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dlp-logs-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the real path.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    std::filesystem::create_directory(dir_ / "logs");
    std::filesystem::current_path(dir_);
}

ScopedLogDir::~ScopedLogDir() {
    // With an error code neither call throws out of the destructor.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::string ScopedLogDir::Read(std::string_view level) const {
    std::string suffix = "-" + std::string(level) + ".log";
    std::set<std::filesystem::path> files;  // months in order
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "logs")) {
        std::string name = e.path().filename().string();
        // Something must precede the suffix, so a bare "-info.log" is passed over.
        if (name.size() > suffix.size() && name.ends_with(suffix)) files.insert(e.path());
    }
    std::string all;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    return all;
}

}  // namespace dlp::test
