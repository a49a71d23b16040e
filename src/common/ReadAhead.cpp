/*
 * A thread of its own pulls the inner source into a queue of four 1 MiB chunks until a fill
 * reports something other than More, while Read takes them out through a cursor.
 */
#include "common/ReadAhead.hpp"

namespace dlp {
namespace {

constexpr size_t kChunkSize = size_t{1} << 20;
constexpr size_t kChunks = 4;

}  // namespace

ReadAhead::ReadAhead(ByteSource& inner)
    : queue_(kChunks, kChunkSize), thread_([this, &inner] { Produce(inner); }) {}

ReadAhead::~ReadAhead() {
    queue_.Close();
    // Assigning an empty jthread joins the old one now, before any member is destroyed.
    thread_ = {};  // joins
}

void ReadAhead::Produce(ByteSource& inner) {
    while (queue_.FillFrom(inner, 0) == ChunkQueue::Fill::More) {
    }
    queue_.Finish();
}

Result<size_t> ReadAhead::Read(char* dst, size_t n) {
    return cursor_.Read(dst, n, 0).value_or(size_t{0});
}

}  // namespace dlp
