#include "ole2/Utf16.hpp"

#include <algorithm>

#include "common/PlainUtf16.hpp"
#include "common/Utf8.hpp"
#include "ole2/LittleEndian.hpp"

namespace dlp::ole2 {
namespace {

// Appends units 0..n-1, as `unit(i)` gives them, into room for three bytes a
// unit (a surrogate pair takes four for its two); the string is cut to what was
// written. Little-endian bytes go through the bulk path first.
template <class Unit>
void appendUnits(std::string& out, size_t n, Unit unit, const uint8_t* le = nullptr) {
    const auto step = [&](size_t& i) -> uint32_t {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                ++i;
                return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        return u >= 0xD800 && u < 0xE000 ? 0xFFFD : u;
    };
    const size_t at = out.size();
    // The size is returned as written: the one passed in may be the grown capacity.
    out.resize_and_overwrite(at + 3 * n, [&](char* p, size_t) {
        char* w = p + at;
        for (size_t i = 0; i < n;) {
            if (le) i += WritePlainUtf16Le(le + 2 * i, n - i, w);
            // The rest of the group that stopped the bulk path; a pair may end past it.
            for (size_t end = std::min(n, i + kPlainUtf16Group); i < end; ++i)
                w = WriteUtf8(w, step(i));
        }
        return static_cast<size_t>(w - p);
    });
}

}  // namespace

std::string Utf16ToUtf8(std::span<const uint16_t> units) {
    std::string out;
    appendUnits(out, units.size(), [units](size_t i) { return units[i]; });
    return out;
}

void AppendUtf16Le(std::string& out, const uint8_t* bytes, size_t units) {
    appendUnits(
        out, units, [bytes](size_t i) { return Le16(bytes + 2 * i); }, bytes);
}

}  // namespace dlp::ole2
