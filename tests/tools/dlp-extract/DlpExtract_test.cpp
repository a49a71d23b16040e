#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/ArchiveMaker.hpp"
#include "support/Fixture.hpp"
#include "support/PdfMaker.hpp"
#include "support/ScratchDir.hpp"
#include "support/TextImage.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::Fixture;

// The status is -1 when the shell could not be started or did not exit normally, which no expected
// status matches.
struct ToolRun {
    int status;
    std::string out;
};

// Runs the real dlp-extract with the arguments (each shell-quoted): DEBUG unset and
// standard error dropped, or with `debug` the diagnostics in the output.
ToolRun DlpExtract(const std::vector<std::string>& args, bool debug = false) {
    // The quote opened here closes after the program's path. Arguments are wrapped but not
    // escaped, so they must not contain a single quote.
    std::string cmd =
        std::string(debug ? "env DEBUG=1 '" : "env -u DEBUG '") + DLP_BINARY_DIR + "/dlp-extract'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += debug ? " 2>&1" : " 2>/dev/null";
    ToolRun r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // Reads to the end before pclose, so the tool can finish writing; appending by count keeps
    // zero bytes.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int w = ::pclose(p);
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return r;
}

TEST(DlpExtract, ExitStatusesAndOutput) {
    ScratchDir dir;
    const std::string hit = dir.File("hit.txt", "这里有机密内容\n");
    const std::string other = dir.File("other.html", "<p>plan</p>");
    const std::string strategy = dir.File("s.json", R"({"keywords": ["绝密", "plan", "机密"]})");
    const std::string emptyFirst = dir.File("e.json", R"({"Keywords": ["", "机密"]})");
    const std::string badStrategy = dir.File("bad.json", "{");
    const std::string folded = dir.File("f.json", R"({"Keywords": ["SECRET-4711", "机密"]})");
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out;  // exact, or a prefix when it ends with '*'
    } cases[] = {
        {"text of each file", {hit, other}, 0, "这里有机密内容\nplan\n"},
        {"keyword hit in list order", {"--keywords", strategy, hit, other}, 1, hit + "\t机密\n"},
        {"first file holding one", {"--keywords", strategy, other, hit}, 1, other + "\tplan\n"},
        {"empty keyword first: no hit", {"--keywords", emptyFirst, hit}, 0, ""},
        {"no hit", {"--keywords", strategy, dir.File("none.txt", "nothing here\n")}, 0, ""},
        {"keyword inside a zip",
         {"--keywords", strategy, Fixture("sample.zip")},
         1,
         Fixture("sample.zip") + "\tplan\n"},
        {"folded: another case",
         {"--keywords", folded, "--match=folded", dir.File("f1.txt", "code Secret-4711\n")},
         1,
         dir.path() + "/f1.txt\tSECRET-4711\n"},
        {"folded: full-width forms",
         {"--keywords", folded, "--match=folded", dir.File("f2.txt", "ＳＥＣＲＥＴ－４７１１\n")},
         1,
         dir.path() + "/f2.txt\tSECRET-4711\n"},
        {"exact: neither",
         {"--keywords", folded, dir.path() + "/f1.txt", dir.path() + "/f2.txt"},
         0,
         ""},
        {"keywords match case and all",
         {"--keywords", dir.File("c.json", R"({"Keywords": ["PLAN"]})"), other},
         0,
         ""},
        {"strategy missing", {"--keywords", dir.path() + "/none.json", hit}, 2, ""},
        {"strategy not json", {"--keywords", badStrategy, hit}, 2, ""},
        {"keywords without files", {"--keywords", strategy}, 2, ""},
        {"no arguments", {}, 2, ""},
        {"unknown option", {"--bogus", hit}, 2, ""},
        {"identify", {"--identify", hit}, 0, hit + "\ttext/plain; charset=utf-8\t.txt\t*"},
        {"help", {"--help"}, 0, "Usage: dlp-extract*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = DlpExtract(c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.out.ends_with('*')) {
            EXPECT_TRUE(r.out.starts_with(c.out.substr(0, c.out.size() - 1))) << r.out;
        } else {
            EXPECT_EQ(r.out, c.out);
        }
    }
}

