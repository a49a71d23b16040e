#include "doc-parse/PptReader.hpp"

#include <gtest/gtest.h>

#include "doc-parse/ReadWholeFile.hpp"
#include "support/CompoundFileBuilder.hpp"

namespace dlp::docparse {
namespace {

using dlp::testing::AppendLe16;
using dlp::testing::AppendLe32;
using dlp::testing::CompoundFileBuilder;
using Rec = std::vector<uint8_t>;

Rec Record(uint16_t verInst, uint16_t type, const Rec& body) {
    Rec r;
    AppendLe16(r, verInst);
    AppendLe16(r, type);
    AppendLe32(r, static_cast<uint32_t>(body.size()));
    r.insert(r.end(), body.begin(), body.end());
    return r;
}
Rec Container(uint16_t type, std::initializer_list<Rec> children) {
    Rec body;
    for (const auto& c : children) body.insert(body.end(), c.begin(), c.end());
    return Record(0x000F, type, body);
}
Rec Chars(const std::string& s) { return Record(0, ppt::kTextCharsAtom, dlp::testing::Utf16(s)); }
Rec Bytes8(const std::string& s) { return Record(0, ppt::kTextBytesAtom, Rec(s.begin(), s.end())); }
Rec Join(std::initializer_list<Rec> parts) {
    Rec out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Rec TextBox(const Rec& atom) {
    return Container(ppt::kSpContainer, {Container(ppt::kClientTextbox, {atom})});
}
Rec Slide(std::initializer_list<Rec> boxes) {
    Rec group;
    for (const auto& b : boxes) group.insert(group.end(), b.begin(), b.end());
    return Container(ppt::kSlide,
                     {Container(ppt::kDrawing,
                                {Container(ppt::kDgContainer,
                                           {Record(0x000F, ppt::kSpgrContainer, group)})})});
}
std::vector<uint8_t> Ppt(const Rec& stream, size_t pad = 0) {
    CompoundFileBuilder b(0);
    b.Add("Current User", Rec(600, 1)).Add("PowerPoint Document", stream);
    if (pad) b.Add("Pad", Rec(pad, 0));
    return b.Build();
}

TEST(PptReader, CollectsTheTextAtomsOfSlideDrawings) {
    struct Case {
        const char* what;
        Rec stream;
        std::string want;
    };
    Rec deep = Chars("deep");
    for (int i = 0; i < 120; ++i) deep = Container(ppt::kSpgrContainer, {deep});
    Rec fifty = Chars("fifty");
    for (int i = 0; i < 45; ++i) fifty = Container(ppt::kSpgrContainer, {fifty});
    Case cases[] = {
        {"two boxes", Slide({TextBox(Chars("ab")), TextBox(Chars("cd"))}), "abcd"},
        {"8-bit atom kept byte for byte", Slide({TextBox(Bytes8("x\xE9y"))}), "x\xE9y"},
        {"slides in order",
         Join({Slide({TextBox(Chars("one"))}), Slide({TextBox(Chars("two"))})}), "onetwo"},
        {"document container text is not collected",
         Join({Container(0x03E8, {Chars("master")}), Slide({TextBox(Chars("body"))})}), "body"},
        {"persist directory and user edit atoms accepted at the top",
         Join({Record(0x0000, 0x1772, Rec(8, 1)), Record(0x0000, 0x0FF5, Rec(8, 1)),
               Slide({TextBox(Chars("after"))})}),
         "after"},
        {"0x0010 accepted at the top", Join({Record(0x0010, 0x0123, Rec(4, 0)),
                                              Slide({TextBox(Chars("t"))})}),
         "t"},
        {"first record not accepted", Join({Record(0x0001, 0x0FA0, Rec(4, 0x41)),
                                            Slide({TextBox(Chars("lost"))})}),
         ""},
        {"empty body ends its level",
         Join({Slide({TextBox(Chars("a")), Container(ppt::kSpContainer, {}),
                      TextBox(Chars("b"))}),
               Slide({TextBox(Chars("c"))})}),
         "ac"},
        {"body longer than the data", Join({Slide({TextBox(Chars("ok"))}),
                                            Rec{0x0F, 0, 0xEE, 0x03, 0xFF, 0xFF, 0xFF, 0x7F, 1}}),
         "ok"},
        {"NUL cuts a characters atom", Slide({TextBox(Record(0, ppt::kTextCharsAtom,
                                                             {'a', 0, 0, 0, 'b', 0}))}),
         "a"},
        {"text deeper than 100 levels is not reached", Slide({deep}), ""},
        {"text at depth 50 is reached", Slide({fifty}), "fifty"},
    };
    for (const auto& c : cases) {
        auto got = extractPptText(Ppt(c.stream));
        ASSERT_TRUE(got) << c.what << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.what;
    }
}

TEST(PptReader, Errors) {
    auto cut = Ppt(Slide({}));
    cut.resize(40);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string want;
    };
    auto noStream = CompoundFileBuilder(0).Add("Other", Rec(600, 1)).Build();
    auto noStreamPadded = CompoundFileBuilder(0).Add("Other", Rec(20000, 1)).Build();
    Case cases[] = {
        {"not ole", {'a', 'b'}, "非OLE格式文件"},
        {"header cut", cut, "目录定位失败: EOF"},
        {"out of data before the stream", noStream, "PPT流查找失败: EOF"},
        {"100 entries without the stream", noStreamPadded, "PPT流查找失败: 未找到PPT数据流"},
    };
    for (const auto& c : cases) {
        auto got = extractPptText(c.bytes);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error().message, c.want) << c.what;
    }
}

TEST(PptReader, LibreOfficePresentation) {
    auto bytes = ReadWholeFile(DLP_FIXTURES_DIR "/office/slides.ppt");
    ASSERT_TRUE(bytes);
    auto got = extractPptText(*bytes);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "Secret launch planBudget review meetingSecond slide keyword zebra");
}

}  // namespace
}  // namespace dlp::docparse
