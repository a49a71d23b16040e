// Compound files laid out as Microsoft Office writes them: the streams first, the
// directory at the end, so the sniff window shows neither the stream names nor a
// first record. Made here by rewriting LibreOffice's files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/Bytes.hpp"
#include "doctotext/DocToText.hpp"
#include "doctotext/fileidentify/Identify.hpp"
#include "ole2/Ole.hpp"
#include "ole2/SeekableMemorySource.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/CompoundFileBuilder.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using test::ScratchDir;
using testing::MakeArchive;
using testing::Writer;

std::string ReadOffice(const char* name) {
    std::ifstream in(std::string(DLP_FIXTURES_DIR) + "/office/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The same streams behind 64 KiB of pictures, with the directory last.
std::string DirectoryLast(const std::string& original) {
    auto ole = ole2::Open(std::make_shared<ole2::SeekableMemorySource>(AsBytes(original)));
    EXPECT_TRUE(ole);
    auto files = (*ole)->ListDir();
    EXPECT_TRUE(files);
    dlp::testing::CompoundFileBuilder b;
    b.Add("Pictures", std::vector<uint8_t>(64 * 1024, 'x')).DirectoryLast();
    for (const ole2::File& f : *files) {
        if (f.Type != 2) continue;
        auto bytes = (*ole)->ReadStream(f, &files->front());
        EXPECT_TRUE(bytes) << f.Name();
        b.Add(f.Name(), std::move(*bytes));
    }
    const std::vector<uint8_t> out = b.Build();
    return std::string(out.begin(), out.end());
}

TEST(OleDirectory, KindFromADirectoryAtTheEnd) {
    struct Case {
        const char* fixture;
        const char* mime;
        const char* ext;
        const char* text;
    };
    const Case cases[] = {
        {"report.doc", "application/msword", ".doc", "the confidential quarterly budget"},
        {"cells.xls", "application/vnd.ms-excel", ".xls", "Alice"},
        {"slides.ppt", "application/vnd.ms-powerpoint", ".ppt", "Secret launch plan"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string moved = DirectoryLast(ReadOffice(c.fixture));
        // Nothing in the window names the kind.
        EXPECT_EQ(IdentifyFromBuffer(moved.substr(0, 3072)).mimeType, "application/x-ole-storage");

        const std::string path = dir.File(c.fixture, moved);
        const Identification file = IdentifyFromFile(path);
        EXPECT_EQ(file.mimeType, c.mime);
        EXPECT_EQ(file.extension, c.ext);
        EXPECT_EQ(IdentifyFromBuffer(moved).mimeType, c.mime);

        const TextResult top = ExtractTextFromFile(path, static_cast<int64_t>(moved.size()));
        EXPECT_NE(top.text.find(c.text), std::string::npos) << top.text;
        const std::string zip = dir.File(std::string(c.fixture) + ".zip",
                                         MakeArchive(Writer::Zip, {{c.fixture, moved}}));
        const TextResult member = ExtractTextFromFile(zip, 0);
        EXPECT_NE(member.text.find(c.text), std::string::npos) << member.text;
    }
}

TEST(OleDirectory, ClassIdOrNothingKnown) {
    // PowerPoint 97-2003's class id on the root entry names the kind by itself.
    const std::array<uint8_t, 16> powerPoint = {0x10, 0x8D, 0x81, 0x64, 0x9B, 0x4F, 0xCF, 0x11,
                                                0x86, 0xEA, 0x00, 0xAA, 0x00, 0xB9, 0x29, 0xE8};
    auto build = [](dlp::testing::CompoundFileBuilder& b) {
        const std::vector<uint8_t> out =
            b.Add("Pictures", std::vector<uint8_t>(8192, 'x')).DirectoryLast().Build();
        return std::string(out.begin(), out.end());
    };
    dlp::testing::CompoundFileBuilder withClass, plain;
    withClass.ClassId(powerPoint);
    EXPECT_EQ(IdentifyFromBuffer(build(withClass)).mimeType, "application/vnd.ms-powerpoint");
    std::string unknown = build(plain);
    EXPECT_EQ(IdentifyFromBuffer(unknown).mimeType, "application/x-ole-storage");
    // A directory sector outside the file: still the generic kind.
    unknown[0x30] = '\x7F';
    unknown[0x31] = '\x7F';
    EXPECT_EQ(IdentifyFromBuffer(unknown).mimeType, "application/x-ole-storage");
}

}  // namespace
}  // namespace dlp::doctotext
