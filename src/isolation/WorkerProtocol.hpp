#pragma once
// What the daemon and an extraction worker say to each other over their socket pair,
// one frame per message. The daemon sends a file to check (its open descriptor travels
// beside the frame) and may cancel it; the worker says it is ready once it is confined,
// then answers each file with its verdict. Text never travels back, only the verdict and
// the first bytes of the text (for the daemon's log).
//
// The daemon runs as root and a worker parses hostile files: every answer is decoded as
// hostile input itself, each field bounded, each enumeration checked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.hpp"
#include "doctotext/KeywordCheck.hpp"
#include "doctotext/keywords/KeywordMatcher.hpp"

namespace dlp::isolation {

enum class FrameKind : uint8_t { Ready = 1, Check = 2, Cancel = 3, Verdict = 4 };

// Bounds of what a frame may hold.
inline constexpr size_t kMaxRequestFrame = size_t{256} << 20;  // a keyword list of any sane size
inline constexpr size_t kMaxAnswerFrame = size_t{1} << 20;
inline constexpr size_t kMaxNameBytes = 64 << 10;
inline constexpr size_t kMaxWhereBytes = 4 << 10;
inline constexpr size_t kMaxDetailBytes = 4 << 10;
inline constexpr size_t kMaxTypeBytes = 256;
inline constexpr size_t kContentStartBytes = 61;  // the log keeps 60 and marks a longer text

// The worker is confined and waits for files: what its confinement holds, for the log.
struct ReadyFrame {
    std::string confinement;
};

// The keywords a check looks for, sent once to a worker that does not hold them yet.
struct KeywordList {
    doctotext::KeywordMatch match = doctotext::KeywordMatch::Exact;
    std::vector<std::string> keywords;
    // The daemon's compiled matcher of the list (KeywordMatcher::Compiled), which spares
    // the worker compiling it; empty: the worker compiles the list.
    std::string compiled;
};

// One file to check. The descriptor goes beside the frame.
struct CheckFrame {
    uint64_t id = 0;
    std::string name;  // the path as the caller gave it: for diagnostics only
    int64_t size = 0;
    std::optional<KeywordList> keywords;  // absent: the list of the worker's last check
    uint32_t deadlineMs = 0;              // the worker stops reading after this long
    doctotext::ExtractionBounds bounds;
    doctotext::OcrBudget ocr;
};

struct CancelFrame {
    uint64_t id = 0;
};

// A file's verdict. keywordIndex names the keyword in the list the check ran with.
struct VerdictFrame {
    uint64_t id = 0;
    doctotext::KeywordVerdict::Kind kind = doctotext::KeywordVerdict::Kind::Clean;
    uint32_t keywordIndex = 0;
    std::string where;
    std::vector<doctotext::UnreadPart> unread;
    uint64_t unreadOmitted = 0;
    std::string mimeType;
    std::string elapsed;
    std::string contentStart;  // the text's first bytes, at most kContentStartBytes
};

std::string Encode(const ReadyFrame& f);
std::string Encode(const CheckFrame& f);
std::string Encode(const CancelFrame& f);
std::string Encode(const VerdictFrame& f);

// The kind of a frame, or an error for an empty frame or an unknown kind.
Result<FrameKind> KindOf(std::string_view frame);

Result<ReadyFrame> DecodeReady(std::string_view frame);
Result<CheckFrame> DecodeCheck(std::string_view frame);
Result<CancelFrame> DecodeCancel(std::string_view frame);
Result<VerdictFrame> DecodeVerdict(std::string_view frame);

}  // namespace dlp::isolation
