#pragma once
// Bytes handed from one producer thread to one consumer thread in chunks, through a
// bounded set of reused buffers: the producer waits while every buffer is filled and
// not yet taken, the consumer while none is. Buffers are made on first need, so a
// short stream costs one.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp {

class ChunkQueue {
  public:
    struct Chunk {
        std::unique_ptr<char[]> data;  // ChunkSize() bytes of room
        size_t size = 0;               // bytes filled
        int64_t tag = 0;               // the producer's label: which stream the bytes belong to
        bool last = false;             // the tagged stream ends with this chunk
        std::optional<Error> error;    // ... because reading it failed
    };

    ChunkQueue(size_t chunks, size_t chunkSize);
    size_t ChunkSize() const { return chunkSize_; }

    // Producer: an empty chunk to fill and Push, or null once the queue is closed.
    std::unique_ptr<Chunk> Acquire();
    void Push(std::unique_ptr<Chunk> chunk);
    // One chunk of the stream tagged tag filled from source and pushed: More, Last
    // when the stream ended or failed within it, Closed when the queue is.
    enum class Fill { More, Last, Closed };
    Fill FillFrom(ByteSource& source, int64_t tag);
    // The producer has nothing more: Pop returns null once the rest is taken.
    void Finish();

    // Consumer: the next filled chunk, or null after Finish or Close; give it back
    // with Release once its bytes are used.
    std::unique_ptr<Chunk> Pop();
    void Release(std::unique_ptr<Chunk> chunk);

    // Both sides stop: Acquire and Pop return null from now on.
    void Close();
    bool Closed() const;

  private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Chunk>> free_;
    std::deque<std::unique_ptr<Chunk>> filled_;
    size_t unmade_;
    const size_t chunkSize_;
    bool finished_ = false;
    bool closed_ = false;
};

// The consumer's place in a queue: the chunk being read and how much of it is used.
class ChunkCursor {
  public:
    explicit ChunkCursor(ChunkQueue& queue) : queue_(queue) {}
    ~ChunkCursor() { queue_.Release(std::move(held_)); }
    ChunkCursor(const ChunkCursor&) = delete;
    ChunkCursor& operator=(const ChunkCursor&) = delete;

    // Up to n bytes of the stream tagged tag, chunks of earlier tags being dropped:
    // 0 at its end, its error where it failed (then again). Nothing when the queue
    // has no such stream (the producer finished or went past it); a chunk of a
    // later tag stays for its own stream.
    std::optional<Result<size_t>> Read(char* dst, size_t n, int64_t tag);

  private:
    ChunkQueue& queue_;
    std::unique_ptr<ChunkQueue::Chunk> held_;
    size_t used_ = 0;
};

}  // namespace dlp
