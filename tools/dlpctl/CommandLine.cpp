/*
 * Turns the program's arguments into a CommandLine that the commands can run without checking it
 * again. One pass first separates options from plain words, so options may stand before, between
 * or after the words. The first word then picks the verb, whose branch checks the number of words
 * and looks names up in the shared tables, storing pointers to their entries. The first problem
 * found ends the parse with a message, and nothing is printed or opened here.
 */
#include "CommandLine.hpp"

#include <optional>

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
    "  dlpctl transfer [--order ID] [--channel usb|disc] FILE DEST_DIR\n"
    "      Have the daemon copy FILE into DEST_DIR on a USB stick or a UDF disc as an\n"
    "      approved transfer (as root): dlpctl takes the file's SHA-256, the medium from\n"
    "      the device DEST_DIR is mounted from (/dev/sd* usb, /dev/sr* disc) unless\n"
    "      --channel names it, and a made-up order number unless --order gives one. It\n"
    "      then follows the copy at DEST_DIR/NAME, with a progress line on a terminal,\n"
    "      until the daemon has written and closed it. The daemon sends the copy's\n"
    "      result to the device-monitoring client only: dlpctl sees the bytes on the\n"
    "      medium, a copy that stops short or is removed, not that result, nor a copy\n"
    "      removed later because no client took its result.\n"
    "  dlpctl config\n"
    "      The daemon's settings in force (dlp-transcontrol.conf(5)) as TOML lines, and\n"
    "      a note when its last reload failed (the settings before it stay). Without the\n"
    "      daemon's record of them (it is not running) dlpctl reads the settings file\n"
    "      itself, and says so on standard error.\n"
    "\n"
    "Options:\n"
    "  --json                  one JSON object on standard output\n"
    "  --bus-address ADDRESS   the bus at ADDRESS instead of the system bus\n"
    "  --order ID              transfer: the order number the result is reported under\n"
    "  --channel usb|disc      transfer: the medium, when the mount does not tell it\n"
    "  --help                  show this text\n"
    "\n"
    "Exit status: 0 done (check: no keyword found), 1 check found a keyword, 2 usage\n"
    "error or unreadable input file, 3 the bus or the daemon failed (transfer: the\n"
    "daemon refused it, or the copy stopped short or was removed; config: the\n"
    "settings could not be read).\n";

namespace {

using dlp::Fail;

// Joins a table's names for usage and error texts, so that these follow the table when an entry is
// added: entries a and b give "a|b", an empty table an empty string.
std::string Names(auto const& table) {
    std::string out;
    for (const auto& entry : table) out += (out.empty() ? "" : "|") + std::string(entry.name);
    return out;
}

// Returns the error itself, which converts to the parser's result type, so a branch can end with
// it directly.
std::unexpected<dlp::Error> Usage(std::string_view usage) {
    return Fail("usage: dlpctl " + std::string(usage));
}

}  // namespace

