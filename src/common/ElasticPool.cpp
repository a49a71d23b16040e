#include "common/ElasticPool.hpp"

#include <system_error>
#include <utility>

namespace dlp {

Result<std::unique_ptr<ElasticPool>> ElasticPool::Create(size_t cap,
                                                         std::chrono::milliseconds idleTimeout,
                                                         size_t backlog) {
    if (cap == 0) return Fail("invalid pool size: 0");
    return std::unique_ptr<ElasticPool>(new ElasticPool(cap, idleTimeout, backlog));
}

ElasticPool::~ElasticPool() {
    Release();
}

Status ElasticPool::Submit(std::function<void()> task) {
    std::unique_lock lk(mu_);
    const Caller caller(*this);
    JoinRetired(lk);
    // A slot is an idle worker no handed-off task has claimed yet, or room for a new one.
    const auto hasSlot = [this] { return idle_ > handoff_.size() || live_.size() < cap_; };
    ++waiting_;
    slots_.wait(lk, [&] { return closed_ || hasSlot(); });
    --waiting_;
    if (closed_) return Fail("pool closed");
    return Start(std::move(task));
}

Status ElasticPool::TrySubmit(std::function<void()> task) {
    std::unique_lock lk(mu_);
    const Caller caller(*this);
    JoinRetired(lk);
    if (closed_) return Fail("pool closed");
    if (idle_ > handoff_.size() || live_.size() < cap_) return Start(std::move(task));
    // Every worker busy: the backlog is what handoff_ holds beyond the idle workers
    // (none here), and each worker takes from it when it finishes.
    if (handoff_.size() >= idle_ + backlog_) return Fail(std::string(kPoolBusy));
    handoff_.push_back(std::move(task));
    return {};
}

Status ElasticPool::Start(std::function<void()> task) {
    if (idle_ > handoff_.size()) {
        handoff_.push_back(std::move(task));
        work_.notify_one();
        return {};
    }
    const auto self = live_.emplace(live_.end());
    try {
        // The worker touches its own list entry only under mu_, which is held here
        // until the thread object is in place.
        *self =
            std::thread([this, self, t = std::move(task)]() mutable { Work(self, std::move(t)); });
    } catch (const std::system_error& e) {
        live_.erase(self);
        slots_.notify_all();
        return Fail(Error(std::string("cannot start a worker: ") + e.what(), e.code().value()));
    }
    return {};
}

void ElasticPool::Work(std::list<std::thread>::iterator self, std::function<void()> task) {
    for (;;) {
        try {
            task();
        } catch (...) {
        }
        task = nullptr;  // what the task captured goes now, not when the next one comes
        std::unique_lock lk(mu_);
        ++idle_;
        slots_.notify_all();
        const auto deadline = std::chrono::steady_clock::now() + idleTimeout_;
        work_.wait_until(lk, deadline, [this] { return closed_ || !handoff_.empty(); });
        --idle_;
        if (handoff_.empty()) {
            // Idle too long, or released: retire. The thread object moves to the list of
            // those to join; the capacity seen by submitters is unchanged (one idle
            // worker fewer, room for one more).
            retired_.splice(retired_.end(), live_, self);
            slots_.notify_all();
            return;
        }
        task = std::move(handoff_.front());
        handoff_.pop_front();
    }
}

void ElasticPool::JoinRetired(std::unique_lock<std::mutex>& lk) {
    if (retired_.empty()) return;
    std::list<std::thread> done;
    done.swap(retired_);
    lk.unlock();
    for (auto& t : done) t.join();
    lk.lock();
}

void ElasticPool::Release(Queued queued) {
    std::unique_lock lk(mu_);
    closed_ = true;
    std::deque<std::function<void()>> dropped;
    if (queued == Queued::Abandon) dropped.swap(handoff_);
    work_.notify_all();
    slots_.notify_all();
    // Workers finish what they hold (handed-off tasks included), then retire.
    slots_.wait(lk, [this] { return live_.empty() && callers_ == 0; });
    JoinRetired(lk);
    lk.unlock();
    dropped.clear();  // what the dropped tasks hold goes outside the lock
}

size_t ElasticPool::Running() const {
    std::lock_guard lk(mu_);
    return live_.size();
}

size_t ElasticPool::Waiting() const {
    std::lock_guard lk(mu_);
    return waiting_;
}

bool ElasticPool::WaitRunningAtMost(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lk(mu_);
    return slots_.wait_for(lk, timeout, [&] { return live_.size() <= n; });
}

}  // namespace dlp
