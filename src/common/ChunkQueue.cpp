/*
 * Moves chunks round a loop between two threads: Acquire hands out an empty one, Push queues it
 * filled, Pop takes it and Release returns it for reuse. One mutex guards the lists and flags, and
 * one condition variable serves both sides, hence notify_all after a change. Finish lets queued
 * chunks drain, while Close stops both sides at once. ChunkCursor turns the chunks back into reads
 * of one tagged stream.
 */
#include "common/ChunkQueue.hpp"

#include <algorithm>
#include <cstring>

namespace dlp {

// Zero becomes 1 for both: without a chunk Acquire would wait until Close, and without room
// FillFrom would push empty chunks and never read.
ChunkQueue::ChunkQueue(size_t chunks, size_t chunkSize)
    : unmade_(chunks == 0 ? 1 : chunks), chunkSize_(chunkSize == 0 ? 1 : chunkSize) {}

std::unique_ptr<ChunkQueue::Chunk> ChunkQueue::Acquire() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return closed_ || !free_.empty() || unmade_ > 0; });
    if (closed_) return nullptr;
    std::unique_ptr<Chunk> chunk;
    if (!free_.empty()) {
        chunk = std::move(free_.back());
        free_.pop_back();
    } else {
        // Counted down under the lock, so that no more chunks are made than the constructor
        // allowed.
        --unmade_;
        lock.unlock();  // made outside the lock
        chunk = std::make_unique<Chunk>();
        chunk->data = std::make_unique_for_overwrite<char[]>(chunkSize_);
    }
    chunk->size = 0;
    chunk->tag = 0;
    chunk->last = false;
    chunk->error.reset();
    return chunk;
}

void ChunkQueue::Push(std::unique_ptr<Chunk> chunk) {
    {
        std::lock_guard lock(m_);
        if (closed_) return;
        filled_.push_back(std::move(chunk));
    }
    cv_.notify_all();
}

ChunkQueue::Fill ChunkQueue::FillFrom(ByteSource& source, int64_t tag) {
    auto chunk = Acquire();
    if (!chunk) return Fill::Closed;
    chunk->tag = tag;
    // Short reads are gathered until the chunk is full. A stream of exactly chunkSize_ bytes gives
    // More first, then an empty chunk marked last.
    while (chunk->size < chunkSize_) {
        auto got = source.Read(chunk->data.get() + chunk->size, chunkSize_ - chunk->size);
        if (!got) {
            chunk->error = std::move(got.error());
            chunk->last = true;
            break;
        }
        if (*got == 0) {
            chunk->last = true;
            break;
        }
        chunk->size += *got;
    }
    const Fill fill = chunk->last ? Fill::Last : Fill::More;
    Push(std::move(chunk));
    return fill;
}

void ChunkQueue::Finish() {
    {
        std::lock_guard lock(m_);
        finished_ = true;
    }
    cv_.notify_all();
}

std::unique_ptr<ChunkQueue::Chunk> ChunkQueue::Pop() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return closed_ || finished_ || !filled_.empty(); });
    // After Finish this is null only once the queue is empty; after Close, chunks still queued are
    // not handed out.
    if (closed_ || filled_.empty()) return nullptr;
    auto chunk = std::move(filled_.front());
    filled_.pop_front();
    return chunk;
}

void ChunkQueue::Release(std::unique_ptr<Chunk> chunk) {
    if (!chunk) return;
    {
        std::lock_guard lock(m_);
        free_.push_back(std::move(chunk));
    }
    cv_.notify_all();
}

void ChunkQueue::Close() {
    {
        std::lock_guard lock(m_);
        closed_ = true;
    }
    cv_.notify_all();
}

bool ChunkQueue::Closed() const {
    std::lock_guard lock(m_);
    return closed_;
}

std::optional<Result<size_t>> ChunkCursor::Read(char* dst, size_t n, int64_t tag) {
    for (;;) {
        if (!held_) {
            held_ = queue_.Pop();
            used_ = 0;
            if (!held_) return std::nullopt;
        }
        const ChunkQueue::Chunk& c = *held_;
        if (c.tag > tag) return std::nullopt;
        if (c.tag == tag) {
            if (used_ < c.size) {
                const size_t k = std::min(n, c.size - used_);
                std::memcpy(dst, c.data.get() + used_, k);
                used_ += k;
                return k;
            }
            // The last chunk stays held, so another Read with this tag gives the same end or error
            // again.
            if (c.last) {
                if (c.error) return Fail(*c.error);
                return size_t{0};
            }
        }
        // The chunk belongs to an earlier tag or is used up with more to follow; giving it back
        // lets a waiting producer go on.
        queue_.Release(std::move(held_));
    }
}

}  // namespace dlp
