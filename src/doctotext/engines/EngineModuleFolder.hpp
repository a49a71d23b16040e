#pragma once
// Where the library finds its engine modules (the PDF and OCR engines, loaded on
// first use): the folder of the running executable when a module lies there (the
// build tree, and the Debian package's helper programs), else ../lib/dlp-transcontrol
// from it (/usr/lib/dlp-transcontrol for /usr/bin and /usr/sbin). Nothing else
// chooses it: no switch and no environment variable. A sandbox that confines a
// process of the library must let it read this folder.
#include <string>

namespace dlp::doctotext {

inline constexpr const char* kInstalledModuleFolder = "../lib/dlp-transcontrol";

// The absolute folder, decided once per process; empty when the executable's own
// path cannot be read (no /proc).
const std::string& EngineModuleFolder();

}  // namespace dlp::doctotext
