/*
 * Carries out a parsed command line and returns the exit status. Help, transfer and config are
 * answered before any connection is made here; the other verbs share one daemon connection and one
 * Report. Each command asks the daemon first, fills the text lines and the JSON object side by
 * side, and prints once at its end. A command that gives up early therefore leaves standard output
 * empty and writes only to standard error.
 */
#include "Commands.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Config.hpp"
#include "DaemonClient.hpp"
#include "Interface/BusContract.hpp"
#include "Interface/Repositories/FileConfig.hpp"
#include "Transfer.hpp"
#include "common/ConsoleLine.hpp"
#include "common/FileIO.hpp"
#include "common/JsonWriter.hpp"

namespace dlpctl {
namespace {

using dlp::JsonWriter;

// A strategy record is a few keywords; anything near a D-Bus message's size is a mistake.
constexpr size_t kMaxStrategyInput = 16 << 20;

// What a command prints: text lines, or the JSON object built beside them.
class Report {
  public:
    // Opens the outer JSON object that Print closes, so Print may run only once and nothing may be
    // written to out after it.
    explicit Report(bool json) : json_(json) { out.BeginObject(); }
    void Line(std::string line) { lines_.push_back(std::move(line)); }
    // Both forms have been filled by now; the one not asked for is dropped, and without --json the
    // object is not even closed.
    void Print() {
        if (json_) {
            out.EndObject();
            dlp::WriteStdoutLine(out.str());
            return;
        }
        for (const auto& line : lines_) dlp::WriteStdoutLine(line);
    }
    // Public because the commands write to it directly. Each key needs exactly one value before
    // the next key, on error paths too.
    JsonWriter out;

