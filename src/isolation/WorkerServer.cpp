#include "isolation/WorkerServer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "doctotext/DocToText.hpp"
#include "doctotext/KeywordCheck.hpp"
#include "isolation/WorkerProtocol.hpp"

namespace dlp::isolation {
namespace {

using doctotext::KeywordMatcher;
using doctotext::KeywordVerdict;

struct Request {
    CheckFrame frame;
    UniqueFd fd;
};

// The check of one file at a time, on a thread of its own, while the frame reader
// stays free for a cancellation.
class Checker {
  public:
    explicit Checker(FrameChannel& channel) : channel_(channel), thread_([this] { Run(); }) {}
    ~Checker() {
        {
            std::lock_guard lk(mu_);
            stopping_ = true;
            cancelled_ = true;
        }
        ready_.notify_all();
        thread_.join();
    }

    // False when a check is still running (the daemon sends one file at a time).
    bool Start(Request r) {
        std::lock_guard lk(mu_);
        if (pending_ || running_) return false;
        cancelled_ = false;
        currentId_ = r.frame.id;
        pending_ = std::move(r);
        ready_.notify_all();
        return true;
    }

    void Cancel(uint64_t id) {
        std::lock_guard lk(mu_);
        if ((running_ || pending_) && currentId_ == id) cancelled_ = true;
    }

  private:
    void Run() {
        for (;;) {
            Request r;
            {
                std::unique_lock lk(mu_);
                ready_.wait(lk, [&] { return stopping_ || pending_; });
                if (stopping_) return;
                r = std::move(*pending_);
                pending_.reset();
                running_ = true;
            }
            const std::string answer = Encode(Check(r));
            {
                std::lock_guard lk(mu_);
                running_ = false;
            }
            if (!channel_.Send(answer)) return;  // the daemon is gone; the reader sees it too
        }
    }

    VerdictFrame Check(Request& r) {
        // The daemon's compiled matcher is used where it is one of this list.
        if (r.frame.keywords)
            matcher_ = std::make_unique<KeywordMatcher>(std::move(r.frame.keywords->keywords),
                                                        r.frame.keywords->match,
                                                        r.frame.keywords->compiled);
        if (!matcher_) matcher_ = std::make_unique<KeywordMatcher>(std::vector<std::string>{});
        doctotext::ExtractionOptions options;
        options.bounds = r.frame.bounds;
        options.ocr = r.frame.ocr;
        options.cancelled = &cancelled_;
        options.deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(r.frame.deadlineMs);
        std::string start;
        const auto keepStart = [&](std::string_view piece) {
            if (start.size() < kContentStartBytes)
                start.append(piece.substr(0, kContentStartBytes - start.size()));
        };
        KeywordVerdict v = doctotext::CheckDescriptorForKeywords(
            r.fd.get(), r.frame.name, r.frame.size, *matcher_, options, keepStart);

        VerdictFrame out;
        out.id = r.frame.id;
        out.kind = v.kind;
        if (v.kind == KeywordVerdict::Kind::Hit) {
            out.keywordIndex = IndexOf(v.keyword);
            out.where = v.where.substr(0, kMaxWhereBytes);
        }
        for (doctotext::UnreadPart& p : v.unread) {
            p.where.resize(std::min(p.where.size(), kMaxWhereBytes));
            p.detail.resize(std::min(p.detail.size(), kMaxDetailBytes));
            out.unread.push_back(std::move(p));
        }
        out.unreadOmitted = v.unreadOmitted;
        out.mimeType = v.mimeType.substr(0, kMaxTypeBytes);
        out.elapsed = v.elapsed.substr(0, kMaxTypeBytes);
        out.contentStart = std::move(start);
        return out;
    }

    uint32_t IndexOf(const std::string& keyword) const {
        for (size_t i = 0; i < matcher_->Size(); ++i)
            if (matcher_->Keyword(i) == keyword) return static_cast<uint32_t>(i);
        return 0;
    }

    FrameChannel& channel_;
    std::unique_ptr<KeywordMatcher> matcher_;
    std::mutex mu_;
    std::condition_variable ready_;
    std::optional<Request> pending_;
    bool running_ = false;
    bool stopping_ = false;
    uint64_t currentId_ = 0;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

}  // namespace

int ServeChecks(FrameChannel& channel, const std::string& confinement) {
    if (!channel.Send(Encode(ReadyFrame{confinement}))) return 1;
    Checker checker(channel);
    for (;;) {
        auto frame = channel.Receive(kMaxRequestFrame, Clock::time_point::max(), true);
        if (!frame) {
            // The daemon closed its end, or ended: so does the worker, at once, whatever
            // the file being checked (a parser may never come back to be joined).
            if (IsEndOfStream(frame.error())) {
                std::fflush(stdout);
                ::_exit(0);
            }
            std::fprintf(stderr, "dlp-extract-worker: %s\n", frame.error().message.c_str());
            return 1;
        }
        auto kind = KindOf(frame->bytes);
        if (kind && *kind == FrameKind::Check) {
            auto check = DecodeCheck(frame->bytes);
            if (!check || !frame->fd) {
                std::fprintf(
                    stderr, "dlp-extract-worker: %s\n",
                    check ? "a file without its descriptor" : check.error().message.c_str());
                return 1;
            }
            if (!checker.Start({std::move(*check), std::move(frame->fd)})) {
                std::fprintf(stderr, "dlp-extract-worker: a file while another is checked\n");
                return 1;
            }
        } else if (kind && *kind == FrameKind::Cancel) {
            if (auto cancel = DecodeCancel(frame->bytes)) checker.Cancel(cancel->id);
        } else {
            std::fprintf(stderr, "dlp-extract-worker: unexpected frame\n");
            return 1;
        }
    }
}

}  // namespace dlp::isolation
