#pragma once
// SHA-256 of what an open file holds, taken as the file is read: once for a check, or
// while the same blocks are written elsewhere (a copy that proves what it wrote).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp {

// An incremental SHA-256.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    Status Update(const void* data, size_t n);
    // The digest as 64 lowercase hexadecimal digits.
    Result<std::string> Hex();

  private:
    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
};

// Receives each block once it is hashed, with the file offset just past it; an error
// stops the read and is what Sha256Of returns.
using HashedBlockSink = std::function<Status(std::span<const char> block, off_t end)>;

// SHA-256 of everything the open file holds from offset 0 (the file offset is neither
// used nor moved), as 64 lowercase hexadecimal digits. Each block is read once into the
// thread's buffer (see ThreadBuffer), hashed, then handed to onBlock when one is
// given, so the bytes it gets are the bytes hashed. Interrupted reads are repeated; a
// failed one reads "read NAME: reason".
Result<std::string> Sha256Of(int fd, std::string_view name, const HashedBlockSink& onBlock = {});

// Test seam: the bytes Sha256Of has hashed in this process so far, so that a test can
// tell how many times a file was hashed.
uint64_t HashedBytesForTests();

}  // namespace dlp
