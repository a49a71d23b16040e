#pragma once
// LibreOffice headless for the tests that make documents at test time: several
// conversions at once, each with a private profile (so that they neither share a
// lock nor touch the user's own), bounded by a deadline.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace dlp::testing {

// CI=true: a test that cannot make its documents fails instead of skipping.
bool InCi();

// One soffice process: --headless with its own profile folder, then args.
struct SofficeRun {
    std::filesystem::path profile;
    std::vector<std::string> args;
};

// Starts the runs together, each in its own process group with its output dropped,
// and waits for all of them; at the deadline the groups still running are killed.
// Empty when every run exited with status 0, else what went wrong.
std::string RunSoffice(const std::vector<SofficeRun>& runs, std::chrono::seconds deadline);

}  // namespace dlp::testing
