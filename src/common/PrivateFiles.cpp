/*
 * Resolves the running program's path through /proc, then returns the first of two candidate paths
 * that exists.
 */
#include "common/PrivateFiles.hpp"

#include <filesystem>
#include <system_error>

namespace dlp {

std::string FindPrivateFile(std::string_view name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    for (const fs::path& candidate :
         {exe.parent_path() / name, exe.parent_path() / kPrivateFolder / name}) {
        // A failed check counts as absent. Normalizing is purely textual: /usr/bin/../lib becomes
        // /usr/lib, with symlinks left unresolved.
        if (fs::exists(candidate, ec)) return candidate.lexically_normal().string();
    }
    return {};
}

}  // namespace dlp
