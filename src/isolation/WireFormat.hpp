#pragma once
// The byte layout of the messages between the daemon and its extraction workers:
// fixed-width little-endian integers and length-prefixed strings, nothing else. A
// reader never trusts what it reads: every length is checked against the bytes left
// and against the caller's bound, and one failed read fails every later one.
#include <cstdint>
#include <string>
#include <string_view>

namespace dlp::isolation {

class WireWriter {
  public:
    void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
    void Text(std::string_view s);  // u32 length, then the bytes

    const std::string& Bytes() const { return out_; }
    std::string Take() { return std::move(out_); }

  private:
    std::string out_;
};

class WireReader {
  public:
    explicit WireReader(std::string_view in) : in_(in) {}

    uint8_t U8();
    uint32_t U32();
    uint64_t U64();
    int64_t I64() { return static_cast<int64_t>(U64()); }
    // A string of at most maxBytes bytes; a longer one fails the reader.
    std::string Text(size_t maxBytes);

    // Every read so far found its bytes, and (with AtEnd) nothing is left over.
    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && in_.empty(); }

  private:
    bool Take(size_t n, std::string_view& out);

    std::string_view in_;
    bool ok_ = true;
};

}  // namespace dlp::isolation
