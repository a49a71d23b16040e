// The engine modules as the real programs load them: a run that reads no PDF and no
// image maps neither module nor their libraries, a PDF loads the PDF module alone, an
// image the OCR module alone; the modules are found beside the program or in the
// installed folder, and a program without them reads a PDF as one its reader
// refused, naming the module, and recognises no image.
#include "doctotext/engines/EngineModules.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/ChildProcess.hpp"
#include "doctotext/engines/EngineModuleFolder.hpp"
#include "doctotext/tasktransfer/TaskTransferClient.hpp"
#include "support/PdfMaker.hpp"
#include "support/ScratchDir.hpp"
#include "support/TextImage.hpp"

namespace dlp::doctotext {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

const std::string kExtract = DLP_BINARY_DIR "/dlp-extract";
const std::string kTaskProgram = DLP_BINARY_DIR "/vudiv-tasktransfer";

// The program run with the dynamic loader's report of every object it maps.
struct LoadedRun {
    ChildRun run;
    std::vector<std::string> objects;  // as the loader names them: "libz.so.1", "/x/dlp-pdf.so"

    bool Maps(std::string_view part) const {
        for (const auto& o : objects)
            if (o.find(part) != std::string::npos) return true;
        return false;
    }
};

LoadedRun RunWatched(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "-u", "DEBUG", "LD_DEBUG=files"});
    LoadedRun r;
    auto run = RunChild(args, {.stderrTo = ChildStderr::Capture});
    EXPECT_TRUE(run) << (run ? "" : run.error().error.message);
    if (!run) return r;
    r.run = std::move(*run);
    std::istringstream lines(r.run.err);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("file=");
        if (at == std::string::npos) continue;
        const size_t end = line.find(" [", at);
        r.objects.push_back(line.substr(at + 5, end == std::string::npos ? end : end - at - 5));
    }
    EXPECT_FALSE(r.objects.empty()) << "the loader reported nothing: " << r.run.err;
    return r;
}

std::string Pdf(const ScratchDir& dir) {
    return dir.File("doc.pdf", testing::PdfOfPages({testing::TextPage("module page")}));
}

TEST(EngineModules, EachRunMapsOnlyTheEnginesItsFilesNeed) {
    ScratchDir dir;
    const std::string text = dir.File("small.txt", "one line of text\n");
    const std::string strategy = dir.File("s.json", R"({"Keywords": ["secret"]})");
    const std::string pdf = Pdf(dir);
    const std::string image = dir.path() + "/word.png";
    ASSERT_EQ(test::WriteTextImage(image, "机密"), "");
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool pdf, ocr;
        const char* says = "";  // part of the output
    } cases[] = {
        {"identify a text file", {kExtract, "--identify", text}, false, false},
        {"check a text file",
         {kExtract, "--keywords", strategy, "--in-process", text},
         false,
         false},
        {"identify a PDF", {kExtract, "--identify", pdf}, false, false},
        {"extract a PDF", {kExtract, pdf}, true, false, "module page"},
        {"check a PDF", {kExtract, "--keywords", strategy, "--in-process", pdf}, true, false},
        {"recognise an image",
         {kTaskProgram, "--socket", "/nonexistent", "--task", std::string(kOcrTaskWord), "--file",
          image},
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedRun r = RunWatched(c.args);
        EXPECT_TRUE(r.run.exit.Success()) << r.run.exit.Text();
        EXPECT_EQ(r.Maps("/dlp-pdf.so"), c.pdf);
        EXPECT_EQ(r.Maps("libpoppler"), c.pdf);
        EXPECT_EQ(r.Maps("/dlp-ocr.so"), c.ocr);
        EXPECT_EQ(r.Maps("libtesseract"), c.ocr);
        EXPECT_EQ(r.Maps("liblept"), c.ocr);
        EXPECT_NE(r.run.out.find(c.says), std::string::npos) << r.run.out;
    }
}

// A copy of a program in a scratch folder, with the modules copied where asked.
std::string CopyProgram(const std::string& program, const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path copy = folder / fs::path(program).filename();
    fs::copy_file(program, copy);
    return copy.string();
}

