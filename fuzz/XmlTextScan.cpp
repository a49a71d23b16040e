// The fast XML text scan against the strict parser: a document the scan reads whole
// is one the parser reads without error and to the same text, and the scan reads it
// in small pieces as it reads it whole.
#include "doctotext/docextractor/xml/XmlTextScan.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace {

using namespace dlp::doctotext::xml;

constexpr size_t kDepth = 6;  // low, for the fuzzer to reach the bound

struct Collect final : XmlHandler {
    std::string text;
    void OnText(std::string_view t) override { text.append(t); }
};

// Reads of 1, 2, 3, 5, 8 and 13 bytes in turn.
class Pieces final : public dlp::ByteSource {
  public:
    explicit Pieces(std::string_view bytes) : rest_(bytes) {}
    dlp::Result<size_t> Read(char* dst, size_t n) override {
        static constexpr size_t kSteps[] = {1, 2, 3, 5, 8, 13};
        const size_t k = std::min({n, rest_.size(), kSteps[turn_++ % std::size(kSteps)]});
        std::copy_n(rest_.data(), k, dst);
        rest_.remove_prefix(k);
        return k;
    }

  private:
    std::string_view rest_;
    size_t turn_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string whole;
    const bool read = ScanXmlText(bytes, whole, kDepth);
    std::string pieces;
    Pieces source(bytes);
    if (ScanXmlText(source, pieces, kDepth) != read || (read && pieces != whole)) __builtin_trap();
    if (!read) return 0;
    Collect strict;
    if (!ParseXml(bytes, strict, Encoding::Utf8Only, kDepth) || strict.text != whole)
        __builtin_trap();
    return 0;
}
