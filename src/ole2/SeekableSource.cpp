/*
 * Words short reads as errors and adapts the span read to the plain sequential one.
 */
#include "ole2/SeekableSource.hpp"

namespace dlp::ole2 {

Error ShortReadError(const ReadResult& r) {
    if (r.state == IoState::Failed) return r.error;
    return Error(r.count == 0 ? "EOF" : "unexpected EOF");
}

Result<size_t> SeekableSource::Read(char* dst, size_t n) {
    const ReadResult r = Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(dst), n));
    // Once bytes were stored, their count is returned in place of the error.
    if (r.state == IoState::Failed && r.count == 0) return Fail(r.error);
    return r.count;
}

}  // namespace dlp::ole2
