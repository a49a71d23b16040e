/*
 * Allocates each thread's 256 KiB block with aligned_alloc, which wants a size that is a multiple
 * of the 4096 alignment, and releases it with free, the matching call.
 */
#include "common/ThreadBuffer.hpp"

#include <cstdlib>
#include <memory>
#include <new>

namespace dlp {
namespace {

struct FreeAligned {
    void operator()(char* p) const { std::free(p); }
};

}  // namespace

std::span<char> ThreadBuffer() {
    thread_local const std::unique_ptr<char, FreeAligned> buffer = [] {
        auto* p = static_cast<char*>(std::aligned_alloc(4096, kThreadBufferSize));
        if (!p) throw std::bad_alloc();
        return std::unique_ptr<char, FreeAligned>(p);
    }();
    return {buffer.get(), kThreadBufferSize};
}

}  // namespace dlp
