#include "doctotext/docextractor/DocJson.hpp"

#include <simdjson.h>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

// Member values in document order (any order is allowed), array elements in
// order, strings followed by one space. Depth is bounded by the parser's limit.
void extractTextFromJSON(simdjson::dom::element value, std::string& out) {
    switch (value.type()) {
        case simdjson::dom::element_type::OBJECT:
            for (auto field : simdjson::dom::object(value)) extractTextFromJSON(field.value, out);
            break;
        case simdjson::dom::element_type::ARRAY:
            for (auto element : simdjson::dom::array(value)) extractTextFromJSON(element, out);
            break;
        case simdjson::dom::element_type::STRING:
            out.append(std::string_view(value));
            out.push_back(' ');
            break;
        default: break;
    }
}

Result<std::string> ParsePadded(simdjson::padded_string_view input) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (auto err = parser.parse(input).get(root); err)
        return Fail(simdjson::error_message(err));
    std::string text;
    extractTextFromJSON(root, text);
    return text;
}

TextResult Finish(Result<std::string> text, const Stopwatch& clock) {
    if (!text) {
        DebugPrint("Error decoding json file:", text.error());
        return {};
    }
    return {std::move(*text), clock.Elapsed()};
}

}  // namespace

Result<std::string> JsonText(std::string_view bytes) {
    try {
        simdjson::padded_string padded(bytes);
        return ParsePadded(padded);
    } catch (const std::exception& e) {  // allocation failure
        return Fail(e.what());
    }
}

TextResult DocJson::GetTextFromBuffer(std::string_view, std::string_view buffer, int64_t,
                                      std::string_view, int) const {
    Announce(Label(), SourceKind::Buffer);
    Stopwatch clock;
    return Finish(JsonText(buffer), clock);
}

TextResult DocJson::GetTextFromFile(std::string_view path, int64_t, std::string_view,
                                    int) const {
    Announce(Label(), SourceKind::File);
    Stopwatch clock;
    WholeFile file = ReadWholeFile(path);
    if (file.openError || file.readError) {
        DebugPrint("Error reading json file:", file.openError ? *file.openError : *file.readError);
        return {};
    }
    // Parse in place: the parser only needs readable padding past the end.
    std::string& bytes = file.bytes;
    const size_t size = bytes.size();
    bytes.resize(size + simdjson::SIMDJSON_PADDING);
    try {
        return Finish(ParsePadded(simdjson::padded_string_view(bytes.data(), size, bytes.size())),
                      clock);
    } catch (const std::exception& e) {
        return Finish(Fail(e.what()), clock);
    }
}

}  // namespace dlp::doctotext
