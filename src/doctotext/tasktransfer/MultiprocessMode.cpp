#include "doctotext/tasktransfer/MultiprocessMode.hpp"

#include <atomic>
#include <cstdlib>

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext {
namespace {

std::atomic<bool> mode{false};

}  // namespace

bool ReadMultiprocessMode() {
    const bool on = ParseSwitchValue(std::getenv(kMultiprocessEnvVar));
    mode.store(on);
    return on;
}

bool MultiprocessMode() {
    return mode.load();
}

}  // namespace dlp::doctotext
