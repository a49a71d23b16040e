// Escape decoding of XML and JSON bytes: whole and in pieces of one byte agree, and
// decoding never makes the bytes longer.
#include "doctotext/charset/EscapeDecoder.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Gives one byte per Read however many are asked for, so "&amp;" takes five reads and the decoder
// must carry an unfinished escape from one to the next.
class OneByte final : public dlp::ByteSource {
  public:
    explicit OneByte(std::string_view b) : b_(b) {}
    dlp::Result<size_t> Read(char* dst, size_t n) override {
        // Calling front() on an empty view is undefined, so the end is reported first, as zero
        // bytes.
        if (b_.empty() || n == 0) return size_t{0};
        *dst = b_.front();
        b_.remove_prefix(1);
        return size_t{1};
    }

  private:
    std::string_view b_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dlp::doctotext;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (EscapeSyntax syntax : {EscapeSyntax::Xml, EscapeSyntax::Json}) {
        const std::string whole = DecodeEscapes(bytes, syntax);
        if (whole.size() > bytes.size()) __builtin_trap();
        OneByte raw(bytes);
        EscapeDecodingSource source(raw, syntax);
        std::string pieces;
        char buf[7];
        for (;;) {
            auto got = source.Read(buf, sizeof buf);
            // A failed read stops the loop just as the end of input does; text lost to it then
            // shows as a mismatch with `whole`.
            if (!got || *got == 0) break;
            pieces.append(buf, *got);
        }
        if (pieces != whole) __builtin_trap();
    }
    return 0;
}