void CopyModules(const fs::path& folder) {
    fs::create_directories(folder);
    for (const char* m : {engines::kPdfModuleName, engines::kOcrModuleName})
        fs::copy_file(fs::path(DLP_BINARY_DIR) / m, folder / m);
}

TEST(EngineModules, AProgramWithoutTheModulesReadsAPdfAsRefusedNamingTheModule) {
    ScratchDir dir;
    const std::string extract = CopyProgram(kExtract, fs::path(dir.path()) / "bin");
    const std::string strategy = dir.File("s.json", R"({"Keywords": ["module"]})");
    const std::string pdf = Pdf(dir);
    // Nothing beside the program: the installed folder is tried, and holds nothing.
    const std::string missing = dir.path() + "/lib/dlp-transcontrol/dlp-pdf.so";
    for (const char* unreadable : {"--unreadable=pass", "--unreadable=block"}) {
        SCOPED_TRACE(unreadable);
        auto run = RunChild(
            {extract, "--keywords", strategy, unreadable, "--verbose", "--in-process", pdf});
        ASSERT_TRUE(run);
        EXPECT_EQ(run->exit.kind, ChildExit::Kind::Exited) << run->exit.Text();
        EXPECT_EQ(run->exit.value, std::string_view(unreadable).ends_with("block") ? 1 : 0);
        const std::string verdict = pdf + "\tnot checked whole: refused by its reader: ";
        EXPECT_TRUE(run->out.starts_with(verdict)) << run->out;
        EXPECT_NE(run->out.find("cannot load the PDF engine module: " + missing), std::string::npos)
            << run->out;
    }
    // The text of other files is read as ever.
    auto text = RunChild({extract, dir.File("a.txt", "plain module text\n")});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->out, "plain module text\n");
}

TEST(EngineModules, AProgramWithoutTheOcrModuleRecognisesNothingAndSaysWhy) {
    ScratchDir dir;
    const std::string program = CopyProgram(kTaskProgram, fs::path(dir.path()) / "bin");
    const std::string image = dir.path() + "/word.png";
    ASSERT_EQ(test::WriteTextImage(image, "机密"), "");
    auto run = RunChild(
        {program, "--socket", "/nonexistent", "--task", std::string(kOcrTaskWord), "--file", image},
        {.stderrTo = ChildStderr::Capture});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit.kind, ChildExit::Kind::Exited) << run->exit.Text();
    EXPECT_FALSE(run->exit.Success());
    EXPECT_EQ(run->out, "");
    EXPECT_NE(run->err.find("cannot load the OCR engine module: " + dir.path() +
                            "/lib/dlp-transcontrol/dlp-ocr.so"),
              std::string::npos)
        << run->err;
}

TEST(EngineModules, TheInstalledFolderServesAProgramWithNoModuleBesideIt) {
    ScratchDir dir;
    const std::string extract = CopyProgram(kExtract, fs::path(dir.path()) / "bin");
    CopyModules(fs::path(dir.path()) / "lib" / "dlp-transcontrol");
    const std::string pdf = Pdf(dir);
    const LoadedRun r = RunWatched({extract, pdf});
    EXPECT_TRUE(r.run.exit.Success()) << r.run.exit.Text();
    EXPECT_NE(r.run.out.find("module page"), std::string::npos) << r.run.out;
    EXPECT_TRUE(r.Maps(dir.path() + "/lib/dlp-transcontrol/dlp-pdf.so"));
}

TEST(EngineModules, ThisTestFindsTheModulesBesideItself) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    EXPECT_EQ(EngineModuleFolder(), self.parent_path().string());
    // Loaded once: every call gives the same engine.
    auto pdf = PdfEngineModule();
    ASSERT_TRUE(pdf) << pdf.error().message;
    EXPECT_EQ(*PdfEngineModule(), *pdf);
    auto ocr = OcrEngineModule();
    ASSERT_TRUE(ocr) << ocr.error().message;
    EXPECT_EQ(*OcrEngineModule(), *ocr);
}

}  // namespace
}  // namespace dlp::doctotext
