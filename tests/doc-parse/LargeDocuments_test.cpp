// Multi-MB documents written by LibreOffice, made at test time: a .doc, an .xls
// and a .ppt whose streams LibreOffice stores in pieces, each ending with a
// marker that only a reader following the whole sector chain reaches. The
// readers must give the marker and the same words as catdoc's tools (or, for
// presentations, which catppt does not read when LibreOffice wrote them, as the
// source), and dlp-extract must print and find the marker.
//
// The documents are made once per build tree, into DLP_BINARY_DIR/generated/
// office, by the first test process that needs them (the others wait on a
// lock), with a private LibreOffice profile. Without LibreOffice the tests skip,
// except under CI=true, where that is a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/Bytes.hpp"
#include "common/FileIO.hpp"
#include "doc-parse/PptReader.hpp"
#include "doc-parse/WordReader.hpp"
#include "ole2/Ole.hpp"
#include "ole2/SeekableFileSource.hpp"
#include "support/PeerTools.hpp"
#include "support/Soffice.hpp"
#include "xls/WorkBook.hpp"

namespace dlp {
namespace {

namespace fs = std::filesystem;
using testing::HaveTool;
using testing::InCi;
using testing::RunCommand;
using testing::RunCommandStatus;
using testing::Words;

// Bump the version when the sources change, so that older files are not reused.
constexpr const char* kVersion = "v1";
constexpr const char* kDocMarker = "QZXWORDTAILMARKER";
constexpr const char* kXlsMarker = "QZXSHEETTAILMARKER";
constexpr const char* kPptMarker = "QZXSLIDETAILMARKER";
constexpr auto kSofficeDeadline = std::chrono::seconds(300);

const char* const kVocabulary[] = {"alpha",   "bravo",  "charlie", "delta",    "echo",
                                   "foxtrot", "golf",   "hotel",   "india",    "juliet",
                                   "kilo",    "lima",   "mike",    "november", "oscar",
                                   "papa",    "quebec", "romeo",   "sierra",   "tango"};

std::string Word(std::mt19937& rng) {
    return kVocabulary[rng() % std::size(kVocabulary)];
}

// Letters only, so that the letters-only word comparison keeps it: "uq" and
// the number in base 26.
std::string UniqueWord(size_t n) {
    std::string s = "uq";
    do {
        s.push_back(static_cast<char>('a' + n % 26));
        n /= 26;
    } while (n);
    return s;
}

// 3,000 paragraphs of 60 words (some of them Chinese) in HTML: a WordDocument
// stream of about 2.4 MB.
void WriteWordSource(const fs::path& path) {
    std::mt19937 rng(1);
    std::ofstream out(path, std::ios::binary);
    out << "<html><head><meta charset=\"utf-8\"></head><body>\n";
    for (int p = 0; p < 3000; ++p) {
        out << "<p>Paragraph " << p;
        for (int w = 0; w < 60; ++w) out << ' ' << (w == 30 && p % 7 == 0 ? "机密数据" : Word(rng));
        out << "</p>\n";
    }
    out << "<p>" << kDocMarker << "</p></body></html>\n";
}

// 50,000 rows of a unique word, four words from a small set and a number: a
// workbook of about 7 MB with about 50,400 shared strings referred to 250,000 times.
void WriteSheetSource(const fs::path& path) {
    std::mt19937 rng(2);
    std::ofstream out(path, std::ios::binary);
    for (size_t r = 0; r < 50000; ++r) {
        out << UniqueWord(r);
        for (int c = 0; c < 4; ++c) out << ',' << Word(rng) << Word(rng);
        out << ',' << r << '\n';
    }
    out << "lastrow," << kXlsMarker << '\n';
}

// 1,000 slides of a title and a body of 40 words: a PowerPoint Document
// stream of about 2.4 MB. The marker ends the last body.
std::vector<std::pair<std::string, std::string>> Slides() {
    std::mt19937 rng(3);
    constexpr int kSlides = 1000;
    std::vector<std::pair<std::string, std::string>> slides;
    for (int i = 0; i < kSlides; ++i) {
        std::string body;
        for (int w = 0; w < 40; ++w) body += (w ? " " : "") + Word(rng);
        if (i == kSlides - 1) body += std::string(" ") + kPptMarker;
        slides.emplace_back("Slide " + std::to_string(i) + " title", std::move(body));
    }
    return slides;
}

// The slides in a flat presentation.
void WriteSlidesSource(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="28cm" fo:page-height="21cm"/></style:page-layout>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
 <office:body><office:presentation>
)";
    int page = 0;
    for (const auto& [title, body] : Slides()) {
        out << "<draw:page draw:name=\"page" << ++page << "\" draw:master-page-name=\"Default\">"
            << "<draw:frame presentation:class=\"title\" svg:width=\"20cm\" svg:height=\"3cm\" "
               "svg:x=\"2cm\" svg:y=\"2cm\"><draw:text-box><text:p>"
            << title << "</text:p></draw:text-box></draw:frame>"
            << "<draw:frame presentation:class=\"outline\" svg:width=\"20cm\" svg:height=\"8cm\" "
               "svg:x=\"2cm\" svg:y=\"6cm\"><draw:text-box><text:p>"
            << body << "</text:p></draw:text-box></draw:frame></draw:page>\n";
    }
    out << " </office:presentation></office:body>\n</office:document>\n";
}

struct Kind {
    const char* ext;
    const char* filter;  // soffice's --convert-to argument
    const char* source;  // the source file's name
    void (*write)(const fs::path&);
};

const Kind kKinds[] = {
    {"doc", "doc:MS Word 97", "large.html", WriteWordSource},
    {"xls", "xls:MS Excel 97", "large.csv", WriteSheetSource},
    {"ppt", "ppt:MS PowerPoint 97", "large.fodp", WriteSlidesSource},
};

fs::path GeneratedDir() {
    return fs::path(DLP_BINARY_DIR) / "generated" / "office";
}
fs::path Generated(const char* ext) {
    return GeneratedDir() / (std::string("large-") + kVersion + "." + ext);
}

struct Documents {
    bool available = false;
    std::string why;  // when not available
};

// Makes the missing documents, once per build tree, under an exclusive lock.
Documents MakeDocuments() {
    std::error_code ec;
    fs::create_directories(GeneratedDir(), ec);
    if (ec) return {false, "cannot create " + GeneratedDir().string() + ": " + ec.message()};
    int lock = ::open((GeneratedDir() / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return {false, "cannot lock the generated folder"};
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};

    std::vector<const Kind*> missing;
    for (const Kind& k : kKinds)
        if (fs::file_size(Generated(k.ext), ec) == 0 || ec) missing.push_back(&k);
    if (missing.empty()) return {true, ""};
    if (!HaveTool("soffice")) return {false, "LibreOffice (soffice) is not installed"};

    char tmpl[] = "work-XXXXXX";
    fs::path work = GeneratedDir() / tmpl;
    std::string w = work.string();
    if (!::mkdtemp(w.data())) return {false, "mkdtemp failed"};
    work = w;
    std::vector<testing::SofficeRun> runs;
    for (const Kind* k : missing) {
        k->write(work / k->source);
        runs.push_back(
            {work / (std::string("profile-") + k->ext),
             {"--convert-to", k->filter, "--outdir", work.string(), (work / k->source).string()}});
    }
    std::string why = testing::RunSoffice(runs, kSofficeDeadline);
    for (const Kind* k : missing) {
        fs::path made = work / (fs::path(k->source).stem().string() + "." + k->ext);
        if (!fs::exists(made)) {
            why += std::string(" no .") + k->ext;
            continue;
        }
        fs::rename(made, Generated(k->ext), ec);
        if (ec) why += " " + ec.message();
    }
    fs::remove_all(work, ec);
    if (!why.empty()) return {false, "soffice failed:" + why};
    return {true, ""};
}

const Documents& TheDocuments() {
    static const Documents docs = MakeDocuments();
    return docs;
}

#define REQUIRE_DOCUMENTS()                  \
    do {                                     \
        const Documents& d = TheDocuments(); \
        if (!d.available) {                  \
            if (InCi()) FAIL() << d.why;     \
            GTEST_SKIP() << d.why;           \
        }                                    \
    } while (0)

// Runs of consecutive sectors in the named stream's chain (1: contiguous).
size_t ChainRuns(const fs::path& file, const std::string& stream, uint64_t* size) {
    auto src = ole2::SeekableFileSource::Open(file.string());
    if (!src) return 0;
    auto ole = ole2::Open(std::shared_ptr<ole2::SeekableSource>(std::move(*src)));
    if (!ole) return 0;
    auto files = (*ole)->ListDir();
    if (!files) return 0;
    for (const auto& f : *files) {
        if (f.Name() != stream) continue;
        *size = f.Size;
        const auto& fat = *(*ole)->SecID;
        size_t runs = 1, steps = 0;
        for (uint32_t s = f.Sstart; s < fat.size() && fat[s] != ole2::kEndOfChain; s = fat[s]) {
            if (fat[s] != s + 1) ++runs;
            if (++steps > fat.size()) return 0;
        }
        return runs;
    }
    return 0;
}

std::string DlpExtract() {
    return std::string(DLP_BINARY_DIR) + "/dlp-extract";
}

// dlp-extract prints the marker, and its keyword check finds it (exit status 1).
void ExpectDlpExtractFindsTheMarker(const fs::path& file, const std::string& marker) {
    if (!fs::exists(DlpExtract())) {
        if (InCi()) FAIL() << DlpExtract() << " is not built";
        GTEST_SKIP() << DlpExtract() << " is not built (build the whole tree)";
    }
    auto text = RunCommandStatus("env -u DEBUG '" + DlpExtract() + "' '" + file.string() + "'");
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find(marker), std::string::npos)
        << file << ": " << text.out.size() << " bytes of text without the marker";
    fs::path strategy = GeneratedDir() / ("strategy-" + marker + ".json");
    std::ofstream(strategy) << "{\"keywords\": [\"" << marker << "\"]}\n";
    auto hit = RunCommandStatus("env -u DEBUG '" + DlpExtract() + "' --keywords '" +
                                strategy.string() + "' '" + file.string() + "'");
    EXPECT_EQ(hit.status, 1) << file;
    EXPECT_EQ(hit.out, file.string() + "\t" + marker + "\n");
}

TEST(LargeDocuments, WordDocumentStoredInPieces) {
    REQUIRE_DOCUMENTS();
    const fs::path file = Generated("doc");
    EXPECT_GE(fs::file_size(file), 2u << 20);
    uint64_t size = 0;
    EXPECT_GE(ChainRuns(file, "WordDocument", &size), 2u) << "the stream is stored in one piece";
    EXPECT_GE(size, 1u << 20);

    auto ours = docparse::ProcessFile(file.string());
    ASSERT_TRUE(ours) << ours.error().message;
    auto words = Words(*ours);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back(), kDocMarker);
    if (HaveTool("catdoc")) {
        auto want = Words(RunCommand("catdoc -d utf-8 '" + file.string() + "'"));
        EXPECT_GT(want.size(), 180000u);
        EXPECT_EQ(words, want);
    } else if (InCi()) {
        ADD_FAILURE() << "catdoc is not installed";
    }
    ExpectDlpExtractFindsTheMarker(file, kDocMarker);
}

