#include "doctotext/charset/Utf8Decoder.hpp"

#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/Utf8.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsUtf8Name(std::string_view cs) {
    return cs == "utf-8" || cs == "utf8" || cs == "us-ascii" || cs == "ascii";
}

// Whether s, shorter than its lead byte asks for, may still become a valid sequence.
bool IsIncompleteSequence(std::string_view s) {
    const size_t want = Utf8LeadLength(static_cast<unsigned char>(s[0]));
    if (want == 0 || s.size() >= want) return false;
    for (size_t k = 1; k < s.size(); ++k)
        if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
    return true;
}

}  // namespace

std::string CharsetOf(std::string_view mimeType) {
    const size_t at = Lower(mimeType).find("charset=");
    if (at == std::string_view::npos) return {};
    std::string_view cs = mimeType.substr(at + 8);
    cs = cs.substr(0, cs.find_first_of("; \t"));
    if (cs.size() >= 2 && (cs.front() == '"' || cs.front() == '\''))
        cs = cs.substr(1, cs.size() - 2);
    return Lower(cs);
}

Result<Utf8Decoder> Utf8Decoder::For(std::string_view charset) {
    const std::string cs = Lower(charset);
    if (IsUtf8Name(cs)) return Utf8Decoder(kNoIconv, 1);
    // As browsers read them: Latin-1 with Windows-1252's C1 range, and the GB 2312 and
    // GBK that Chinese Word and editors declare as the GB 18030 they really hold.
    std::string from = cs;
    if (cs == "iso-8859-1" || cs == "latin1") from = "windows-1252";
    if (cs == "gb2312" || cs == "gbk" || cs == "x-gbk") from = "gb18030";
    iconv_t cd = ::iconv_open("UTF-8", from.c_str());
    if (cd == kNoIconv) return Fail("unknown character set: " + std::string(charset));
    return Utf8Decoder(cd, cs.starts_with("utf-16") ? 2 : cs.starts_with("utf-32") ? 4 : 1);
}

Utf8Decoder::Utf8Decoder(Utf8Decoder&& o) noexcept
    : cd_(std::exchange(o.cd_, kNoIconv)),
      unit_(o.unit_),
      atStart_(o.atStart_),
      carry_(std::move(o.carry_)) {}

Utf8Decoder::~Utf8Decoder() {
    if (cd_ != kNoIconv) ::iconv_close(cd_);
}

void Utf8Decoder::Decode(std::string_view in, bool last, std::string& out) {
    std::string joined;
    if (!carry_.empty()) {
        joined = std::move(carry_) + std::string(in);
        carry_.clear();
        in = joined;
    }
    if (cd_ == kNoIconv) {
        DecodeUtf8(in, last, out);
        return;
    }
    const size_t from = out.size();
    DecodeIconv(in, last, out);
    // A byte-order mark in UTF-16 or UTF-32 names the order; it is not text.
    if (atStart_ && out.size() > from) {
        atStart_ = false;
        if (std::string_view(out).substr(from).starts_with(kBom)) out.erase(from, kBom.size());
    }
}

std::string Utf8Decoder::DecodeAll(std::string&& bytes) {
    if (cd_ == kNoIconv && carry_.empty() && simdjson::validate_utf8(bytes.data(), bytes.size()))
        return std::move(bytes);
    return DecodeAll(std::string_view(bytes));
}

std::string Utf8Decoder::DecodeAll(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    Decode(bytes, true, out);
    return out;
}

void Utf8Decoder::DecodeUtf8(std::string_view s, bool last, std::string& out) {
    // Valid text, the common case, is checked many bytes at a time and taken whole.
    if (simdjson::validate_utf8(s.data(), s.size())) {
        out.append(s);
        return;
    }
    size_t run = 0;  // start of the valid bytes not yet appended
    size_t i = 0;
    while (i < s.size()) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= s.size()) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= s.size()) break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        if (const size_t n = Utf8SequenceLength(s, i)) {
            i += n;
            continue;
        }
        out.append(s.substr(run, i - run));
        if (!last && IsIncompleteSequence(s.substr(i))) {
            carry_.assign(s.substr(i));
            return;
        }
        out.append(kReplacement);
        run = ++i;
    }
    out.append(s.substr(run));
}

void Utf8Decoder::DecodeIconv(std::string_view s, bool last, std::string& out) {
    // Through a fixed buffer: an invalid sequence costs the same whatever is left.
    char buffer[16384];
    char* in = const_cast<char*>(s.data());
    size_t left = s.size();
    while (left > 0) {
        char* o = buffer;
        size_t room = sizeof buffer;
        const size_t r = ::iconv(cd_, &in, &left, &o, &room);
        const int error = errno;
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r != static_cast<size_t>(-1) || error == E2BIG) continue;
        if (error == EINVAL && !last) {  // a sequence the next piece completes
            carry_.assign(in, left);
            return;
        }
        // An invalid sequence, or one cut by the end of the text.
        out.append(kReplacement);
        const size_t skip = error == EINVAL ? left : std::min(unit_, left);
        in += skip;
        left -= skip;
    }
    if (last) {
        // Back to the initial shift state (stateful sets such as ISO-2022).
        char* o = buffer;
        size_t room = sizeof buffer;
        ::iconv(cd_, nullptr, nullptr, &o, &room);
        out.append(buffer, static_cast<size_t>(o - buffer));
    }
}

Result<size_t> DecodingSource::Read(char* dst, size_t n) {
    constexpr size_t kPiece = 1 << 16;
    while (outAt_ == out_.size() && !ended_) {
        out_.clear();
        outAt_ = 0;
        in_.resize(kPiece);
        auto got = raw_.Read(in_.data(), in_.size());
        if (!got) return Fail(std::move(got.error()));
        ended_ = *got == 0;
        decoder_.Decode(std::string_view(in_.data(), *got), ended_, out_);
    }
    const size_t take = std::min(n, out_.size() - outAt_);
    std::memcpy(dst, out_.data() + outAt_, take);
    outAt_ += take;
    return take;
}

}  // namespace dlp::doctotext
