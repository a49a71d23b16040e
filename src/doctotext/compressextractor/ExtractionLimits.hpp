#pragma once
// Bounds on what one top-level file can make the archive walkers read. Member
// headers can lie about sizes, so the bytes a member actually produces are
// counted: a member stops at kMaxMemberOutput bytes, and all members of one
// top-level file, every nesting level together, stop at kMaxArchiveOutput bytes.
// What lies beyond is skipped with a diagnostic; the walk goes on. Memory of one
// extraction is bounded by these figures (see README, "Limits").
#include <cstdint>
#include <optional>
#include <string>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "doctotext/compressextractor/MemberBytes.hpp"

namespace dlp::doctotext::compress {

inline constexpr int64_t kMaxMemberOutput = int64_t{1} << 30;   // 1 GiB
inline constexpr int64_t kMaxArchiveOutput = int64_t{2} << 30;  // 2 GiB

inline constexpr std::string_view kMemberLimitMessage =
    "压缩包子文件解压数据达到上限，其余部分不再读取:";
inline constexpr std::string_view kArchiveLimitMessage =
    "压缩文件解压数据总量达到上限，其余内容不再读取:";

// The budget of one top-level file. The outermost walker of a thread opens it;
// walkers of nested archives (called on the same thread) share it.
class ExtractionBudget {
  public:
    explicit ExtractionBudget(int64_t total = kMaxArchiveOutput,
                              int64_t perMember = kMaxMemberOutput);
    ~ExtractionBudget();
    ExtractionBudget(const ExtractionBudget&) = delete;
    ExtractionBudget& operator=(const ExtractionBudget&) = delete;

    struct State {
        int64_t remaining;
        int64_t total;
        int64_t perMember;
        bool reported = false;
    };

  private:
    State state_;
    State* outer_;  // the budget in force before this one (nullptr: none)
};

// Opens a budget for the calling walker unless one is already in force.
class BudgetScope {
  public:
    BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

  private:
    std::optional<ExtractionBudget> own_;
};

// True when the top-level file's budget is spent: walkers stop asking for members.
bool BudgetExhausted();

// A member's bytes, counted against both limits. At a limit it prints its
// diagnostic once and reports the end of the data.
class MemberLimiter final : public ByteSource {
  public:
    // perMember false: only the top-level file's total applies (a stream that is
    // walked, not held).
    explicit MemberLimiter(ByteSource& inner, bool perMember = true);
    Result<size_t> Read(char* dst, size_t n) override;
    bool Truncated() const { return truncated_; }

  private:
    ByteSource& inner_;
    bool perMember_;
    int64_t produced_ = 0;
    bool truncated_ = false;
};

// The whole member through a MemberLimiter (a size hint only reserves memory).
Result<MemberBytes> ReadMemberWhole(ByteSource& member, int64_t sizeHint = 0);
// The rest of a source that is already limited.
Result<MemberBytes> ReadToEnd(ByteSource& limited, int64_t sizeHint = 0);
// The same, appended to what out already holds (sizeHint: the whole expected size).
std::optional<Error> AppendToEnd(ByteSource& limited, MemberBytes& out, int64_t sizeHint = 0);
// The same while out holds at most max bytes: true when the source ended within
// them, false when it goes on past them.
Result<bool> AppendUpTo(ByteSource& limited, MemberBytes& out, size_t max);

}  // namespace dlp::doctotext::compress
