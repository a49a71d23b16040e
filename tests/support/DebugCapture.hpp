#pragma once
// What the library prints, read through the console capture hook.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/ConsoleLine.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext::testing {

template <class F>
std::string CaptureDebug(F&& f) {
    SetDebug(true);
    std::string out;
    {
        const ConsoleCapture console;
        f();
        out = console.Stdout();
    }
    SetDebug(false);
    return out;
}

// Ends a capture started as std::optional<ConsoleCapture> and returns what reached
// standard output meanwhile.
inline std::string StopCapture(std::optional<ConsoleCapture>& console) {
    std::string out = console->Stdout();
    console.reset();
    return out;
}

}  // namespace dlp::doctotext::testing
