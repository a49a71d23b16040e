#pragma once
// dlpctl's command line: the global options (anywhere before "--"), a verb and its words,
// checked here so that the commands only run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Methods.hpp"
#include "common/Error.hpp"

namespace dlpctl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFound = 1;    // check: a file holds a keyword
inline constexpr int kExitUsage = 2;    // the command line or an input file is wrong
inline constexpr int kExitFailure = 3;  // the bus or the daemon failed

extern const std::string_view kHelp;

enum class Verb { Help, Status, Set, StrategyShow, StrategySet, Devices, Check, Transfer, Config };

struct CommandLine {
    Verb verb = Verb::Help;
    bool json = false;
    std::string busAddress;  // empty: the system bus
    const Channel* channel = nullptr;
    int32_t value = 0;  // set: 1 on, 0 off
    const Strategy* strategy = nullptr;
    std::string input;               // strategy set: a file, or "-" for standard input
    std::vector<std::string> files;  // check
    // transfer: the file, the destination folder, the order number (empty: one is made up)
    // and the medium (null: told from the destination's mount)
    std::string file, dest, order;
    const Medium* medium = nullptr;
};

// Errors carry the usage message, without the program name.
dlp::Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args);

}  // namespace dlpctl
