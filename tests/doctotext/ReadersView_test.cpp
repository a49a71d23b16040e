// What a reader sees, as the oracle: documents of every Office kind that
// LibreOffice writes from three flat sources (a letter with header, footnote,
// list, table, comment and text box; a workbook of two sheets with formulas,
// formats, a comment and merged cells; a deck with a list, a table, a shape and
// notes), and LibreOffice's own reading of each written file (plain text for text
// documents, CSV of every sheet as shown, PDF through pdftotext for decks). Every
// word of LibreOffice's reading must be in our text.
//
// The files are made once per build tree, into DLP_BINARY_DIR/generated/oracle-v1,
// under a lock. Without LibreOffice the test skips, except under CI=true.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/Utf8.hpp"
#include "doctotext/DocToText.hpp"
#include "support/PeerTools.hpp"
#include "support/ScratchDir.hpp"
#include "support/Soffice.hpp"

namespace dlp::doctotext {
namespace {

namespace fs = std::filesystem;
using testing::HaveTool;
using testing::InCi;
using testing::RunCommand;
using testing::SofficeRun;

constexpr auto kDeadline = std::chrono::seconds(300);

struct Source {
    const char* name;                // under fixtures/oracle
    std::vector<const char*> kinds;  // what LibreOffice writes from it
    const char* reading;             // how LibreOffice reads what it wrote back
};

const Source kSources[] = {
    {"letter.fodt", {"docx", "doc", "odt", "rtf"}, "txt:Text (encoded):UTF8"},
    // Every sheet (the last field, -1), values as shown (the ninth, true).
    {"book.fods",
     {"xlsx", "xls", "ods"},
     "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"},
    {"talk.fodp", {"pptx", "ppt", "odp"}, "pdf"},
};

// Words LibreOffice shows that the file does not hold: LibreOffice writes no
// cached result for a formula giving text into .xls, and recomputes it on load.
const std::map<std::string, std::set<std::string>> kNotInTheFile = {
    {"book_xls", {"合计", "total"}},
};

fs::path OutDir() {
    return fs::path(DLP_BINARY_DIR) / "generated" / "oracle-v1";
}

// Written documents as <source stem>_<kind>.<kind> under documents/, LibreOffice's
// readings under readings/ (a CSV per sheet: <document stem>-<sheet>.csv).
std::string Make() {
    const fs::path out = OutDir();
    std::error_code ec;
    fs::create_directories(out, ec);
    const int lock = ::open((out / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return "cannot lock " + out.string();
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    if (fs::exists(out / "complete")) return "";
    if (!HaveTool("soffice")) return "LibreOffice (soffice) is not installed";
    if (!HaveTool("pdftotext")) return "pdftotext (poppler-utils) is not installed";

    const fs::path work = out / "work";
    fs::remove_all(work, ec);
    fs::create_directories(work / "documents", ec);
    fs::create_directories(work / "readings", ec);
    std::vector<SofficeRun> writes;
    for (const Source& s : kSources)
        for (const char* kind : s.kinds)
            writes.push_back({work / "profiles" / kind,
                              {"--convert-to", kind, "--outdir", (work / kind).string(),
                               std::string(DLP_FIXTURES_DIR "/oracle/") + s.name}});
    // Two at a time: all ten at once only fight over the cores.
    for (size_t i = 0; i < writes.size(); i += 2) {
        const std::vector<SofficeRun> pair(
            writes.begin() + static_cast<ptrdiff_t>(i),
            writes.begin() + static_cast<ptrdiff_t>(std::min(i + 2, writes.size())));
        if (auto why = testing::RunSoffice(pair, kDeadline); !why.empty()) return "writing:" + why;
    }
    std::vector<SofficeRun> readings;
    for (const Source& s : kSources) {
        const std::string stem = fs::path(s.name).stem();
        SofficeRun read{work / "profiles" / stem,
                        {"--convert-to", s.reading, "--outdir", (work / "readings").string()}};
        for (const char* kind : s.kinds) {
            const fs::path named = work / "documents" / (stem + "_" + kind + "." + kind);
            fs::rename(work / kind / (stem + "." + kind), named, ec);
            if (ec) return "LibreOffice wrote no " + stem + "." + kind;
            read.args.push_back(named.string());
        }
        readings.push_back(std::move(read));
    }
    if (auto why = testing::RunSoffice(readings, kDeadline); !why.empty()) return "reading:" + why;
    for (const char* folder : {"documents", "readings"}) {
        fs::remove_all(out / folder, ec);
        fs::rename(work / folder, out / folder, ec);
        if (ec) return ec.message();
    }
    fs::remove_all(work, ec);
    std::ofstream(out / "complete") << "made\n";
    return "";
}

// Runs of letters and digits (any script); punctuation, spaces of any width and
// the private-use characters of symbol fonts (list bullets) separate them.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < text.size();) {
        const size_t n = std::max<size_t>(Utf8SequenceLength(text, i), 1);
        const std::string_view ch = text.substr(i, n);
        const unsigned char c = static_cast<unsigned char>(ch[0]);
        bool letter = c >= 0x80 ? true : std::isalnum(c) != 0;
        if (c >= 0x80) {
            char32_t cp = 0;
            if (n == 3) cp = ((c & 0x0F) << 12) | ((ch[1] & 0x3F) << 6) | (ch[2] & 0x3F);
            if (n == 2) cp = ((c & 0x1F) << 6) | (ch[1] & 0x3F);
            letter =
                !(cp == 0xA0 || (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) ||
                  (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xFF00 && cp <= 0xFF0F) ||
                  (cp >= 0xFF1A && cp <= 0xFF20) || cp == 0xFEFF || cp == 0xFFFD);
        }
        if (letter) {
            word += ch;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
        i += n;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string ReadingOf(const fs::path& document) {
    const std::string stem = document.stem();
    std::string reading;
    for (const auto& entry : fs::directory_iterator(OutDir() / "readings")) {
        const std::string name = entry.path().filename();
        if (!name.starts_with(stem + ".") && !name.starts_with(stem + "-")) continue;
        if (entry.path().extension() == ".pdf")
            reading += RunCommand("pdftotext -enc UTF-8 '" + entry.path().string() + "' -");
        else
            reading += dlp::test::ReadFile(entry.path().string());
    }
    return reading;
}

TEST(ReadersView, EveryWordLibreOfficeShowsIsInOurText) {
    if (const std::string why = Make(); !why.empty()) {
        if (InCi()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    size_t documents = 0;
    for (const auto& entry : fs::directory_iterator(OutDir() / "documents")) {
        const fs::path& document = entry.path();
        const std::string stem = document.stem();
        const std::string ours = ExtractTextFromFile(document.string(), 0).text;
        const std::vector<std::string> words = Words(ReadingOf(document));
        EXPECT_GE(words.size(), 12u) << stem << ": LibreOffice's reading is missing";
        const auto known = kNotInTheFile.find(stem);
        std::vector<std::string> missing;
        for (const std::string& w : words)
            if (ours.find(w) == std::string::npos &&
                (known == kNotInTheFile.end() || !known->second.contains(w)))
                missing.push_back(w);
        EXPECT_TRUE(missing.empty())
            << stem << " lacks " << ::testing::PrintToString(missing) << "\nours: " << ours;
        ++documents;
    }
    EXPECT_EQ(documents, 10u);
}

}  // namespace
}  // namespace dlp::doctotext