TEST(DlpExtract, ManyFilesPrintWhatEachPrintsAloneInArgumentOrder) {
    // The command reads the next files while it prints one: a long PDF (read by
    // several page workers) comes first and again later, so the small files after it
    // are done before it; their texts must still come out after its text.
    ScratchDir dir;
    std::vector<testing::PdfPage> pages;
    for (int p = 1; p <= 150; ++p) pages.push_back(testing::TextPage("page " + std::to_string(p)));
    const std::string pdf = dir.File("long.pdf", testing::PdfOfPages(pages));
    const std::vector<std::string> files = {
        pdf,
        dir.File("a.txt", "first text\n"),
        Fixture("sample.docx"),
        dir.path() + "/missing.txt",
        Fixture("sample.zip"),
        dir.File("empty.txt", ""),
        dir.File("b.html", "<p>no line end</p>"),
        pdf,
        Fixture("sample.pdf"),
        Fixture("sheet.xlsx"),
        dir.File("c.txt", "last text\n"),
    };
    std::string alone;
    for (const auto& f : files) {
        const ToolRun r = DlpExtract({f});
        EXPECT_EQ(r.status, 0) << f;
        alone += r.out;
    }
    EXPECT_NE(alone.find("page 150"), std::string::npos) << alone;
    EXPECT_LT(alone.find("first text"), alone.find("last text"));
    const ToolRun all = DlpExtract(files);
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out, alone);
}

TEST(DlpExtract, ImagesAreNotRecognised) {
    // The tool prints no recognised text, so it hands no image to OCR (and never
    // waits for one): a ZIP of images and a text gives the text alone.
    ScratchDir dir;
    std::ifstream in(Fixture("tiny.png"), std::ios::binary);
    const std::string png(std::istreambuf_iterator<char>(in), {});
    std::vector<testing::Member> members;
    // Forty entries share the same bytes under different names, with the text last, so the tool
    // has to get past all the images to reach it.
    for (int i = 0; i < 40; ++i) members.push_back({"icon" + std::to_string(i) + ".png", png});
    members.push_back({"notes.txt", "the plan\n"});
    const std::string zip =
        dir.File("icons.zip", testing::MakeArchive(testing::Writer::Zip, members));
    // Diagnostics must be on, or the check that the OCR message is absent would pass whatever the
    // tool did. The image is also given directly, to cover the path outside an archive.
    const ToolRun r = DlpExtract({zip, Fixture("tiny.png")}, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("the plan"), std::string::npos) << r.out;
    // What the library prints for every image it hands to OCR.
    EXPECT_EQ(r.out.find("正在异步并发OCR"), std::string::npos) << r.out;
}

// A zip that holds name, which holds the next level, down to a text member.
std::string NestedZips(int levels, const std::string& text) {
    std::string inner = text;
    std::string name = "doc.txt";
    for (int level = levels; level >= 1; --level) {
        inner = testing::MakeArchive(testing::Writer::Zip, {{name, inner}});
        name = "l" + std::to_string(level) + ".zip";
    }
    return inner;
}

// As root the files are read by an extraction worker, which may write no file: its
// diagnostics still reach the tool's standard error when that is a file, and never
// its standard output, which carries the verdicts.
TEST(DlpExtract, AWorkersDiagnosticsReachAnOutputFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "the worker confines itself only when started as root";
    ScratchDir dir;
    const std::string strategy = dir.File("s.json", R"({"Keywords": ["机密"]})");
    const std::string hit = dir.File("hit.txt", "这里有机密内容\n");
    const std::string out = dir.path() + "/out.txt", err = dir.path() + "/err.txt";
    const std::string cmd = std::string("env DEBUG=1 '") + DLP_BINARY_DIR +
                            "/dlp-extract' --keywords '" + strategy + "' --isolate '" + hit +
                            "' >'" + out + "' 2>'" + err + "'";
    const int w = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 1) << w;
    const std::string diagnostics = dlp::test::ReadFile(err);
    EXPECT_NE(diagnostics.find("正在解析text(file)文档"), std::string::npos) << diagnostics;
    // The tool's own diagnostics follow its verdict on standard output, as ever.
    const std::string verdicts = dlp::test::ReadFile(out);
    EXPECT_TRUE(verdicts.starts_with(hit + "\t机密\n")) << verdicts;
    EXPECT_EQ(verdicts.find("正在解析text(file)文档"), std::string::npos) << verdicts;
}

