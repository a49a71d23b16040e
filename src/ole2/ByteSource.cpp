/*
 * Turns a read that fell short into an error value.
 */
#include "ole2/ByteSource.hpp"

namespace dlp::ole2 {

Error ShortReadError(const ReadResult& r) {
    if (r.state == IoState::Failed) return r.error;
    return Error(r.count == 0 ? "EOF" : "unexpected EOF");
}

}  // namespace dlp::ole2
