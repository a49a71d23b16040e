#include "isolation/WorkerProtocol.hpp"

#include <climits>

#include "isolation/WireFormat.hpp"

namespace dlp::isolation {
namespace {

using doctotext::KeywordMatch;
using Kind = doctotext::KeywordVerdict::Kind;

WireWriter Start(FrameKind kind) {
    WireWriter w;
    w.U8(static_cast<uint8_t>(kind));
    return w;
}

// A reader past the kind byte, which the caller asked for.
Result<WireReader> Open(std::string_view frame, FrameKind kind) {
    auto k = KindOf(frame);
    if (!k) return Fail(k.error());
    if (*k != kind) return Fail("unexpected frame kind " + std::to_string(static_cast<int>(*k)));
    return WireReader(frame.substr(1));
}

template <class T>
Result<T> Finish(const WireReader& r, T value, std::string_view what) {
    if (!r.AtEnd()) return Fail("malformed " + std::string(what) + " frame");
    return value;
}

}  // namespace

std::string Encode(const ReadyFrame& f) {
    WireWriter w = Start(FrameKind::Ready);
    w.Text(f.confinement);
    return w.Take();
}

std::string Encode(const CheckFrame& f) {
    WireWriter w = Start(FrameKind::Check);
    w.U64(f.id);
    w.Text(f.name);
    w.I64(f.size);
    w.U8(f.keywords ? 1 : 0);
    if (f.keywords) {
        w.U8(f.keywords->match == KeywordMatch::Folded ? 1 : 0);
        w.U32(static_cast<uint32_t>(f.keywords->keywords.size()));
        for (const std::string& k : f.keywords->keywords) w.Text(k);
        w.Text(f.keywords->compiled);
    }
    w.U32(f.deadlineMs);
    w.I64(f.bounds.total);
    w.I64(f.bounds.perMember);
    w.U8(f.ocr.enabled ? 1 : 0);
    w.U32(static_cast<uint32_t>(f.ocr.images));
    w.U32(static_cast<uint32_t>(f.ocr.time.count()));
    return w.Take();
}

std::string Encode(const CancelFrame& f) {
    WireWriter w = Start(FrameKind::Cancel);
    w.U64(f.id);
    return w.Take();
}

std::string Encode(const VerdictFrame& f) {
    WireWriter w = Start(FrameKind::Verdict);
    w.U64(f.id);
    w.U8(static_cast<uint8_t>(f.kind));
    w.U32(f.keywordIndex);
    w.Text(f.where);
    w.U32(static_cast<uint32_t>(f.unread.size()));
    for (const doctotext::UnreadPart& p : f.unread) {
        w.U8(static_cast<uint8_t>(p.reason));
        w.Text(p.where);
        w.Text(p.detail);
    }
    w.U64(f.unreadOmitted);
    w.Text(f.mimeType);
    w.Text(f.elapsed);
    w.Text(f.contentStart);
    return w.Take();
}

Result<FrameKind> KindOf(std::string_view frame) {
    if (frame.empty()) return Fail("empty frame");
    const auto k = static_cast<uint8_t>(frame[0]);
    if (k < static_cast<uint8_t>(FrameKind::Ready) || k > static_cast<uint8_t>(FrameKind::Verdict))
        return Fail("unknown frame kind " + std::to_string(k));
    return static_cast<FrameKind>(k);
}

Result<ReadyFrame> DecodeReady(std::string_view frame) {
    auto r = Open(frame, FrameKind::Ready);
    if (!r) return Fail(r.error());
    ReadyFrame f;
    f.confinement = r->Text(kMaxDetailBytes);
    return Finish(*r, std::move(f), "ready");
}

Result<CheckFrame> DecodeCheck(std::string_view frame) {
    auto r = Open(frame, FrameKind::Check);
    if (!r) return Fail(r.error());
    CheckFrame f;
    f.id = r->U64();
    f.name = r->Text(kMaxNameBytes);
    f.size = r->I64();
    if (const uint8_t has = r->U8(); has == 1) {
        KeywordList list;
        const uint8_t match = r->U8();
        if (match > 1) return Fail("malformed check frame: match " + std::to_string(match));
        list.match = match == 1 ? KeywordMatch::Folded : KeywordMatch::Exact;
        const uint32_t n = r->U32();
        // Each keyword takes at least its 4-byte length: a count beyond what the frame
        // can hold is refused before anything is reserved for it.
        if (n > frame.size() / 4) return Fail("malformed check frame: keyword count");
        list.keywords.reserve(n);
        for (uint32_t i = 0; i < n && r->Ok(); ++i) list.keywords.push_back(r->Text(frame.size()));
        list.compiled = r->Text(frame.size());
        f.keywords = std::move(list);
    } else if (has != 0) {
        return Fail("malformed check frame");
    }
    f.deadlineMs = r->U32();
    f.bounds.total = r->I64();
    f.bounds.perMember = r->I64();
    const uint8_t ocr = r->U8();
    if (ocr > 1) return Fail("malformed check frame: ocr " + std::to_string(ocr));
    f.ocr.enabled = ocr == 1;
    const uint32_t images = r->U32();
    if (images > INT32_MAX) return Fail("malformed check frame: ocr images");
    f.ocr.images = static_cast<int>(images);
    f.ocr.time = std::chrono::milliseconds(r->U32());
    return Finish(*r, std::move(f), "check");
}

Result<CancelFrame> DecodeCancel(std::string_view frame) {
    auto r = Open(frame, FrameKind::Cancel);
    if (!r) return Fail(r.error());
    CancelFrame f;
    f.id = r->U64();
    return Finish(*r, f, "cancel");
}

Result<VerdictFrame> DecodeVerdict(std::string_view frame) {
    auto r = Open(frame, FrameKind::Verdict);
    if (!r) return Fail(r.error());
    VerdictFrame f;
    f.id = r->U64();
    const uint8_t kind = r->U8();
    if (kind > static_cast<uint8_t>(Kind::NotCheckedWhole))
        return Fail("malformed verdict frame: kind " + std::to_string(kind));
    f.kind = static_cast<Kind>(kind);
    f.keywordIndex = r->U32();
    f.where = r->Text(kMaxWhereBytes);
    const uint32_t parts = r->U32();
    if (parts > doctotext::Extraction::kMaxUnreadParts)
        return Fail("malformed verdict frame: " + std::to_string(parts) + " unread parts");
    for (uint32_t i = 0; i < parts && r->Ok(); ++i) {
        const uint8_t reason = r->U8();
        if (reason > static_cast<uint8_t>(doctotext::kLastUnread))
            return Fail("malformed verdict frame: reason " + std::to_string(reason));
        doctotext::UnreadPart p{static_cast<doctotext::Unread>(reason), {}, {}};
        p.where = r->Text(kMaxWhereBytes);
        p.detail = r->Text(kMaxDetailBytes);
        f.unread.push_back(std::move(p));
    }
    f.unreadOmitted = r->U64();
    f.mimeType = r->Text(kMaxTypeBytes);
    f.elapsed = r->Text(kMaxTypeBytes);
    f.contentStart = r->Text(kContentStartBytes);
    return Finish(*r, std::move(f), "verdict");
}

}  // namespace dlp::isolation
