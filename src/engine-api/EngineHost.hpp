#pragma once
// What the library lends an engine module it loads. A module keeps no state of the
// library's own (the debug print switch above all): it asks the library through
// these calls, so that the switch a caller sets is the one every module obeys.
namespace dlp::engines {

struct EngineHost {
    // True while the library's debug print switch is on.
    bool (*debugOn)() = nullptr;
    // Prints one diagnostic line through the library's debug print.
    void (*debugPrint)(const char* line) = nullptr;
};

// Bumped whenever an engine interface or this record changes shape: a module built
// for another layout refuses to be made.
inline constexpr int kEngineAbiVersion = 3;

}  // namespace dlp::engines
