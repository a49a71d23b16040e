#pragma once
// The debug print of the library that loaded the module, reached through the host
// it lent (engine-api/EngineHost.hpp). Without a host (the engine's own tests link
// it directly) nothing is printed.
#include <string_view>

#include "engine-api/EngineHost.hpp"

namespace dlp::engines::pdf {

// Set once, when the engine is made, before any document is read.
void SetHost(const EngineHost& host);

bool HostDebugOn();
void HostDebugPrint(std::string_view line);

}  // namespace dlp::engines::pdf