TEST(LargeDocuments, WorkbookOfManySharedStrings) {
    REQUIRE_DOCUMENTS();
    const fs::path file = Generated("xls");
    EXPECT_GE(fs::file_size(file), 4u << 20);
    EXPECT_LE(fs::file_size(file), 8u << 20);
    uint64_t size = 0;
    EXPECT_GE(ChainRuns(file, "Workbook", &size), 1u);
    EXPECT_GE(size, 4u << 20);

    auto wb = xls::Open(file.string(), "utf-8");
    ASSERT_TRUE(wb) << wb.error().message;
    std::string ours;
    for (const auto& row : (*wb)->ReadAllCells(999999))
        for (const auto& cell : row) ours += cell + "\n";
    EXPECT_TRUE((*wb)->Messages().empty()) << (*wb)->Messages()[0];
    ASSERT_TRUE((*wb)->sst);
    EXPECT_GT((*wb)->sst->size(), 50000u);
    auto words = Words(ours, true);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back(), kXlsMarker);
    if (HaveTool("xls2csv")) {
        // Numbers are left out: a cell with a user-defined format prints as a date here.
        auto want = Words(RunCommand("xls2csv -d utf-8 '" + file.string() + "'"), true);
        EXPECT_GT(want.size(), 250000u);
        EXPECT_EQ(words, want);
    } else if (InCi()) {
        ADD_FAILURE() << "xls2csv is not installed";
    }
    ExpectDlpExtractFindsTheMarker(file, kXlsMarker);
}