dlp::Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    std::vector<std::string> words;
    // Optional, so that an option not given differs from one given empty: "--order=" holds an
    // empty string and is refused further down.
    std::optional<std::string> order, medium;  // transfer's options
    bool help = false;
    // Turned off by "--", after which every argument is a word even if it begins with a dash.
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" counts as a word because 'strategy set' takes it as the name of standard
        // input.
        if (!options || a == "-" || !a.starts_with("-")) {
            words.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (a == "--json") {
            cl.json = true;
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--bus-address") {
            // The next argument is taken as the value whatever it looks like: "--bus-address
            // --json" makes "--json" the address and does not switch JSON on.
            if (++i == args.size()) return Fail("--bus-address needs an address");
            cl.busAddress = args[i];
        } else if (a.starts_with("--bus-address=")) {
            // Cuts at the first equals sign only, since bus addresses contain more of them:
            // "--bus-address=unix:path=/run/bus" gives "unix:path=/run/bus".
            cl.busAddress = a.substr(a.find('=') + 1);
        } else if (a == "--order" || a == "--channel") {
            // Shared by both options; the last value given replaces an earlier one.
            if (++i == args.size()) return Fail(a + " needs a value");
            (a == "--order" ? order : medium) = args[i];
        } else if (a.starts_with("--order=")) {
            order = a.substr(a.find('=') + 1);
        } else if (a.starts_with("--channel=")) {
            medium = a.substr(a.find('=') + 1);
        } else {
            return Fail("unknown option " + a);
        }
    }
    // Help wins over wrong or missing words but not over a wrong option, which has already failed
    // in the loop: "bogus --help" shows the help, "--help --bogus" is an error. The verb is still
    // the default, Help.
    if (help) return cl;  // Verb::Help
    if (words.empty()) return Fail("no command given");

    const std::string& verb = words[0];
    // Can be checked only after the loop, as the options may come before the verb. If both were
    // given, the message names --order.
    if ((order || medium) && verb != "transfer")
        return Fail(std::string(order ? "--order" : "--channel") + " belongs to transfer");
    if (verb == "status" || verb == "devices" || verb == "config") {
        if (words.size() != 1) return Usage(verb);
        cl.verb = verb == "status"    ? Verb::Status
                  : verb == "devices" ? Verb::Devices
                                      : Verb::Config;
    } else if (verb == "set") {
        const std::string channels = Names(kChannels);
        // The count includes the verb: "set usb on" is three words.
        if (words.size() != 3) return Usage("set " + channels + " on|off");
        // Null means that no entry has this name; past the next check the pointer is set, and the
        // Set command relies on that.
        cl.channel = FindByName(kChannels, words[1]);
        if (!cl.channel) return Fail("unknown channel " + words[1] + " (one of " + channels + ")");
        if (words[2] != "on" && words[2] != "off")
            return Fail("a switch is on or off, not " + words[2]);
        cl.verb = Verb::Set;
        cl.value = words[2] == "on" ? 1 : 0;
    } else if (verb == "strategy") {
        const std::string kinds = Names(kStrategies);
        // The size test comes first because "strategy" alone has no second word to look at.
        const bool show = words.size() > 1 && words[1] == "show";
        const bool set = words.size() > 1 && words[1] == "set";
        if (!show && !set) return Usage("strategy show|set " + kinds + " [FILE|-]");
        // "strategy show print" is three words; set takes one more, the input file.
        if (words.size() != (show ? 3u : 4u))
            return Usage("strategy " + words[1] + " " + kinds + (show ? "" : " FILE|-"));
        cl.strategy = FindByName(kStrategies, words[2]);
        if (!cl.strategy) return Fail("unknown strategy " + words[2] + " (one of " + kinds + ")");
        cl.verb = show ? Verb::StrategyShow : Verb::StrategySet;
        // The name is stored as given, "-" included; reading it is left to the command.
        if (set) cl.input = words[3];
    } else if (verb == "check") {
        if (words.size() < 2) return Usage("check FILE...");
        cl.verb = Verb::Check;
        // Names are kept in order, with duplicates, and are not checked for existence here.
        cl.files.assign(words.begin() + 1, words.end());
    } else if (verb == "transfer") {
        const std::string media = Names(kMedia);
        if (words.size() != 3)
            return Usage("transfer [--order ID] [--channel " + media + "] FILE DEST_DIR");
        // An empty number has to be refused, because an empty order in the result means that none
        // was given and one is to be made up.
        if (order && order->empty()) return Fail("--order needs a value");
        // Without --channel the medium stays null, which leaves it to be told from the
        // destination's mount.
        if (medium) {
            cl.medium = FindByName(kMedia, *medium);
            if (!cl.medium) return Fail("unknown medium " + *medium + " (one of " + media + ")");
        }
        cl.verb = Verb::Transfer;
        cl.file = words[1];
        cl.dest = words[2];
        cl.order = order.value_or("");
    } else {
        return Fail("unknown command " + verb);
    }
    return cl;
}

}  // namespace dlpctl
