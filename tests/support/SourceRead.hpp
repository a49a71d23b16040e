#pragma once
// A byte source read to its end, to its first read error or to a limit.
#include <algorithm>
#include <string>
#include <vector>

#include "common/ByteSource.hpp"

namespace dlp::testing {

struct SourceRead {
    std::string bytes;  // what came before the end, the error or the limit
    std::string error;  // the failed read's message; empty otherwise
};

// Reads of at most chunk bytes, up to limit bytes in all (no limit when 0).
inline SourceRead ReadSource(ByteSource& source, size_t chunk, size_t limit = 0) {
    SourceRead r;
    std::vector<char> buf(chunk);
    for (;;) {
        const size_t want = limit ? std::min(chunk, limit - r.bytes.size()) : chunk;
        if (want == 0) return r;
        auto got = source.Read(buf.data(), want);
        if (!got) {
            r.error = got.error().message;
            return r;
        }
        if (*got == 0) return r;
        r.bytes.append(buf.data(), *got);
    }
}

}  // namespace dlp::testing
