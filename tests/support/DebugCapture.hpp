#pragma once
// Runs a piece of code with the debug print switch on and returns what it printed.
#include <gtest/gtest.h>

#include <string>

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext::testing {

template <class F>
std::string CaptureDebug(F&& f) {
    SetDebug(true);
    ::testing::internal::CaptureStdout();
    f();
    std::string out = ::testing::internal::GetCapturedStdout();
    SetDebug(false);
    return out;
}

}  // namespace dlp::doctotext::testing
