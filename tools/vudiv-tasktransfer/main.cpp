// vudiv-tasktransfer: extracts one document (or recognises one image) for the DLP
// daemon in a process of its own, and writes the text, and nothing else, to
// standard output.
//   vudiv-tasktransfer --socket PATH --task WORD --file PATH
//   vudiv-tasktransfer --socket PATH --task WORD --buffer

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ConsoleLine.hpp"
#include "common/FileIO.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/imageextractor/ocr/Recognize.hpp"
#include "doctotext/tasktransfer/DocumentTaskKind.hpp"
#include "doctotext/tasktransfer/TaskTransferClient.hpp"

namespace {

using namespace dlp::doctotext;

// These two values are also spelled out at the end of kHelp, so a change here needs the same
// change there.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kHelp =
    "Usage: vudiv-tasktransfer --socket PATH --task WORD (--file PATH | --buffer)\n"
    "\n"
    "Extracts the text of one document for the DLP daemon in a process of its own and\n"
    "writes it, and nothing else, to standard output. The daemon starts it; it is not\n"
    "meant to be run by hand.\n"
    "\n"
    "  --task WORD     the kind of document: pdftask, olestoragetask, docxtask, xlstask,\n"
    "                  xlsxtask, ppttask or pptxtask; ocrtask recognises the text of an\n"
    "                  image (Simplified Chinese)\n"
    "  --file PATH     extract the document at PATH\n"
    "  --buffer        fetch the document from the daemon's task socket: connect to the\n"
    "                  socket, send WORD (nothing for ocrtask), read the document until\n"
    "                  the daemon closes\n"
    "  --socket PATH   the daemon's task socket\n"
    "  --help          show this text\n"
    "\n"
    "Exit status: 0 the text was written, 1 the document could not be fetched or\n"
    "read (a diagnostic on standard error), 2 usage error.\n";

// Filled by Parse and read-only afterwards. An engaged file means the document comes from disk;
// otherwise buffer is true and it comes from the socket.
struct Options {
    std::string socket;
    std::string task;
    std::optional<std::string> file;
    bool buffer = false;
};

int Usage(std::string_view message) {
    dlp::WriteStderrLine("vudiv-tasktransfer: " + std::string(message) +
                         "\nTry 'vudiv-tasktransfer --help'.");
    return kExitUsage;
}

// Reports on standard error because standard output carries only the document text; main returns
// the result as the exit status.
int Failed(std::string_view message) {
    dlp::WriteStderrLine("vudiv-tasktransfer: " + std::string(message));
    return kExitFailed;
}

// The options, or the usage message.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument by advancing the loop's own i, so the loop does not see the
        // value again as an option. With "--task pdftask --buffer", i moves from 0 to 1 here and
        // the loop goes on at "--buffer". The value is taken as it stands, even if it starts with
        // dashes.
        const auto value = [&](std::string& into) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return a + " needs a value";
            into = args[++i];
            return std::nullopt;
        };
        std::optional<std::string> bad;
        if (a == "--socket")
            bad = value(o.socket);
        else if (a == "--task")
            bad = value(o.task);
        else if (a == "--file")
            bad = value(o.file.emplace());
        else if (a == "--buffer")
            o.buffer = true;
        else
            bad = "unknown argument '" + a + "'";
        if (bad) return bad;
    }
    if (o.task.empty()) return std::string("--task is required");
    // Equal flags mean both sources were given or neither was; exactly one passes. From here on,
    // testing file alone is enough to choose the source.
    if (o.file.has_value() == o.buffer) return std::string("give either --file PATH or --buffer");
    // The socket is demanded only for --buffer, as the --file route never connects to it.
    if (o.buffer && o.socket.empty()) return std::string("--buffer needs --socket");
    return std::nullopt;
}

// The text of an image, recognised in this process.
int Recognize(const Options& o) {
    ocr::OcrRecognition r;
    if (o.file) {
        r = ocr::RecognizeImageFile(*o.file);
    } else {
        // The fetch can fail before any recognition starts, and has its own message for that.
        auto bytes = FetchTask(o.socket, o.task);
        if (!bytes) return Failed(bytes.error().message);
        r = ocr::RecognizeImageBytes(*bytes);
    }
    if (r.error) return Failed("the image could not be recognised: " + r.error->message);
    if (!dlp::WriteStdout(r.text)) return Failed("cannot write the text to standard output");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args)
        if (a == "--help") {
            return dlp::WriteStdout(kHelp) ? 0 : kExitFailed;
        }
    Options o;
    if (auto bad = Parse(args, o)) return Usage(*bad);

    if (o.task == kOcrTaskWord) return Recognize(o);
    const DocumentTaskKind* kind = KindOfWord(o.task);
    if (!kind) return Usage("unknown task '" + o.task + "'");
    const TextExtractor& extractor = ExtractorRegistry::Library().Find(kind->mimeType).extractor;

    TextResult r;
    if (o.file) {
        r = extractor.GetTextFromFile(*o.file, dlp::SizeHintOfPath(*o.file), kind->mimeType,
                                      kFrontDoorDepth);
    } else {
        auto bytes = FetchTask(o.socket, o.task);
        if (!bytes) return Failed(bytes.error().message);
        r = extractor.GetTextFromBuffer(o.socket, *bytes, static_cast<int64_t>(bytes->size()),
                                        kind->mimeType, kFrontDoorDepth);
    }
    // The readers report a document they could not open by an empty elapsed time.
    if (r.elapsed.empty()) return Failed("the " + o.task + " document could not be read");
    if (!dlp::WriteStdout(r.text)) return Failed("cannot write the text to standard output");
    return 0;
}
