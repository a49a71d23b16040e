/*
 * Keeps the running state of one file's extraction: pieces leave through Send, Stopped folds the
 * sink's refusal, the cancellation flag and the deadline into one answer, and skipped parts gather
 * in a list guarded by mu_. A sink's refusal and a passed deadline are latched, so the extraction
 * stays stopped after either.
 */
#include "doctotext/extractor_interface/Extraction.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace dlp::doctotext {

std::string_view UnreadText(Unread reason) {
    switch (reason) {
        case Unread::SizeLimit:
            return "size limit";
        case Unread::TotalLimit:
            return "total limit";
        case Unread::DepthLimit:
            return "depth limit";
        case Unread::WorkBudget:
            return "work budget";
        case Unread::Encrypted:
            return "encrypted";
        case Unread::Refused:
            return "refused by its reader";
        case Unread::UnknownContent:
            return "unknown content";
        case Unread::NotRegularFile:
            return "not a regular file";
        case Unread::CannotRead:
            return "cannot be read";
        case Unread::TimedOut:
            return "timed out";
        case Unread::Crashed:
            return "crashed";
        case Unread::OutOfMemory:
            return "out of memory";
    }
    // Reached only by a value outside the enum, such as a reason cast from a number.
    return "unknown reason";
}

std::string UnreadPart::Describe() const {
    std::string out(UnreadText(reason));
    if (!where.empty()) out.append(" (").append(where).append(")");
    if (!detail.empty()) out.append(": ").append(detail);
    return out;
}

// remaining_ is initialised from options_, so options_ must stay declared before it in the class.
Extraction::Extraction(const ExtractorRegistry& registry, ExtractionOptions options,
                       const PieceSink* sink)
    : registry_(registry), options_(options), sink_(sink), remaining_(options_.bounds.total) {}

void Extraction::Send(std::string_view piece, std::string_view where) {
    if (piece.empty() || sinkStopped_ || !sink_) return;
    if (!(*sink_)(piece, where)) sinkStopped_ = true;
}

bool Extraction::Stopped() {
    if (sinkStopped_) return true;
    if (options_.cancelled && options_.cancelled->load(std::memory_order_relaxed)) return true;
    // The latch spares later calls the clock, and keeps the timeout from being noted again once
    // TakeUnread has emptied the list.
    if (timedOut_) return true;
    if (options_.deadline == std::chrono::steady_clock::time_point::max() ||
        std::chrono::steady_clock::now() < options_.deadline)
        return false;
    timedOut_ = true;
    NoteUnread(Unread::TimedOut, {});
    return true;
}

bool Extraction::NoteUnread(Unread reason, std::string_view where, std::string_view detail) {
    const std::lock_guard lock(mu_);
    // The detail is not compared: a second note with the same reason and place is dropped, and the
    // first one's detail stays.
    const bool known = std::any_of(unread_.begin(), unread_.end(), [&](const UnreadPart& p) {
        return p.reason == reason && p.where == where;
    });
    if (known) return false;
    if (unread_.size() >= kMaxUnreadParts)
        ++omitted_;
    else
        unread_.push_back({reason, std::string(where), std::string(detail)});
    return true;
}

bool Extraction::TakeOcrImage(std::string_view where) {
    {
        // The lock ends with this block because NoteUnread below takes mu_ itself, and locking a
        // std::mutex twice on one thread would deadlock.
        const std::lock_guard lock(mu_);
        // Time is added only after a recognition, by SpendOcrTime, so the last one admitted may
        // overrun: with a limit of 60 s, 59 s spent still admits an image.
        if (ocrImages_ < options_.ocr.images && ocrTime_ < options_.ocr.time) {
            ++ocrImages_;
            return true;
        }
    }
    NoteUnread(Unread::WorkBudget, where,
               "OCR budget of " + std::to_string(options_.ocr.images) + " images and " +
                   std::to_string(options_.ocr.time.count() / 1000) + " s spent");
    return false;
}

void Extraction::SpendOcrTime(std::chrono::steady_clock::duration spent) {
    const std::lock_guard lock(mu_);
    ocrTime_ += spent;
}

std::vector<UnreadPart> Extraction::TakeUnread() {
    const std::lock_guard lock(mu_);
    // Leaves the list empty for further notes, while omitted_ keeps its count.
    return std::exchange(unread_, {});
}

}  // namespace dlp::doctotext
