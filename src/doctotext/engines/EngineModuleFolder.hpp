#pragma once
// Where the library finds its engine modules (the PDF and OCR engines, loaded on
// first use): among the system's private files (common/PrivateFiles.hpp). A sandbox
// that confines a process of the library must let it read this folder.
#include <string>

namespace dlp::doctotext {

// The absolute folder, decided once per process; empty when the executable's own
// path cannot be read (no /proc).
const std::string& EngineModuleFolder();

}  // namespace dlp::doctotext
