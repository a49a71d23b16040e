/*
 * Round-trips check, verdict, cancel and ready frames through Encode and the matching Decode, then
 * feeds the check and verdict decoders malformed bytes that they have to refuse. The bad frames
 * come from patching bytes of an encoded frame or from writing fields by hand with WireWriter.
 * Both ways depend on the wire layout, so a change to field order or width in the encoder also
 * means changing the offsets and write sequences here.
 */
#include "isolation/WorkerProtocol.hpp"

#include <gtest/gtest.h>

#include "isolation/WireFormat.hpp"

namespace dlp::isolation {
namespace {

using doctotext::KeywordVerdict;
using doctotext::Unread;

TEST(WorkerProtocol, FramesRoundTrip) {
    CheckFrame check;
    check.id = 42;
    check.name = "/home/u/报告.docx";
    check.size = 123456789;
    // The empty keyword in the middle has to survive as an entry of its own. The explicit length 4
    // keeps the NUL inside the compiled bytes; built from the literal alone, the string would end
    // after "db".
    check.keywords = KeywordList{
        doctotext::KeywordMatch::Folded, {"机密", "", "SECRET"}, std::string("db\0x", 4)};
    check.deadlineMs = 60000;
    // The two limits differ so that a decoder swapping them would fail the comparisons below.
    check.bounds = {7, 3};
    check.ocr = {true, 5, std::chrono::milliseconds(9000)};
    auto c = DecodeCheck(Encode(check));
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->id, 42u);
    EXPECT_EQ(c->name, check.name);
    EXPECT_EQ(c->size, check.size);
    ASSERT_TRUE(c->keywords);
    EXPECT_EQ(c->keywords->match, doctotext::KeywordMatch::Folded);
    EXPECT_EQ(c->keywords->keywords, check.keywords->keywords);
    EXPECT_EQ(c->keywords->compiled, check.keywords->compiled);
    EXPECT_EQ(c->deadlineMs, 60000u);
    EXPECT_EQ(c->bounds.total, 7);
    EXPECT_EQ(c->bounds.perMember, 3);
    EXPECT_TRUE(c->ocr.enabled);
    EXPECT_EQ(c->ocr.images, 5);
    EXPECT_EQ(c->ocr.time, std::chrono::milliseconds(9000));
    // Absent keywords have to come back absent, not as an empty list.
    check.keywords.reset();
    EXPECT_FALSE(DecodeCheck(Encode(check))->keywords);

    VerdictFrame v;
    v.id = 42;
    v.kind = KeywordVerdict::Kind::NotCheckedWhole;
    // Each part leaves a different text empty, so mixing up where and detail would show.
    v.unread = {{Unread::Encrypted, "a.zip/b.txt", ""}, {Unread::OutOfMemory, "", "x"}};
    v.unreadOmitted = 3;
    v.mimeType = "application/zip";
    v.elapsed = "1.5s";
    v.contentStart = "机密";
    auto back = DecodeVerdict(Encode(v));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->kind, v.kind);
    // Fatal on a wrong count, because the lines below index both parts.
    ASSERT_EQ(back->unread.size(), 2u);
    EXPECT_EQ(back->unread[0].reason, Unread::Encrypted);
    EXPECT_EQ(back->unread[0].where, "a.zip/b.txt");
    EXPECT_EQ(back->unread[1].reason, Unread::OutOfMemory);
    EXPECT_EQ(back->unread[1].detail, "x");
    EXPECT_EQ(back->unreadOmitted, 3u);
    EXPECT_EQ(back->mimeType, v.mimeType);
    EXPECT_EQ(back->elapsed, v.elapsed);
    EXPECT_EQ(back->contentStart, v.contentStart);

    EXPECT_EQ(DecodeCancel(Encode(CancelFrame{9}))->id, 9u);
    EXPECT_EQ(DecodeReady(Encode(ReadyFrame{"landlock 6"}))->confinement, "landlock 6");
}

// The daemon decodes what a worker, which parses hostile files, says: anything out of
// bounds is refused whole.
TEST(WorkerProtocol, HostileAnswersAreRefused) {
    VerdictFrame good;
    good.id = 1;
    good.kind = KeywordVerdict::Kind::Hit;
    good.where = "m.txt";
    const std::string base = Encode(good);
    ASSERT_TRUE(DecodeVerdict(base));

    // Works on a copy, so each case differs from the valid base in one byte.
    auto patched = [&](size_t at, uint8_t byte) {
        std::string f = base;
        f[at] = static_cast<char>(byte);
        return f;
    };
    // Writes the body of exactly one part whatever count is announced, so only parts = 1 gives a
    // consistent frame.
    auto withParts = [](uint32_t parts, uint8_t reason) {
        WireWriter w;
        w.U8(static_cast<uint8_t>(FrameKind::Verdict));
        w.U64(1);
        w.U8(2);
        w.U32(0);
        w.Text("");
        w.U32(parts);
        w.U8(reason);
        w.Text("");
        w.Text("");
        w.U64(0);
        w.Text("");
        w.Text("");
        w.Text("");
        return w.Take();
    };
    auto longText = [](size_t n) {
        WireWriter w;
        w.U8(static_cast<uint8_t>(FrameKind::Verdict));
        w.U64(1);
        w.U8(1);
        w.U32(0);
        w.Text(std::string(n, 'x'));
        return w.Take();
    };
    // Shows that the handwritten layout decodes with the highest valid reason, so the case using
    // kLastUnread + 1 fails because of the reason alone.
    ASSERT_TRUE(DecodeVerdict(withParts(1, static_cast<uint8_t>(doctotext::kLastUnread))));
    // Patch offsets follow from the layout: the frame kind takes byte 0 and the id bytes 1 to 8,
    // so the verdict kind is at 9. A four-byte field fills 10 to 13, and the length of the place
    // starts at 14.
    const struct {
        const char* what;
        std::string frame;
    } cases[] = {
        {"empty", ""},
        {"unknown kind", std::string(1, '\x09')},
        {"another frame kind", Encode(CancelFrame{1})},
        {"verdict kind out of range", patched(9, 3)},
        {"cut short", base.substr(0, base.size() - 1)},
        {"trailing bytes", base + "x"},
        {"reason out of range", withParts(1, static_cast<uint8_t>(doctotext::kLastUnread) + 1)},
        {"too many parts", withParts(65, 0)},
        {"a length past the frame", patched(14, 0xff)},
        {"a place past its bound", longText(kMaxWhereBytes + 1)},
    };
    for (const auto& c : cases) EXPECT_FALSE(DecodeVerdict(c.frame)) << c.what;

    // A keyword count the frame cannot hold is refused before anything is reserved.
    WireWriter w;
    w.U8(static_cast<uint8_t>(FrameKind::Check));
    w.U64(1);
    w.Text("f");
    w.I64(0);
    w.U8(1);
    w.U8(0);
    // Announces 4294967295 keywords, yet the frame ends right here.
    w.U32(0xffffffff);
    EXPECT_FALSE(DecodeCheck(w.Bytes()));

    // An OCR budget past what the worker counts in is refused, not cut (a cut one would
    // not encode back to the frame that came).
    CheckFrame check;
    check.ocr = {true, 1, std::chrono::milliseconds(1)};
    std::string frame = Encode(check);
    // Overwrites four bytes counted back from the frame's end, so a field appended to the check
    // frame would move the patch off the OCR time.
    for (size_t i = frame.size() - 8; i < frame.size() - 4; ++i) frame[i] = '\xff';
    EXPECT_FALSE(DecodeCheck(frame));
}

}  // namespace
}  // namespace dlp::isolation
