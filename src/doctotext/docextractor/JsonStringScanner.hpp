#pragma once
// JSON read as a stream (RFC 8259): the document is checked as its bytes arrive, in
// pieces of any size, and the strings among member values and array elements are
// written out decoded, each followed by one space, as they are met. Member names,
// numbers and literals give nothing. It holds no tree: a document of any size costs
// the stack of its open containers (at most maxDepth) and the text written out.
//
// What it accepts is what a strict parser accepts: UTF-8 throughout, no byte order
// mark, the four whitespace characters, no control character unescaped in a
// string, an escaped surrogate only as a high and low pair, numbers by the grammar
// alone (any length and exponent), one value and nothing after it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlp::doctotext {

class JsonStringScanner {
  public:
    // A value inside more than maxDepth objects and arrays is refused (an empty one
    // at that depth is not: nothing is inside it).
    explicit JsonStringScanner(size_t maxDepth) : maxDepth_(maxDepth) {}

    // Reads the next bytes of the document, appending the strings' text to out.
    // False at the first fault, which error() then names; nothing is read after it.
    bool Feed(std::string_view bytes, std::string& out);
    // The document has ended: false when it is not one complete value.
    bool Finish();

    // The fault and the offset of the byte it was met at; "" while there is none.
    const std::string& error() const { return error_; }

  private:
    enum class State : uint8_t {
        Value,         // a value, or whitespace before it
        ValueOrClose,  // after '['
        KeyOrClose,    // after '{'
        Key,           // after ',' in an object
        Colon,         // after a member name
        CommaOrClose,  // after a value inside a container
        Done,          // after the document's value: whitespace only
        String,        // inside a string
        Escape,        // after '\' in a string
        Hex,           // the digits of \uXXXX
        LowBackslash,  // after a high surrogate: '\' of its low half
        LowU,          // 'u' of the low half
        LowHex,        // the low half's digits
        Literal,       // true, false, null
        NumberMinus,   // after '-'
        NumberZero,    // a leading 0
        NumberInt,     // integer digits
        NumberDot,     // after '.'
        NumberFrac,    // fraction digits
        NumberE,       // after 'e' or 'E'
        NumberESign,   // after the exponent's sign
        NumberExp,     // exponent digits
    };

    bool Scan(const char* p, const char* end, std::string& out);
    const char* ScanString(const char* p, const char* end, std::string& out);
    bool Fail(const char* what);
    void Open(char container);
    void AfterValue();
    bool Close(char container);
    bool EndsNumber() const;
    void AppendCodePoint(uint32_t cp, std::string& out) const;

    size_t maxDepth_;
    std::vector<char> open_;  // '{' or '[' per open container
    State state_ = State::Value;
    bool key_ = false;             // the string being read is a member name
    uint32_t hex_ = 0;             // the \u digits read so far
    uint32_t high_ = 0;            // a high surrogate waiting for its low half
    int hexDigits_ = 0;            // digits of hex_ read so far
    std::string_view literal_;     // the rest of the literal being read
    unsigned char carry_[4] = {};  // the start of a character the last piece cut
    size_t carried_ = 0;
    uint64_t offset_ = 0;  // bytes read before the current piece
    std::string error_;
};

}  // namespace dlp::doctotext
