// dlp-extract: command-line front door to the text-extraction library.
//   dlp-extract FILE...                      print each file's text
//   dlp-extract --identify FILE...           print MIME type, extension, elapsed
//   dlp-extract --keywords STRATEGY.json [--match=exact|folded] [--unreadable=pass|block]
//               [--verbose] [--isolate|--in-process] FILE...
//                                            first keyword hit, as the burn check finds it
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "Interface/Repositories/BurnConfig.hpp"
#include "Interface/Repositories/Settings.hpp"
#include "common/ConsoleLine.hpp"
#include "common/FileIO.hpp"
#include "common/StandardDescriptors.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/KeywordCheck.hpp"
#include "doctotext/TextsInOrder.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "doctotext/keywords/KeywordMatcher.hpp"
#include "isolation/ExtractWorkers.hpp"

namespace {

using namespace dlp::doctotext;

// With --keywords this also covers files that were not read whole, unless --unreadable=block makes
// them count.
constexpr int kExitNoHit = 0;
constexpr int kExitHit = 1;
// Besides bad arguments, this status stands for a strategy file that cannot be used, an extraction
// worker that is not installed, and a file that --identify could not identify.
constexpr int kExitUsage = 2;

// The defaults this text names are the initial values in KeywordOptions, so a change to one needs
// a change to the other.
constexpr std::string_view kHelp =
    "Usage: dlp-extract [--identify | --keywords STRATEGY.json [--match=exact|folded]\n"
    "                   [--unreadable=pass|block] [--verbose] [--ocr] [--isolate|--in-process]]\n"
    "                   FILE...\n"
    "\n"
    "Extracts text from files the way the DLP daemon does: the content is identified\n"
    "from its first bytes and handed to the extractor of its kind.\n"
    "\n"
    "  dlp-extract FILE...\n"
    "      Print the extracted text of each file (nothing for content of no supported kind).\n"
    "  dlp-extract --identify FILE...\n"
    "      Print one line per file: FILE<TAB>MIME type<TAB>extension<TAB>elapsed time.\n"
    "  dlp-extract --keywords STRATEGY.json [--match=exact|folded] [--unreadable=pass|block]\n"
    "              [--verbose] [--ocr] [--isolate|--in-process] FILE...\n"
    "      Read the \"Keywords\" list of a burn strategy file (the member's name in any\n"
    "      case) and search the files' texts as the burn check does: a file holds the\n"
    "      first keyword, in list order, that occurs in its text byte for byte (case\n"
    "      included); an empty keyword ends the list. Prints FILE<TAB>KEYWORD for the first file "
    "that holds one.\n"
    "      --match=folded also finds a keyword in another letter case or in full-width\n"
    "      forms (text and keywords compared after Unicode NFKC and case folding).\n"
    "      A file the check cannot read whole (encrypted, over a size or nesting limit,\n"
    "      refused by its reader, content of no supported kind, unreadable) counts as\n"
    "      clean with --unreadable=pass (the default) and as a hit with\n"
    "      --unreadable=block, printed as FILE<TAB>not checked whole: REASONS.\n"
    "      --verbose prints one line per file with its verdict: FILE<TAB>keyword KEYWORD\n"
    "      [in MEMBER], FILE<TAB>clean, or FILE<TAB>not checked whole: REASONS; every\n"
    "      file is then checked.\n"
    "      --ocr also recognises images (alone, in archives, in Office and OpenDocument\n"
    "      files; Simplified Chinese and English) and searches their text, as the daemon's\n"
    "      setting of that name does: at most 20 images and 60 s of recognition a file.\n"
    "      --isolate (the default when run as root) reads each file in a confined\n"
    "      extraction worker, as the daemon does (no privileges, no network, nothing\n"
    "      writable, a deadline of 60 s and 1 GiB of memory per file); --in-process\n"
    "      reads them in this process.\n"
    "  dlp-extract --help\n"
    "      Show this text.\n"
    "\n"
    "Exit status: 0 done (with --keywords: no file holds a keyword), 1 a keyword was\n"
    "found, 2 usage or strategy file error.\n"
    "The environment variable DEBUG=1 prints the library's diagnostics.\n";

// Hands back the exit status, so that main can report a bad argument and leave with one return
// statement.
int Usage(std::string_view message) {
    dlp::WriteStderrLine("dlp-extract: " + std::string(message) + "\nTry 'dlp-extract --help'.");
    return kExitUsage;
}

// Text printed as lines: a line end is added where the text has none at its end.
void PrintText(std::string_view text) {
    // A file without text leaves no blank line in the output.
    if (text.empty()) return;
    // Only one line end is dropped, since the line writer puts one back: "a" and "a\n" print the
    // same, while "a\n\n" keeps its blank line.
    if (text.back() == '\n') text.remove_suffix(1);
    dlp::WriteStdoutLine(text);
}

// The next files are extracted while one is printed; the texts come out in the
// order of the arguments.
int Extract(const std::vector<std::string>& files) {
    // Only the text of a result is used here: a file that gave none prints nothing and leaves the
    // exit status at 0.
    ExtractTextsInOrder(files, [](size_t, TextResult&& result) {
        PrintText(result.text);
        return true;
    });
    return kExitNoHit;
}

// A file that fails does not stop the others: with three files of which the second fails, the
// first and third still get their lines, the message goes to standard error and the status is 2.
int Identify(const std::vector<std::string>& files) {
    int status = kExitNoHit;
    for (const std::string& f : files) {
        Identification id = IdentifyFromFile(f);
        if (id.error) {
            dlp::WriteStderrLine("dlp-extract: " + id.error->message);
            status = kExitUsage;
            continue;
        }
        dlp::WriteStdoutLine(f + "\t" + id.mimeType + "\t" + id.extension + "\t" + id.elapsed);
    }
    return status;
}

// The initial values are what applies when an option is not given; main then overwrites them one
// argument at a time, so the last of two contradicting options wins.
struct KeywordOptions {
    std::string strategy;
    KeywordMatch match = KeywordMatch::Exact;
    dlp::UnreadableFiles unreadable = dlp::UnreadableFiles::Pass;
    bool verbose = false;
    // Read when the options are created, before any argument is seen: root gets the worker unless
    // --in-process follows, and other users get it only with --isolate.
    bool isolate = ::geteuid() == 0;
    OcrBudget ocr;
};

// A file's verdict from an extraction worker: the file is opened here, once, and only
// its descriptor goes to the worker.
KeywordVerdict CheckIsolated(dlp::isolation::ExtractWorkers& workers, const std::string& path,
                             const std::shared_ptr<const KeywordMatcher>& matcher,
                             const OcrBudget& ocr) {
    auto fd = dlp::OpenRegularFile(path);
    // A file that cannot be opened becomes a verdict and not an error of the tool, so --unreadable
    // decides about it as about any other file that was not read whole.
    if (!fd) {
        KeywordVerdict v;
        v.kind = KeywordVerdict::Kind::NotCheckedWhole;
        v.unread.push_back(
            {dlp::IsNotRegularFile(fd.error()) ? Unread::NotRegularFile : Unread::CannotRead,
             {},
             fd.error().message});
        return v;
    }
    // Zeroed first, so that the size is 0 and not an indeterminate value if fstat fails.
    struct stat st {};
    ::fstat(fd->get(), &st);
    dlp::isolation::FileToCheck file;
    // Only the number is passed on. The descriptor stays owned by fd, which lives until this
    // function returns and so stays open for the whole check.
    file.fd = fd->get();
    file.name = path;
    file.size = st.st_size;
    file.matcher = matcher;
    file.ocr = ocr;
    return workers.Check(file).verdict;
}

// Loads the keywords, prepares the worker if one is wanted, compiles the matcher and then checks
// the files in argument order. The strategy is read first, so a bad one ends the run before a
// worker is started.
int Keywords(const KeywordOptions& opt, const std::vector<std::string>& files) {
    auto keywords = dlp::BurnConfig(opt.strategy).Keywords();
    if (!keywords) {
        dlp::WriteStderrLine("dlp-extract: " + keywords.error().message);
        return kExitUsage;
    }
    std::unique_ptr<dlp::isolation::ExtractWorkers> workers;
    if (opt.isolate) {
        const std::string program = dlp::isolation::FindWorkerProgram();
        if (program.empty()) {
            dlp::WriteStderrLine(
                "dlp-extract: the extraction worker dlp-extract-worker is not installed beside "
                "dlp-extract (--in-process reads the files in this process)");
            // A missing worker ends the run instead of falling back to reading in this process:
            // the caller has to ask for that with --in-process.
            return kExitUsage;
        }
        dlp::isolation::WorkerSettings settings;
        settings.workers = 1;  // one file at a time
        // Standard output carries the verdicts: nothing a file makes a worker print may
        // pass for one.
        settings.outputToStderr = true;
        workers = std::make_unique<dlp::isolation::ExtractWorkers>(program, settings);
    }
    // The worker starts and confines itself while the matcher is compiled here; the worker
    // is then handed the compiled matcher with the first file.
    std::shared_ptr<const KeywordMatcher> shared;
    // Captures by reference, so keywords, opt and shared must outlive the thread that may run
    // this.
    const auto compile = [&] {
        shared = std::make_shared<const KeywordMatcher>(*keywords, opt.match);
    };
    if (workers) {
        // Declared outside the try so that the thread outlives it. Its destructor joins at the end
        // of this block, and only that join makes it correct to read shared below; moving the
        // declaration further out would let the files loop run before the matcher exists.
        std::jthread compiling;
        try {
            compiling = std::jthread(compile);
        } catch (const std::system_error&) {
            compile();  // no thread to be had: one after the other
        }
        // Called while the compile thread is still running, which is where the time is gained;
        // after the fallback above it simply runs second.
        workers->Prestart();
    } else {
        compile();
    }
    // Both branches have set shared by now: the one with workers through the join, the other by a
    // direct call.
    const KeywordMatcher& matcher = *shared;
    int status = kExitNoHit;
    for (const std::string& f : files) {
        // These options serve only the check in this process; a worker gets the same OCR budget
        // through CheckIsolated.
        ExtractionOptions options;
        options.ocr = opt.ocr;
        const KeywordVerdict verdict =
            workers ? CheckIsolated(*workers, f, shared, opt.ocr)
                    : CheckFileForKeywords(f, dlp::SizeHintOfPath(f), matcher, options);
        // A hit and a block are kept apart because they print differently: without --verbose a hit
        // shows the bare keyword, a block its reasons. With an empty keyword list an encrypted
        // file is not blocked even under --unreadable=block, and the status stays 0.
        const bool hit = verdict.kind == KeywordVerdict::Kind::Hit;
        // With no keyword to look for, there is nothing a reading could have found.
        const bool blocked = verdict.kind == KeywordVerdict::Kind::NotCheckedWhole &&
                             opt.unreadable == dlp::UnreadableFiles::Block && matcher.Size() > 0;
        if (opt.verbose || blocked)
            dlp::WriteStdoutLine(f + "\t" + verdict.Describe());
        else if (hit)
            dlp::WriteStdoutLine(f + "\t" + verdict.keyword);
        // Without --verbose the first hit or block ends the run, so later files are not opened.
        // With it the loop goes on, and a clean file after a hit does not reset the status.
        if (hit || blocked) {
            status = kExitHit;
            if (!opt.verbose) break;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any file is opened: were descriptor 1 closed, the next open would take that
    // number and printed lines would end up in that file.
    dlp::EnsureStandardDescriptors();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("no file given");
    // Recognised only as the first argument, and answered before the library is initialised.
    if (args[0] == "--help" || args[0] == "-h") {
        PrintText(kHelp);
        return kExitNoHit;
    }
    // Its error does not stop extraction, as in the daemon. Recognised text is not
    // part of what the tool prints, so images are not recognised.
    Init(ImageText::Skip);
    // Stays empty for plain extraction, which is the last branch of the dispatch below.
    std::string mode;
    KeywordOptions keywordOptions;
    size_t first = 0;
    if (args[0] == "--identify") {
        mode = "identify";
        first = 1;
    } else if (args[0] == "--keywords") {
        if (args.size() < 2) return Usage("--keywords needs a strategy file");
        mode = "keywords";
        keywordOptions.strategy = args[1];
        // Options end at the first argument without a leading "--". In "--keywords s.json
        // --verbose a.txt --ocr" the files are a.txt and --ocr.
        for (first = 2; first < args.size() && args[first].starts_with("--"); ++first) {
            const std::string_view arg = args[first];
            // The "--" itself is stepped over, so the files after it may have names that begin
            // with dashes.
            if (arg == "--") {
                ++first;
                break;
            }
            // The full spellings are compared before the bare prefixes, so "--match=exactly"
            // reaches the prefix test and is told the allowed values instead of being called
            // unknown.
            if (arg == "--verbose")
                keywordOptions.verbose = true;
            else if (arg == "--ocr")
                keywordOptions.ocr.enabled = true;
            else if (arg == "--isolate")
                keywordOptions.isolate = true;
            else if (arg == "--in-process")
                keywordOptions.isolate = false;
            else if (arg == "--unreadable=pass")
                keywordOptions.unreadable = dlp::UnreadableFiles::Pass;
            else if (arg == "--unreadable=block")
                keywordOptions.unreadable = dlp::UnreadableFiles::Block;
            else if (arg == "--match=exact")
                keywordOptions.match = KeywordMatch::Exact;
            else if (arg == "--match=folded")
                keywordOptions.match = KeywordMatch::Folded;
            else if (arg.starts_with("--match"))
                return Usage("--match takes exact or folded: " + std::string(arg));
            else if (arg.starts_with("--unreadable"))
                return Usage("--unreadable takes pass or block: " + std::string(arg));
            else
                return Usage("unknown option " + std::string(arg));
        }
    } else if (args[0].starts_with("--")) {
        return Usage("unknown option " + args[0]);
    }
    // first is 0 for plain extraction, 1 after --identify, and after --keywords the index where
    // its options ended.
    std::vector<std::string> files(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
    if (files.empty()) return Usage("no file given");
    int status;
    if (mode == "identify")
        status = Identify(files);
    else if (mode == "keywords")
        status = Keywords(keywordOptions, files);
    else
        status = Extract(files);
    // Runs after the chosen function has returned, when the workers and the matcher that Keywords
    // held are already gone.
    Destroy();
    Shutdown();
    return status;
}
