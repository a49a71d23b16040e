#include "doctotext/ctrlledprint/DebugPrint.hpp"

#include <atomic>
#include <cctype>

#include "common/ConsoleLine.hpp"
#include "common/TextFields.hpp"

namespace dlp::doctotext {
namespace {
std::atomic<bool> g_debug{false};
}  // namespace

bool ParseSwitchValue(const char* value) {
    if (value == nullptr) return false;
    std::string lower(TrimSpace(value));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "1" || lower == "on" || lower == "yes" || lower == "true";
}

void SetDebugFromEnv(const char* var) {
    // An unset variable gives null, which counts as off and clears an earlier on.
    SetDebug(ParseSwitchValue(std::getenv(var)));
}
void SetDebug(bool on) {
    g_debug.store(on, std::memory_order_relaxed);
}
bool IsDebug() {
    return g_debug.load(std::memory_order_relaxed);
}

void PrintLine(std::string_view line) {
    WriteStdoutLine(line);
}

}  // namespace dlp::doctotext
