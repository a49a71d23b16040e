// The JSON reader: its text must not depend on how the bytes are cut into pieces, and
// it must accept what simdjson's strict parser accepts, with the same strings, and
// refuse what that parser refuses (numbers aside: the parser refuses those out of a
// double's range, which the grammar allows).
#include "doctotext/docextractor/DocJson.hpp"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "doctotext/docextractor/JsonStringScanner.hpp"

namespace {

using dlp::doctotext::JsonStringScanner;
using dlp::doctotext::kMaxJsonDepth;

std::optional<std::string> InPieces(std::string_view bytes, size_t piece) {
    JsonStringScanner scanner(kMaxJsonDepth);
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += piece)
        if (!scanner.Feed(bytes.substr(at, piece), text)) return std::nullopt;
    if (!scanner.Finish()) return std::nullopt;
    return text;
}

// The strings among member values and array elements, in document order.
void Strings(simdjson::dom::element value, std::string& out) {
    switch (value.type()) {
        case simdjson::dom::element_type::OBJECT:
            for (auto field : simdjson::dom::object(value)) Strings(field.value, out);
            break;
        case simdjson::dom::element_type::ARRAY:
            for (auto element : simdjson::dom::array(value)) Strings(element, out);
            break;
        case simdjson::dom::element_type::STRING:
            out.append(std::string_view(value));
            out.push_back(' ');
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = dlp::doctotext::JsonText(bytes);
    if (whole && whole->size() > bytes.size()) __builtin_trap();
    for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{64}}) {
        const auto cut = InPieces(bytes, piece);
        if (cut.has_value() != whole.has_value() || (cut && *cut != *whole)) __builtin_trap();
    }

    const simdjson::padded_string padded(bytes);
    simdjson::dom::parser parser;
    if (parser.allocate(padded.size(), kMaxJsonDepth + 1) != simdjson::SUCCESS) return 0;
    simdjson::dom::element root;
    const auto err = parser.parse(padded).get(root);
    if (err == simdjson::NUMBER_ERROR) return 0;
    if (err != simdjson::SUCCESS) {
        if (whole) __builtin_trap();
        return 0;
    }
    std::string expected;
    Strings(root, expected);  // depth bounded by the parser's
    if (!whole || *whole != expected) __builtin_trap();
    return 0;
}
