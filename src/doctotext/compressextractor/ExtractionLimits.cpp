#include "doctotext/compressextractor/ExtractionLimits.hpp"

#include <algorithm>
#include <cstdint>

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext::compress {
namespace {

constexpr size_t kWholeReadBlock = 1 << 20;
constexpr int64_t kMaxReserve = 64 << 20;  // a header's size is only a hint

}  // namespace

MemberLimiter::MemberLimiter(ByteSource& inner, const ExtractContext& ctx, bool perMember)
    : inner_(inner), ctx_(ctx), perMember_(perMember) {}

Result<size_t> MemberLimiter::Read(char* dst, size_t n) {
    if (truncated_) return size_t{0};
    Extraction& run = *ctx_.run;
    const ExtractionBounds& bounds = run.Bounds();
    if (run.Remaining() <= 0) {
        // Said once per top-level file: by the first member to meet the spent budget.
        if (run.NoteUnread(Unread::TotalLimit, {})) DebugPrint(kArchiveLimitMessage, bounds.total);
        truncated_ = true;
        return size_t{0};
    }
    const int64_t memberRoom = perMember_ ? bounds.perMember - produced_ : INT64_MAX;
    if (memberRoom <= 0) {
        // A member of exactly the limit ends here without a diagnostic.
        char probe;
        auto more = inner_.Read(&probe, 1);
        if (more && *more == 0) return size_t{0};
        DebugPrint(kMemberLimitMessage, bounds.perMember);
        ctx_.NoteUnread(Unread::SizeLimit);
        truncated_ = true;
        return size_t{0};
    }
    const int64_t room = std::min(run.Remaining(), memberRoom);
    n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), room));
    auto got = inner_.Read(dst, n);
    if (!got) return got;
    produced_ += static_cast<int64_t>(*got);
    run.Spend(static_cast<int64_t>(*got));
    return got;
}

Result<bool> AppendUpTo(ByteSource& limited, MemberBytes& out, size_t max) {
    while (out.Size() <= max) {
        // Asks for up to one byte past max, which is what reveals a longer source. With max 10 and
        // 4 bytes held, want is 7: if all 7 arrive, the size is 11 and the result is false; if 6
        // arrive, the next read asks for 1 and an end there gives true. On false, out keeps the
        // extra byte.
        const size_t want = std::min(kWholeReadBlock, max + 1 - out.Size());
        if (!out.Reserve(want)) return Fail("out of memory");
        auto got = limited.Read(out.End(), want);
        if (!got) return Fail(std::move(got.error()));
        if (*got == 0) return true;
        out.Grow(*got);
    }
    return false;
}

void NoteHeldWholeCut(const ExtractContext& ctx) {
    DebugPrint(kMemberLimitMessage, kMaxHeldWhole);
    ctx.NoteUnread(Unread::SizeLimit);
}

Result<bool> AppendHeldWhole(ByteSource& limited, MemberBytes& out, const ExtractContext& ctx,
                             int64_t sizeHint) {
    constexpr size_t kBound = static_cast<size_t>(kMaxHeldWhole);
    if (const auto want = static_cast<size_t>(std::min({sizeHint, kMaxReserve, kMaxHeldWhole}));
        sizeHint > 0 && want > out.Size())
        out.Reserve(want - out.Size());
    auto ended = AppendUpTo(limited, out, kBound);
    if (!ended) return Fail(std::move(ended.error()));
    if (*ended) return false;
    out.Cut(kBound);
    NoteHeldWholeCut(ctx);
    return true;
}

}  // namespace dlp::doctotext::compress
