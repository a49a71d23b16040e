#pragma once
// Bounds on what one top-level file can make the archive walkers read. Member
// headers can lie about sizes, so the bytes a member actually produces are
// counted against the extraction's bounds: a member stops at the per-member bound,
// and all members of one top-level file, every nesting level together, stop at the
// total. What lies beyond is skipped with a diagnostic and noted as not read; the
// walk reads further members while the total allows. Memory of one extraction is
// bounded by these figures (see README, "Limits").
#include <cstdint>
#include <optional>
#include <string>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "doctotext/compressextractor/MemberBytes.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::compress {

using doctotext::kMaxArchiveOutput;
using doctotext::kMaxHeldWhole;
using doctotext::kMaxMemberOutput;

inline constexpr std::string_view kMemberLimitMessage =
    "压缩包子文件解压数据达到上限，其余部分不再读取:";
inline constexpr std::string_view kArchiveLimitMessage =
    "压缩文件解压数据总量达到上限，其余内容不再读取:";

// True when the top-level file's budget is spent: walkers stop asking for members.
inline bool BudgetExhausted(const ExtractContext& ctx) {
    return ctx.run->Remaining() <= 0;
}

// A member's bytes, counted against both limits. At a limit it prints its
// diagnostic once and reports the end of the data.
class MemberLimiter final : public ByteSource {
  public:
    // perMember false: only the top-level file's total applies (a stream that is
    // walked, not held). A limit reached is noted at ctx's place.
    MemberLimiter(ByteSource& inner, const ExtractContext& ctx, bool perMember = true);
    Result<size_t> Read(char* dst, size_t n) override;
    bool Truncated() const { return truncated_; }

  private:
    ByteSource& inner_;
    const ExtractContext& ctx_;
    bool perMember_;
    int64_t produced_ = 0;
    bool truncated_ = false;
};

// The rest of a source that is already limited, appended to what out holds while
// out holds at most max bytes: true when the source ended within them, false when
// it goes on past them.
Result<bool> AppendUpTo(ByteSource& limited, MemberBytes& out, size_t max);

// A member held whole: the rest of the source appended to out while out holds at
// most kMaxHeldWhole bytes. A member that goes on past them is cut there, with the
// member limit's diagnostic (the figure kMaxHeldWhole), and noted as not read
// (Unread::SizeLimit at ctx's place); the rest is left unread. True when it was cut.
// A size hint only reserves memory.
Result<bool> AppendHeldWhole(ByteSource& limited, MemberBytes& out, const ExtractContext& ctx,
                             int64_t sizeHint = 0);
// The note and diagnostic of a member cut at kMaxHeldWhole.
void NoteHeldWholeCut(const ExtractContext& ctx);

}  // namespace dlp::doctotext::compress
