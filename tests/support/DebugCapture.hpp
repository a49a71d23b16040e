#pragma once
// Runs a piece of code with the debug print switch on and returns what it printed.
#include <gtest/gtest.h>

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

}  // namespace dlp::doctotext::testing
