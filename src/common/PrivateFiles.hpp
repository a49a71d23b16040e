#pragma once
// Where the programs and modules of this system that no user runs directly lie: beside
// the running executable (the build tree; the Debian package's helper programs), or in
// ../lib/dlp-transcontrol from it (/usr/lib/dlp-transcontrol for /usr/bin and /usr/sbin,
// /usr/local/lib/dlp-transcontrol for a source install). Nothing else chooses the
// place: no switch and no environment variable.
#include <string>
#include <string_view>

namespace dlp {

inline constexpr const char* kPrivateFolder = "../lib/dlp-transcontrol";

// The absolute path of `name` beside the running executable, else in its private
// folder; empty when neither holds it or the executable's own path cannot be read
// (no /proc).
std::string FindPrivateFile(std::string_view name);

}  // namespace dlp
