// A large text file is searched in pieces of kLargeTextPiece, each scanned in parts on
// several cores: a keyword across the boundary of two pieces or of two parts is found, an
// invisible character inside it hides nothing, and the first keyword in list order is the
// answer wherever in the file the keywords stand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/UniqueFd.hpp"
#include "doctotext/KeywordCheck.hpp"
#include "doctotext/extractor_interface/DocumentFrame.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

constexpr size_t kPiece = kLargeTextPiece;

class LargeTextCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string text;
        text.reserve(kFileBytes);
        while (text.size() < kFileBytes) text += "alpha bravo key 机密 charlie-ke\n";
        text.resize(kFileBytes);
        path_ = dir_.File("big.txt", text);
        fd_ = UniqueFd(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(fd_);
    }

    // Writes `word` at `at`, and the filler back over it when the case ends.
    struct Patch {
        int fd;
        size_t at;
        std::string saved;
        ~Patch() { (void)::pwrite(fd, saved.data(), saved.size(), static_cast<off_t>(at)); }
    };
    Patch Write(size_t at, std::string_view word) {
        std::string saved(word.size(), '\0');
        const UniqueFd in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(::pread(in.get(), saved.data(), saved.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(saved.size()));
        EXPECT_EQ(::pwrite(fd_.get(), word.data(), word.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(word.size()));
        return Patch{fd_.get(), at, std::move(saved)};
    }

    std::string Check(const KeywordMatcher& m) const {
        const KeywordVerdict v = CheckFileForKeywords(path_, kFileBytes, m);
        return v.Describe();
    }

    static constexpr size_t kFileBytes = 2 * kPiece + kPiece / 2;
    test::ScratchDir dir_;
    std::string path_;
    UniqueFd fd_;
};

TEST_F(LargeTextCheck, KeywordsAcrossPiecesAndPartsAreFound) {
    const std::vector<std::string> keywords = {"alpha-key", "bravo-key", "charlie-key"};
    for (const KeywordMatch match : {KeywordMatch::Exact, KeywordMatch::Folded}) {
        const KeywordMatcher m(keywords, match);
        ASSERT_EQ(Check(m), "clean");
        // The boundaries of the pieces, and of two, three and four parts of a piece.
        std::vector<size_t> boundaries = {kPiece, 2 * kPiece};
        for (size_t parts : {2, 3, 4})
            for (size_t i = 1; i < parts; ++i) boundaries.push_back(kPiece + kPiece / parts * i);
        for (const size_t at : boundaries) {
            for (const size_t before : {1, 8}) {
                SCOPED_TRACE(testing::Message() << "at " << at << " less " << before);
                {
                    const Patch p = Write(at - before, "bravo-key");
                    EXPECT_EQ(Check(m), "keyword bravo-key");
                    // The first keyword of the list wins, though it comes later.
                    const Patch q = Write(kFileBytes - 20, "alpha-key");
                    EXPECT_EQ(Check(m), "keyword alpha-key");
                }
                {
                    // A zero-width space inside the keyword, across the boundary too.
                    const Patch p = Write(at - before, "charlie\xE2\x80\x8B-key");
                    EXPECT_EQ(Check(m), "keyword charlie-key");
                }
            }
        }
        EXPECT_EQ(Check(m), "clean") << "every case put the text back";
    }
}

}  // namespace
}  // namespace dlp::doctotext
