#pragma once
// A temporary working directory with an empty logs/ folder, so that the service's
// log records of a test land in files the test can read. The previous working
// directory is restored and the folder removed at the end of the scope.
#include <filesystem>
#include <string>
#include <string_view>

namespace dlp::test {

class ScopedLogDir {
  public:
    ScopedLogDir();
    ~ScopedLogDir();
    ScopedLogDir(const ScopedLogDir&) = delete;
    ScopedLogDir& operator=(const ScopedLogDir&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // Every record written so far at level ("info", "debug", "error"), all months.
    std::string Read(std::string_view level) const;

  private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

}  // namespace dlp::test
