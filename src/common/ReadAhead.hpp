#pragma once
// A source read ahead on a thread of its own, so that producing the bytes (inflating
// a compressed stream) overlaps with using them. At most a few chunks are held; the
// inner source is only touched by that thread until this is destroyed, which stops
// and joins it.
#include <thread>

#include "common/ByteSource.hpp"
#include "common/ChunkQueue.hpp"

namespace dlp {

class ReadAhead final : public ByteSource {
  public:
    explicit ReadAhead(ByteSource& inner);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The inner source's bytes in order; its error where it failed, then again.
    Result<size_t> Read(char* dst, size_t n) override;

  private:
    void Produce(ByteSource& inner);

    ChunkQueue queue_;
    ChunkCursor cursor_{queue_};
    std::jthread thread_;  // last: started once the rest is ready
};

}  // namespace dlp
