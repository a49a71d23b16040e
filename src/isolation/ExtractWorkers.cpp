#include "isolation/ExtractWorkers.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "common/PrivateFiles.hpp"
#include "common/UsableCores.hpp"
#include "isolation/WorkerProtocol.hpp"

namespace dlp::isolation {
namespace {

using doctotext::KeywordVerdict;
using doctotext::Unread;

constexpr const char* kWorkerProgram = "dlp-extract-worker";

CheckedFile NotChecked(Unread reason, std::string detail) {
    CheckedFile out;
    out.verdict.kind = KeywordVerdict::Kind::NotCheckedWhole;
    out.verdict.unread.push_back({reason, {}, std::move(detail)});
    return out;
}

std::string Seconds(std::chrono::milliseconds d) {
    const auto ms = d.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

std::string FindWorkerProgram() {
    return FindPrivateFile(kWorkerProgram);
}

namespace {

size_t WorkerCount(const WorkerSettings& s) {
    return s.workers > 0 ? s.workers : dlp::UsableCores();
}

}  // namespace

ExtractWorkers::ExtractWorkers(std::string program, WorkerSettings settings, WorkerLog log)
    : program_(std::move(program)),
      settings_(settings),
      log_(std::move(log)),
      slots_(WorkerCount(settings)),
      shares_(slots_.size()) {
    if (auto relay = OutputRelay::Start(settings_.outputToStderr ? STDERR_FILENO : STDOUT_FILENO,
                                        STDERR_FILENO))
        relay_ = std::move(*relay);
    else
        Note("the workers' output goes straight to ours: " + relay.error().message);
}

ExtractWorkers::~ExtractWorkers() = default;

void ExtractWorkers::Prestart() {
    // Only the slots free now: a busy one already has its worker.
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (!shares_.TryAcquire(i, 0)) continue;
        if (auto started = EnsureStarted(slots_[i]); !started) Note(started.error().message);
        shares_.Release(i);
    }
}

std::vector<pid_t> ExtractWorkers::Pids() const {
    std::lock_guard lk(mu_);
    std::vector<pid_t> out;
    for (const Slot& s : slots_)
        if (s.pid > 0) out.push_back(s.pid);
    return out;
}

uint64_t ExtractWorkers::Started() const {
    std::lock_guard lk(mu_);
    return started_;
}

Status ExtractWorkers::EnsureStarted(Slot& slot) {
    if (slot.process) return {};
    slot.sentMatcher.reset();
    slot.files = 0;
    if (program_.empty()) return Fail("the extraction worker program is missing");
    auto started = WorkerProcess::Start(
        program_, {program_, "--address-space", std::to_string(settings_.addressSpace)},
        relay_ ? relay_->Stdout() : -1, relay_ ? relay_->Stderr() : -1);
    if (!started)
        return Fail(Error::Wrap("the extraction worker could not start: ", started.error()));
    {
        std::lock_guard lk(mu_);
        ++started_;
    }
    auto frame = started->Channel().Receive(kMaxAnswerFrame, Clock::now() + kWorkerStartDeadline);
    auto ready = frame ? DecodeReady(frame->bytes) : std::unexpected(frame.error());
    if (!ready) {
        const WorkerEnd end = started->Reap(std::chrono::milliseconds(100));
        return Fail("the extraction worker could not start (" + end.Text() +
                    "): " + ready.error().message);
    }
    Note("extraction worker " + std::to_string(started->Pid()) + " ready: " + ready->confinement);
    slot.process = std::move(*started);
    SetPid(slot);
    return {};
}

void ExtractWorkers::SetPid(Slot& slot) {
    std::lock_guard lk(mu_);
    slot.pid = slot.process ? slot.process.Pid() : -1;
}

void ExtractWorkers::Replace(Slot& slot, std::string_view why) {
    pid_t pid;
    {
        std::lock_guard lk(mu_);
        pid = slot.pid;  // still the old one after a Reap
    }
    slot.process.Kill();
    SetPid(slot);
    Note("extraction worker " + std::to_string(pid) + " replaced: " + std::string(why));
    if (auto started = EnsureStarted(slot); !started) Note(started.error().message);
}

CheckedFile ExtractWorkers::Check(const FileToCheck& file) {
    const size_t i = shares_.Acquire(file.caller);
    CheckedFile out = RunOn(slots_[i], file);
    shares_.Release(i);
    return out;
}

CheckedFile ExtractWorkers::RunOn(Slot& slot, const FileToCheck& file) {
    if (file.cancel && file.cancel->Cancelled()) return {};
    if (slot.process && slot.files > 0 && slot.caller != file.caller)
        Replace(slot, "its next file is another caller's");
    // Between files a worker says nothing: bytes waiting now (or its end) are no answer
    // to this file, and the worker is not trusted with it.
    if (pollfd early{slot.process ? slot.process.Channel().Fd() : -1, POLLIN, 0};
        early.fd >= 0 && ::poll(&early, 1, 0) != 0)
        Replace(slot, "it spoke out of turn, or ended, between files");
    if (auto started = EnsureStarted(slot); !started)
        return NotChecked(Unread::Crashed, started.error().message);
    const auto matcher =
        file.matcher
            ? file.matcher
            : std::make_shared<const doctotext::KeywordMatcher>(std::vector<std::string>{});
    CheckFrame request;
    request.id = nextId_++;
    request.name = file.name;
    request.size = file.size;
    if (slot.sentMatcher != matcher)
        request.keywords = KeywordList{matcher->Match(), matcher->Keywords(), matcher->Compiled()};
    request.deadlineMs = static_cast<uint32_t>(settings_.deadline.count());
    request.bounds = file.bounds;
    request.ocr = file.ocr;

    FrameChannel& channel = slot.process.Channel();
    const auto deadline = Clock::now() + settings_.deadline + kDeadlineGrace;
    if (auto sent = channel.Send(Encode(request), file.fd, deadline); !sent) {
        const WorkerEnd end = slot.process.Reap(std::chrono::milliseconds(100));
        Replace(slot, "it ended before a file (" + end.Text() + ")");
        return NotChecked(end.OutOfMemory() ? Unread::OutOfMemory : Unread::Crashed, end.Text());
    }
    slot.sentMatcher = matcher;
    slot.caller = file.caller;

    // Waits for the answer; a cancellation is passed on once, and the worker still
    // answers (it stops reading at once).
    bool cancelSent = false;
    for (;;) {
        pollfd p[2] = {{channel.Fd(), POLLIN, 0}, {-1, POLLIN, 0}};
        if (file.cancel && !cancelSent) p[1].fd = file.cancel->Fd();
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        int r = 0;
        if (left > 0) {
            r = ::poll(p, 2, static_cast<int>(std::min<long long>(left, INT32_MAX)));
            if (r < 0 && errno == EINTR) continue;
        }
        if (r <= 0) {
            Replace(slot,
                    "it ran past the deadline of " + Seconds(settings_.deadline) + " on a file");
            return NotChecked(Unread::TimedOut, "the extraction ran past its deadline of " +
                                                    Seconds(settings_.deadline));
        }
        if (p[1].revents & POLLIN) {
            cancelSent = true;
            (void)channel.Send(Encode(CancelFrame{request.id}), -1, deadline);
            continue;
        }
        break;
    }
    auto frame = channel.Receive(kMaxAnswerFrame, deadline);
    if (!frame) {
        const WorkerEnd end = slot.process.Reap(std::chrono::milliseconds(1000));
        Replace(slot, "it died on a file (" + end.Text() + ")");
        if (end.OutOfMemory())
            return NotChecked(Unread::OutOfMemory, "the extraction ran out of memory");
        return NotChecked(Unread::Crashed, "the extraction worker died: " + end.Text());
    }
    auto answer = DecodeVerdict(frame->bytes);
    if (answer && answer->id != request.id) answer = Fail("an answer to another file");
    if (answer && answer->kind == KeywordVerdict::Kind::Hit &&
        answer->keywordIndex >= matcher->Size())
        answer = Fail("a keyword the list does not hold");
    if (!answer) {
        Replace(slot, "its answer was malformed: " + answer.error().message);
        return NotChecked(Unread::Crashed,
                          "the extraction worker answered " + answer.error().message);
    }

    CheckedFile out;
    out.verdict.kind = answer->kind;
    if (answer->kind == KeywordVerdict::Kind::Hit) {
        out.verdict.keyword = matcher->Keyword(answer->keywordIndex);
        out.verdict.where = std::move(answer->where);
    }
    out.verdict.unread = std::move(answer->unread);
    out.verdict.unreadOmitted = answer->unreadOmitted;
    out.verdict.mimeType = std::move(answer->mimeType);
    out.verdict.elapsed = std::move(answer->elapsed);
    out.contentStart = std::move(answer->contentStart);

    if (++slot.files >= settings_.filesPerWorker)
        Replace(slot, "it served " + std::to_string(slot.files) + " files");
    else if (const uint64_t rss = slot.process.ResidentBytes(); rss > settings_.memoryMark)
        Replace(slot, "its memory grew to " + std::to_string(rss >> 20) + " MiB");
    return out;
}

}  // namespace dlp::isolation