TEST(LargeDocuments, PresentationStoredInPieces) {
    REQUIRE_DOCUMENTS();
    const fs::path file = Generated("ppt");
    EXPECT_GE(fs::file_size(file), 2u << 20);
    uint64_t size = 0;
    EXPECT_GE(ChainRuns(file, "PowerPoint Document", &size), 2u)
        << "the stream is stored in one piece";
    EXPECT_GE(size, 1u << 20);

    auto bytes = ReadRegularFile(file.string());
    ASSERT_TRUE(bytes);
    auto ours = docparse::extractPptText(AsBytes(*bytes));
    ASSERT_TRUE(ours) << ours.error().message;
    auto words = Words(*ours);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back(), kPptMarker);
    // catppt prints nothing for LibreOffice's presentations: the source is the
    // peer (the reader joins the text boxes without a separator).
    std::string source;
    for (const auto& [title, body] : Slides()) source += title + body;
    EXPECT_EQ(words, Words(source));
    if (HaveTool("catppt")) {
        auto peer = Words(RunCommand("catppt -d utf-8 '" + file.string() + "'"));
        if (!peer.empty()) {
            EXPECT_EQ(words, peer);
        }
    }
    ExpectDlpExtractFindsTheMarker(file, kPptMarker);
}

}  // namespace
}  // namespace dlp