// --ocr: a screenshot's words are part of the check (through a worker as root).
TEST(DlpExtract, ImagesAreRecognisedWithOcr) {
    ScratchDir dir;
    const std::string strategy = dir.File("s.json", R"({"Keywords": ["机密"]})");
    const std::string shot = dir.path() + "/shot.png";
    ASSERT_EQ(test::WriteTextImage(shot, "这是机密文件"), "");
    EXPECT_EQ(DlpExtract({"--keywords", strategy, "--verbose", shot}).out, shot + "\tclean\n");
    const ToolRun r = DlpExtract({"--keywords", strategy, "--verbose", "--ocr", shot});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, shot + "\tkeyword 机密 in OCR\n");
}

TEST(DlpExtract, AVerdictForEveryFile) {
    ScratchDir dir;
    const std::string strategy = dir.File("s.json", R"({"Keywords": ["机密"]})");
    const std::string pdf = dir.path() + "/locked.pdf";
    ASSERT_EQ(std::system(("qpdf --encrypt user-pw owner-pw 256 -- '" + Fixture("sample.pdf") +
                           "' '" + pdf + "'")
                              .c_str()),
              0)
        << "qpdf is needed (scripts/install-deps.sh)";
    ::mkdir((dir.path() + "/folder").c_str(), 0755);
    std::string binary(4096, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7 + 1);
    const struct {
        const char* what;
        std::string file;
        std::string verdict;  // exact, or a prefix when it ends with '*'
    } cases[] = {
        {"clean", dir.File("clean.txt", "nothing here\n"), "clean"},
        {"hit in a nested member", dir.File("hit.zip", NestedZips(2, "这是机密\n")),
         "keyword 机密 in l2.zip/doc.txt"},
        {"encrypted member",
         dir.File("locked.zip",
                  testing::MakeArchive(testing::Writer::EncryptedZip, {{"secret.txt", "机密\n"}})),
         "not checked whole: encrypted (secret.txt)"},
        {"nested past the depth limit", dir.File("deep.zip", NestedZips(10, "机密\n")),
         "not checked whole: depth limit (l2.zip/l3.zip/l4.zip/l5.zip/l6.zip/l7.zip/l8.zip/"
         "l9.zip/l10.zip)"},
        {"encrypted pdf", pdf, "not checked whole: encrypted: *"},
        {"unknown binary content", dir.File("blob.bin", binary),
         "not checked whole: unknown content: application/octet-stream"},
        {"not a regular file", dir.path() + "/folder", "not checked whole: not a regular file: *"},
        {"missing", dir.path() + "/none.txt", "not checked whole: cannot be read: *"},
    };
    std::vector<std::string> all{"--keywords", strategy, "--unreadable=block", "--verbose"};
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        all.push_back(c.file);
        // Alone, without --verbose: a hit or a file not checked whole answers 1 under
        // block and only a hit does under pass.
        const bool hit = c.verdict.starts_with("keyword");
        const bool unread = c.verdict.starts_with("not checked whole");
        EXPECT_EQ(DlpExtract({"--keywords", strategy, "--unreadable=block", c.file}).status,
                  hit || unread ? 1 : 0);
        EXPECT_EQ(DlpExtract({"--keywords", strategy, c.file}).status, hit ? 1 : 0);
        const ToolRun r = DlpExtract({"--keywords", strategy, "--verbose", c.file});
        const std::string line = c.file + "\t" + c.verdict;
        if (line.ends_with('*'))
            EXPECT_TRUE(r.out.starts_with(line.substr(0, line.size() - 1))) << r.out;
        else
            EXPECT_EQ(r.out, line + "\n");
    }
    // --verbose goes on past a hit: a line for every file.
    const ToolRun r = DlpExtract(all);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), std::size(cases));
    EXPECT_EQ(DlpExtract({"--keywords", strategy, "--unreadable=maybe", strategy}).status, 2);
}

}  // namespace
}  // namespace dlp::doctotext
