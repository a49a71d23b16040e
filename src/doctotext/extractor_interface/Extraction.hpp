#pragma once
// One top-level file's extraction, shared by every nesting level below it: the
// registry that dispatches what it finds, the byte budget of its archive members,
// the sink its pieces of text go to, when it must stop (a cancellation flag, a
// deadline), and what of the file was not read, with why and where.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dlp::doctotext {

class ExtractorRegistry;

// Why part of a file was not read.
enum class Unread {
    SizeLimit,       // a member, or a file held whole, went on past its size bound
    TotalLimit,      // the members of the file together produced more than the total bound
    DepthLimit,      // archives nested deeper than the library reads
    WorkBudget,      // a reader's own bound on the work one document may cost
    Encrypted,       // encrypted content
    Refused,         // a reader refused the content as damaged or not of its kind
    UnknownContent,  // binary content no extractor reads
    NotRegularFile,  // a directory, device, FIFO or socket
    CannotRead,      // the file or a member could not be opened or read
    TimedOut,        // the extraction's deadline passed
    Crashed,         // the process reading it died
    OutOfMemory,     // the process reading it ran out of its memory
};

// The last reason, for readers of reasons that travel as numbers.
inline constexpr Unread kLastUnread = Unread::OutOfMemory;

// A short English phrase for the reason ("size limit", "encrypted", ...).
std::string_view UnreadText(Unread reason);

// One part of a file that was not read: why, where (the member's path inside the
// file's archives, parts joined by '/'; empty for the file itself), and the
// reader's own words when it gave any.
struct UnreadPart {
    Unread reason;
    std::string where;
    std::string detail;

    // "encrypted (a.zip/b.docx): detail", each part only when present.
    std::string Describe() const;
};

inline constexpr int64_t kMaxMemberOutput = int64_t{1} << 30;   // 1 GiB
inline constexpr int64_t kMaxArchiveOutput = int64_t{2} << 30;  // 2 GiB

// The most of one file or member held whole in memory (256 MiB), so that a reader
// and its parse fit the extraction worker's address space. In a keyword check,
// text-family content (plain text, HTML, XML, JSON) past it is searched as a
// stream instead (TextExtractor::SearchInPieces); anything else is read on its
// first kMaxHeldWhole bytes and the rest noted as not read (Unread::SizeLimit).
inline constexpr int64_t kMaxHeldWhole = int64_t{256} << 20;

// Bytes archive walks may make one top-level file produce (member headers can lie
// about sizes, so what members actually produce is counted).
struct ExtractionBounds {
    int64_t total = kMaxArchiveOutput;     // all members, every nesting level together
    int64_t perMember = kMaxMemberOutput;  // one member
};

// Receives a piece of text and where it comes from (as UnreadPart::where);
// answering false stops the extraction.
using PieceSink = std::function<bool(std::string_view piece, std::string_view where)>;

// Whether a keyword check recognises the text of images (off: images are not read),
// and how much recognition one top-level file may cost.
struct OcrBudget {
    bool enabled = false;
    int images = 20;  // images (and image-only pages) recognised, at most
    std::chrono::milliseconds time{60000};
};

struct ExtractionOptions {
    ExtractionBounds bounds;
    OcrBudget ocr;
    // Becomes true when the extraction's answer is no longer wanted.
    const std::atomic<bool>* cancelled = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

class Extraction {
  public:
    // sink: where the pieces of archive members go as they are extracted (a keyword
    // check); nullptr: their texts are joined into the results. The sink, the
    // registry and the cancellation flag outlive the extraction.
    explicit Extraction(const ExtractorRegistry& registry, ExtractionOptions options = {},
                        const PieceSink* sink = nullptr);
    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    const ExtractorRegistry& Registry() const { return registry_; }
    const ExtractionBounds& Bounds() const { return options_.bounds; }

    // The budget of all members together; Spend(n) counts n bytes against it.
    int64_t Remaining() const { return remaining_; }
    void Spend(int64_t n) { remaining_ -= n; }

    bool HasSink() const { return sink_ != nullptr; }
    // Hands a non-empty piece to the sink; nothing after it asked to stop.
    void Send(std::string_view piece, std::string_view where);

    // The sink asked to stop, the answer is no longer wanted, or the deadline
    // passed (noted once, as TimedOut): no further text is worth making.
    bool Stopped();
    bool SinkStopped() const { return sinkStopped_; }

    // Notes a part that was not read. The same reason at the same place is noted
    // once (true the first time); past kMaxUnreadParts parts, further ones are
    // only counted.
    bool NoteUnread(Unread reason, std::string_view where, std::string_view detail = {});

    // Whether the check recognises images.
    bool RecognisesImages() const { return options_.ocr.enabled; }
    // Takes one image out of the OCR budget: false, the image at where noted as not
    // read (work budget), once the file's images or time are spent.
    bool TakeOcrImage(std::string_view where);
    // Counts a recognition's time against the budget.
    void SpendOcrTime(std::chrono::steady_clock::duration spent);
    std::vector<UnreadPart> TakeUnread();
    size_t UnreadOmitted() const { return omitted_; }

    static constexpr size_t kMaxUnreadParts = 64;

  private:
    const ExtractorRegistry& registry_;
    ExtractionOptions options_;
    const PieceSink* sink_;
    int64_t remaining_;
    bool sinkStopped_ = false;
    bool timedOut_ = false;
    std::mutex mu_;  // the readers of one document may run on several threads
    std::vector<UnreadPart> unread_;
    size_t omitted_ = 0;
    int ocrImages_ = 0;                              // under mu_
    std::chrono::steady_clock::duration ocrTime_{};  // under mu_
};

}  // namespace dlp::doctotext
