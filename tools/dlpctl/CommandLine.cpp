#include "CommandLine.hpp"

namespace dlpctl {

const std::string_view kHelp =
    "Usage: dlpctl [--json] [--bus-address ADDRESS] COMMAND [ARGUMENT...]\n"
    "\n"
    "Asks the DLP control daemon (com.tarvo.dlp.TransControl on the system bus) for its\n"
    "switches, strategies and devices, and changes them (as root).\n"
    "\n"
    "  dlpctl status\n"
    "      Every channel switch and the mounted removable media.\n"
    "  dlpctl set usb|burner|printer|watermark|screen on|off\n"
    "      Switch a channel's control on or off.\n"
    "  dlpctl strategy show print|burn|watermark\n"
    "      Show a strategy; with --json, the record that 'strategy set' takes.\n"
    "  dlpctl strategy set print|burn|watermark FILE|-\n"
    "      Store a strategy from a JSON object (- reads standard input): KeywordsId,\n"
    "      KeywordsName and Keywords for print and burn; WatermarkId, WatermarkText.\n"
    "  dlpctl devices\n"
    "      The mount points of writable USB disks and optical discs.\n"
    "  dlpctl check FILE...\n"
    "      Ask the daemon whether any of the files holds a keyword of the burn strategy,\n"
    "      as it checks files before they are burned (only while burn control is on).\n"
    "\n"
    "Options:\n"
    "  --json                  one JSON object on standard output\n"
    "  --bus-address ADDRESS   the bus at ADDRESS instead of the system bus\n"
    "  --help                  show this text\n"
    "\n"
    "Exit status: 0 done (check: no keyword found), 1 check found a keyword, 2 usage\n"
    "error or unreadable input file, 3 the bus or the daemon failed.\n";

namespace {

using dlp::Fail;

std::string Names(auto const& table) {
    std::string out;
    for (const auto& entry : table) out += (out.empty() ? "" : "|") + std::string(entry.name);
    return out;
}

std::unexpected<dlp::Error> Usage(std::string_view usage) {
    return Fail("usage: dlpctl " + std::string(usage));
}

}  // namespace

dlp::Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    std::vector<std::string> words;
    bool help = false;
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options || a == "-" || !a.starts_with("-")) {
            words.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (a == "--json") {
            cl.json = true;
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--bus-address") {
            if (++i == args.size()) return Fail("--bus-address needs an address");
            cl.busAddress = args[i];
        } else if (a.starts_with("--bus-address=")) {
            cl.busAddress = a.substr(a.find('=') + 1);
        } else {
            return Fail("unknown option " + a);
        }
    }
    if (help) return cl;  // Verb::Help
    if (words.empty()) return Fail("no command given");

    const std::string& verb = words[0];
    if (verb == "status" || verb == "devices") {
        if (words.size() != 1) return Usage(verb);
        cl.verb = verb == "status" ? Verb::Status : Verb::Devices;
    } else if (verb == "set") {
        const std::string channels = Names(kChannels);
        if (words.size() != 3) return Usage("set " + channels + " on|off");
        cl.channel = FindByName(kChannels, words[1]);
        if (!cl.channel) return Fail("unknown channel " + words[1] + " (one of " + channels + ")");
        if (words[2] != "on" && words[2] != "off")
            return Fail("a switch is on or off, not " + words[2]);
        cl.verb = Verb::Set;
        cl.value = words[2] == "on" ? 1 : 0;
    } else if (verb == "strategy") {
        const std::string kinds = Names(kStrategies);
        const bool show = words.size() > 1 && words[1] == "show";
        const bool set = words.size() > 1 && words[1] == "set";
        if (!show && !set) return Usage("strategy show|set " + kinds + " [FILE|-]");
        if (words.size() != (show ? 3u : 4u))
            return Usage("strategy " + words[1] + " " + kinds + (show ? "" : " FILE|-"));
        cl.strategy = FindByName(kStrategies, words[2]);
        if (!cl.strategy) return Fail("unknown strategy " + words[2] + " (one of " + kinds + ")");
        cl.verb = show ? Verb::StrategyShow : Verb::StrategySet;
        if (set) cl.input = words[3];
    } else if (verb == "check") {
        if (words.size() < 2) return Usage("check FILE...");
        cl.verb = Verb::Check;
        cl.files.assign(words.begin() + 1, words.end());
    } else {
        return Fail("unknown command " + verb);
    }
    return cl;
}

}  // namespace dlpctl
