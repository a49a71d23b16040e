#include "doctotext/docextractor/DocJson.hpp"

#include <simdjson.h>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/fileidentify/JsonPrefix.hpp"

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

// The same walk over the on-demand API, which never converts the numbers it skips.
simdjson::error_code extractTextOnDemand(simdjson::ondemand::value value, std::string& out) {
    simdjson::ondemand::json_type type;
    if (auto err = value.type().get(type)) return err;
    switch (type) {
        case simdjson::ondemand::json_type::object: {
            simdjson::ondemand::object object;
            if (auto err = value.get_object().get(object)) return err;
            for (auto field : object) {
                simdjson::ondemand::value v;
                if (auto err = field.value().get(v)) return err;
                if (auto err = extractTextOnDemand(v, out)) return err;
            }
            return simdjson::SUCCESS;
        }
        case simdjson::ondemand::json_type::array: {
            simdjson::ondemand::array array;
            if (auto err = value.get_array().get(array)) return err;
            for (auto element : array) {
                simdjson::ondemand::value v;
                if (auto err = element.get(v)) return err;
                if (auto err = extractTextOnDemand(v, out)) return err;
            }
            return simdjson::SUCCESS;
        }
        case simdjson::ondemand::json_type::string: {
            std::string_view s;
            if (auto err = value.get_string().get(s)) return err;
            out.append(s);
            out.push_back(' ');
            return simdjson::SUCCESS;
        }
        default: return simdjson::SUCCESS;
    }
}

// Numbers outside the range of a double (1e400, 30-digit integers) are valid JSON
// that the DOM parser refuses. Such a document, once its grammar is checked, is
// read again without converting numbers, so its strings are not lost.
Result<std::string> ReadWithoutNumbers(simdjson::padded_string_view input) {
    if (!IsJsonWindow(std::string_view(input.data(), input.size()), false))
        return Fail("invalid JSON");
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    if (auto err = parser.iterate(input).get(doc)) return Fail(simdjson::error_message(err));
    std::string text;
    simdjson::ondemand::json_type type;
    if (auto err = doc.type().get(type)) return Fail(simdjson::error_message(err));
    if (type == simdjson::ondemand::json_type::string) {
        std::string_view s;
        if (auto err = doc.get_string().get(s)) return Fail(simdjson::error_message(err));
        return std::string(s) + " ";
    }
    if (type != simdjson::ondemand::json_type::object && type != simdjson::ondemand::json_type::array)
        return text;
    simdjson::ondemand::value root;
    if (auto err = doc.get_value().get(root)) return Fail(simdjson::error_message(err));
    if (auto err = extractTextOnDemand(root, text)) return Fail(simdjson::error_message(err));
    return text;
}

Result<std::string> ParsePadded(simdjson::padded_string_view input) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (auto err = parser.parse(input).get(root); err) {
        if (err == simdjson::NUMBER_ERROR)
            return ReadWithoutNumbers(input);
        return Fail(simdjson::error_message(err));
    }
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