  private:
    bool json_;
    std::vector<std::string> lines_;
};

// For failures of the bus or the daemon, status 3; BadInput is for what the user supplied, status
// 2. The message is printed as it comes, without the program's name put before it.
int Failed(const dlp::Error& e) {
    dlp::WriteStderrLine(e.message);
    return kExitFailure;
}

// An input file of the command line that cannot be used.
int BadInput(const std::string& text) {
    dlp::WriteStderrLine("dlpctl: " + text);
    return kExitUsage;
}

// A value other than 0 and 1 is shown as it is, so 2 prints as "2" and is not passed off as on or
// off.
std::string SwitchWord(int32_t value) {
    return value == 1 ? "on" : value == 0 ? "off" : std::to_string(value);
}

// Writes only the array, so the caller must have written its key just before.
void Strings(JsonWriter& out, const std::vector<std::string>& items) {
    out.BeginArray();
    for (const auto& s : items) out.String(s);
    out.EndArray();
}

// Gathers as much as can be read. An error with a cause is the daemon's own answer about one
// value, and the report goes on; an error without one ends the command with nothing on standard
// output.
int Status(const DaemonClient& daemon, Report& r) {
    std::vector<std::pair<std::string, std::string>> errors;  // what, the daemon's text
    // A value the daemon could not read is reported in place; a bus failure ends the command.
    auto unreadable = [&](std::string_view what, const dlp::Error& e) {
        // Reads the cause without testing it: callers must first have returned on errors that have
        // none.
        errors.emplace_back(what, e.cause->message);
        r.Line(std::string(what) + ": unreadable: " + e.cause->message);
        r.out.Null();
    };
    r.out.Key("switches").BeginObject();
    for (const Channel& c : kChannels) {
        r.out.Key(c.name);
        // A switch without a getter is null in the JSON but is not counted as an error, so it does
        // not change the exit status.
        if (!c.getter) {
            r.Line(std::string(c.name) + ": unknown (the daemon has no method that reads it)");
            r.out.Null();
            continue;
        }
        auto value = daemon.Switch(c.getter);
        if (!value && !value.error().cause) return Failed(value.error());
        if (!value) {
            unreadable(c.name, value.error());
            continue;
        }
        r.Line(std::string(c.name) + ": " + SwitchWord(*value));
        r.out.Int(*value);
    }
    // The key is written before the call; its value is either the null from unreadable or the
    // array below.
    r.out.EndObject().Key("devices");
    auto devices = daemon.Devices();
    if (!devices && !devices.error().cause) return Failed(devices.error());
    if (!devices) {
        unreadable("devices", devices.error());
    } else {
        if (devices->empty()) r.Line("devices: none");
        for (const auto& d : *devices) r.Line("device: " + d);
        Strings(r.out, *devices);
    }
    // Present even when empty, so a reader of the JSON can tell a null that failed from one that
    // has no getter.
    r.out.Key("errors").BeginObject();
    for (const auto& [what, text] : errors) r.out.Key(what).String(text);
    r.out.EndObject();
    r.Print();
    // The partial report has been printed, yet the status is 3 if even one value could not be
    // read.
    return errors.empty() ? kExitOk : kExitFailure;
}

int Set(const DaemonClient& daemon, const CommandLine& cl, Report& r) {
    if (auto done = daemon.SetSwitch(cl.channel->setter, cl.value); !done)
        return Failed(done.error());
    // Shows the value that was sent; the switch is not read back.
    r.Line(std::string(cl.channel->name) + ": " + SwitchWord(cl.value));
    r.out.Key("channel").String(cl.channel->name).Key("value").Int(cl.value);
    r.Print();
    return kExitOk;
}

// Unlike Status, any error ends the command, and an empty list prints no text line at all; the
// JSON then has an empty array.
int Devices(const DaemonClient& daemon, Report& r) {
    auto devices = daemon.Devices();
    if (!devices) return Failed(devices.error());
    for (const auto& d : *devices) r.Line(d);
    Strings(r.out.Key("devices"), *devices);
    r.Print();
    return kExitOk;
}

// The JSON keys are the record's field names, so that 'strategy set' takes the output back.
int StrategyShow(const DaemonClient& daemon, const Strategy& s, Report& r) {
    // The table entry tells which of the two record shapes the daemon returns for this strategy.
    if (s.keywords) {
        auto k = daemon.KeywordStrategy(s.detail);
        if (!k) return Failed(k.error());
        // An absent list is shown as an empty one, so the JSON has its array in either case.
        const auto keywords = k->Keywords.value_or(std::vector<std::string>{});
        r.Line("id: " + k->KeywordsId);
        r.Line("name: " + k->KeywordsName);
        for (const auto& w : keywords) r.Line("keyword: " + w);
        r.out.Key(dlp::field::kKeywordsId)
            .String(k->KeywordsId)
            .Key(dlp::field::kKeywordsName)
            .String(k->KeywordsName);
        Strings(r.out.Key(dlp::field::kKeywords), keywords);
    } else {
        auto w = daemon.WatermarkStrategy(s.detail);
        if (!w) return Failed(w.error());
        r.Line("id: " + w->WatermarkId);
        r.Line("text: " + w->WatermarkText);
        r.out.Key(dlp::field::kWatermarkId)
            .String(w->WatermarkId)
            .Key(dlp::field::kWatermarkText)
            .String(w->WatermarkText);
    }
    r.Print();
    return kExitOk;
}

dlp::Result<std::string> ReadInput(const std::string& input) {
    bool truncated = false;
    dlp::Result<std::string> text;
    if (input == "-") {
        text = dlp::ReadAll(STDIN_FILENO, "standard input", kMaxStrategyInput, &truncated);
    } else {
        text = dlp::ReadRegularFile(input, kMaxStrategyInput, &truncated);
    }
    // The limit is 16 << 20, or 16,777,216 bytes. Input cut off there is refused by its size and
    // not passed to the decoder as broken JSON.
    if (text && truncated) return dlp::Fail(input + ": larger than a strategy can be");
    return text;
}

// Decodes before it calls the daemon, so input that does not fit the record changes nothing and
// gives status 2, while a refusal by the daemon gives 3. Record must be the type that the entry's
// store method takes.
template <class Record>
int Store(const DaemonClient& daemon, const CommandLine& cl, const std::string& text) {
    Record record;
    if (auto decoded = dlp::DecodeRecord(text, record); !decoded)
        return BadInput(cl.input + ": " + decoded.error().message);
    if (auto done = daemon.Store(cl.strategy->store, record); !done) return Failed(done.error());
    return kExitOk;
}

int StrategySet(const DaemonClient& daemon, const CommandLine& cl, Report& r) {
    auto text = ReadInput(cl.input);
    if (!text) return BadInput(text.error().message);
    const int status = cl.strategy->keywords
                           ? Store<dlp::KeywordStrategy>(daemon, cl, *text)
                           : Store<dlp::WatermarkStrategyParameter>(daemon, cl, *text);
    if (status != kExitOk) return status;
    r.Line(std::string(cl.strategy->name) + " strategy stored");
    r.out.Key("strategy").String(cl.strategy->name).Key("stored").Bool(true);
    r.Print();
    return kExitOk;
}

int Check(const DaemonClient& daemon, const CommandLine& cl, Report& r) {
    // The daemon takes a relative path from its own working directory and a file its caller
    // cannot read as holding no keyword: paths go absolute, and unreadable files are refused.
    std::vector<std::string> files;
    for (const auto& f : cl.files) {
        // access tests with the real user ID. errno is read at once, and the first unreadable file
        // ends the command before the daemon is asked anything.
        if (::access(f.c_str(), R_OK) != 0) return BadInput(f + ": " + dlp::ErrnoText(errno));
        std::error_code ec;
        // Only the working directory is put in front, nothing is resolved: "../b" in /srv/in
        // becomes "/srv/in/../b".
        files.push_back(std::filesystem::absolute(f, ec).string());
    }
    // While burn control is off the daemon answers "no keyword" without reading any file.
    auto burn = daemon.Switch(dlp::method::kGetBurnSwitch);
    if (!burn) return Failed(burn.error());
    bool found = false;
    // Status 0 alone does not prove that files were checked: with control off it is returned too,
    // and only the text line or "checked": false in the JSON tells the difference.
    if (*burn != 1) {
        r.Line("not checked: burn control is off");
    } else {
        auto hit = daemon.Check(files);
        if (!hit) return Failed(hit.error());
        found = *hit;
        r.Line(found ? "found: a file holds a keyword of the burn strategy"
                     : "clean: no file holds a keyword of the burn strategy");
    }
    r.out.Key("checked").Bool(*burn == 1).Key("found").Bool(found);
    r.Print();
    return found ? kExitFound : kExitOk;
}

}  // namespace

int RunCommand(const CommandLine& cl) {
    if (cl.verb == Verb::Help) {
        std::string_view help = kHelp;
        help.remove_suffix(1);  // its last line end is the printed line's
        dlp::WriteStdoutLine(help);
        return kExitOk;
    }
    // Taken before the connection below, as is Config: both get the whole command line and do
    // their own work.
    if (cl.verb == Verb::Transfer) return Transfer(cl);
    if (cl.verb == Verb::Config) return Config(cl);
    auto daemon = DaemonClient::Connect(cl.busAddress);
    if (!daemon) return Failed(daemon.error());
    Report r(cl.json);
    // Has no default, so a compiler that warns about unhandled enumerators points here when a verb
    // is added.
    switch (cl.verb) {
        case Verb::Status:
            return Status(*daemon, r);
        case Verb::Set:
            return Set(*daemon, cl, r);
        case Verb::Devices:
            return Devices(*daemon, r);
        case Verb::StrategyShow:
            // Dereferenced without a test: the parser sets the strategy for both strategy verbs,
            // and the channel for Set.
            return StrategyShow(*daemon, *cl.strategy, r);
        case Verb::StrategySet:
            return StrategySet(*daemon, cl, r);
        case Verb::Check:
            return Check(*daemon, cl, r);
        case Verb::Help:
        case Verb::Transfer:
        case Verb::Config:
            break;  // answered above
    }
    return kExitOk;
}

}  // namespace dlpctl
