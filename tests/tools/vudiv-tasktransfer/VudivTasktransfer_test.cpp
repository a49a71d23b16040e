// The task-transfer program run as the daemon runs it: the text alone on standard
// output, a diagnostic on standard error and a failure status otherwise.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ChildProcess.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

// Puts the program's path in front of the arguments and keeps standard error apart from standard
// output. If the child cannot be run, the test is marked failed but goes on with a default
// ChildRun.
ChildRun Program(std::vector<std::string> args) {
    args.insert(args.begin(), DLP_BINARY_DIR "/vudiv-tasktransfer");
    auto run = RunChild(args, {.stderrTo = ChildStderr::Capture});
    EXPECT_TRUE(run);
    return run ? *run : ChildRun{};
}

// The fixture's raw bytes, used below for their count; a file that cannot be opened gives an empty
// string.
std::string Office(const std::string& name) {
    std::ifstream in(DLP_FIXTURES_DIR "/office/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(VudivTasktransfer, FileTaskWritesTheTextAloneAsTheLibraryExtractsIt) {
    // Each row's task word and MIME type must select the same extractor, because the program is
    // given the word and the library the type.
    const struct {
        const char* word;
        const char* fixture;
        std::string_view mime;
    } cases[] = {
        {"docxtask", "table.docx", mime::kWordX},
        {"xlstask", "cells.xls", mime::kExcel},
        {"ppttask", "slides.ppt", mime::kPowerPoint},
        {"olestoragetask", "report.doc", mime::kOleStorage},
        {"pptxtask", "deck.pptx", mime::kPptX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string path = DLP_FIXTURES_DIR "/office/" + std::string(c.fixture);
        // The socket path is one that should not exist, so success also shows that a --file task
        // needs no connection.
        const ChildRun run =
            Program({"--socket", "/nonexistent", "--task", c.word, "--file", path});
        EXPECT_TRUE(run.exit.Success()) << run.err;
        // The file form, as the daemon's in-process extraction of the same file.
        const int64_t size = static_cast<int64_t>(Office(c.fixture).size());
        const std::string expected = ExtractorRegistry::Library()
                                         .Find(c.mime)
                                         .extractor.GetTextFromFile(path, size, c.mime, 1)
                                         .text;
        // Without this, an extractor returning nothing on both sides would pass the comparison.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
    }
}

TEST(VudivTasktransfer, FailuresAndUsage) {
    test::ScratchDir dir;
    const std::string broken = dir.File("broken.xls", "not a workbook");
    // Status 1 is for a task that was accepted but failed, at reading the document or connecting
    // to the socket; 2 is for a command line that was refused. The same broken file gives 1 with
    // "xlstask" and 2 with "XLSTASK", as task words are case-sensitive.
    const struct {
        std::vector<std::string> args;
        int64_t status;
        const char* message;
    } cases[] = {
        {{"--task", "xlstask", "--file", broken}, 1, "the xlstask document could not be read"},
        {{"--socket", dir / "none.sock", "--task", "pdftask", "--buffer"}, 1, "dial unix "},
        {{"--task", "XLSTASK", "--file", broken}, 2, "unknown task 'XLSTASK'"},
        {{"--task", "xlstask"}, 2, "give either --file PATH or --buffer"},
        {{"--task", "xlstask", "--buffer"}, 2, "--buffer needs --socket"},
        {{"--file"}, 2, "--file needs a value"},
        {{"--verbose"}, 2, "unknown argument '--verbose'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ChildRun run = Program(c.args);
        EXPECT_EQ(run.exit.value, c.status);
        // Nothing may reach standard output on failure, where a caller would take it for extracted
        // text.
        EXPECT_EQ(run.out, "");
        // A substring is enough, since messages such as "dial unix " go on with details that vary
        // by run.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Help that was asked for is a success and goes to standard output, unlike the usage errors
    // above.
    const ChildRun help = Program({"--help"});
    EXPECT_TRUE(help.exit.Success());
    EXPECT_TRUE(help.out.starts_with("Usage: vudiv-tasktransfer --socket PATH --task WORD"));
}

}  // namespace
}  // namespace dlp::doctotext
