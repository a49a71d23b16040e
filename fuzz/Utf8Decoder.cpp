// The text decoder on arbitrary bytes: the first byte picks the character set, the
// rest is decoded whole and in two pieces split where the second byte says; both must
// give the same UTF-8, and valid UTF-8 it must be.
#include "doctotext/charset/Utf8Decoder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/Utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using dlp::doctotext::Utf8Decoder;
    if (size < 2) return 0;
    static const char* const kSets[] = {"utf-8",       "utf-16le",  "utf-16be", "gb18030",
                                        "big5",        "shift_jis", "euc-kr",   "windows-1252",
                                        "iso-2022-jp", "utf-32le"};
    const char* set = kSets[data[0] % (sizeof kSets / sizeof *kSets)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    auto whole = Utf8Decoder::For(set);
    auto pieces = Utf8Decoder::For(set);
    if (!whole || !pieces) return 0;
    const std::string a = whole->DecodeAll(bytes);
    std::string b;
    const size_t cut = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);
    pieces->Decode(bytes.substr(0, cut), false, b);
    pieces->Decode(bytes.substr(cut), true, b);
    for (size_t i = 0; i < a.size();) {
        const size_t n =
            static_cast<unsigned char>(a[i]) < 0x80 ? 1 : dlp::Utf8SequenceLength(a, i);
        if (n == 0) std::abort();
        i += n;
    }
    if (a != b) std::abort();
    return 0;
}
