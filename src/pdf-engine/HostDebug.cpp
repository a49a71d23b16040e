#include "pdf-engine/HostDebug.hpp"

#include <string>

namespace dlp::engines::pdf {
namespace {

EngineHost g_host;

}  // namespace

void SetHost(const EngineHost& host) {
    g_host = host;
}

bool HostDebugOn() {
    return g_host.debugOn != nullptr && g_host.debugOn();
}

void HostDebugPrint(std::string_view line) {
    if (g_host.debugPrint != nullptr) g_host.debugPrint(std::string(line).c_str());
}

}  // namespace dlp::engines::pdf
