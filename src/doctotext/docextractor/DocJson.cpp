#include "doctotext/docextractor/DocJson.hpp"

#include <simdjson.h>

#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/PageFaults.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"
#include "doctotext/fileidentify/JsonPrefix.hpp"

namespace dlp::doctotext {
namespace {

// The DOM parser's buffers (structural indexes, tape, strings) are sized for the
// document, several times its size, and written once by the parse. Under huge pages
// a 100 MiB document takes a few hundred faults instead of about 50,000. The document's
// buffers are allocated here rather than by the parse, so that they can be advised
// first; the sizes are those the parser allocates for the capacity. The advice is a
// hint and leaves anything it does not cover as it was.
simdjson::error_code AllocateParser(simdjson::dom::parser& parser, size_t capacity) {
    // The parser's depth counts the document level too.
    if (auto err = parser.allocate(capacity, kMaxJsonDepth + 1)) return err;
    if (capacity < kPrefaultMinBytes) return simdjson::SUCCESS;
    if (auto err = parser.doc.allocate(capacity)) return err;
    const size_t rounded = (capacity + 63) / 64 * 64;
    AdviseHugePages(parser.implementation->structural_indexes.get(),
                    (rounded + 9) * sizeof(uint32_t));
    AdviseHugePages(parser.doc.tape.get(), rounded * sizeof(uint64_t));
    AdviseHugePages(parser.doc.string_buf.get(), 5 * capacity / 3);
    return simdjson::SUCCESS;
}

void AppendString(std::string_view s, std::string& out) {
    out.append(s);
    out.push_back(' ');
}

// The DOM walk: member values in document order (any order is allowed), array
// elements in order. Open containers are held on an explicit stack, which the
// parser's depth limit keeps within kMaxJsonDepth.
void extractTextFromJSON(simdjson::dom::element root, std::string& out) {
    using Members = std::pair<simdjson::dom::object::iterator, simdjson::dom::object::iterator>;
    using Elements = std::pair<simdjson::dom::array::iterator, simdjson::dom::array::iterator>;
    std::vector<std::variant<Members, Elements>> open;
    auto visit = [&](simdjson::dom::element value) {
        switch (value.type()) {
            case simdjson::dom::element_type::OBJECT: {
                const simdjson::dom::object object(value);
                open.emplace_back(Members{object.begin(), object.end()});
                break;
            }
            case simdjson::dom::element_type::ARRAY: {
                const simdjson::dom::array array(value);
                open.emplace_back(Elements{array.begin(), array.end()});
                break;
            }
            case simdjson::dom::element_type::STRING:
                AppendString(std::string_view(value), out);
                break;
            default:
                break;
        }
    };
    auto next = [](auto& range) -> std::optional<simdjson::dom::element> {
        if (range.first == range.second) return std::nullopt;
        simdjson::dom::element value;
        if constexpr (std::is_same_v<std::decay_t<decltype(range)>, Members>)
            value = (*range.first).value;
        else
            value = *range.first;
        ++range.first;
        return value;
    };
    visit(root);
    while (!open.empty()) {
        const std::optional<simdjson::dom::element> value = std::visit(next, open.back());
        if (value)
            visit(*value);
        else
            open.pop_back();
    }
}

// One open container of the on-demand walk. A child is read before its parent
// moves on, as the on-demand API requires.
struct OnDemandLevel {
    bool object = false;
    bool childSeen = false;  // the iterator is at a child already visited
    simdjson::ondemand::object_iterator field, fieldEnd;
    simdjson::ondemand::array_iterator element, elementEnd;
};

// Appends a string, or opens a level for an object or an array.
simdjson::error_code VisitOnDemand(simdjson::ondemand::value value,
                                   std::vector<OnDemandLevel>& open, std::string& out) {
    simdjson::ondemand::json_type type;
    if (auto err = value.type().get(type)) return err;
    switch (type) {
        case simdjson::ondemand::json_type::object: {
            simdjson::ondemand::object object;
            if (auto err = value.get_object().get(object)) return err;
            OnDemandLevel level;
            level.object = true;
            if (auto err = object.begin().get(level.field)) return err;
            if (auto err = object.end().get(level.fieldEnd)) return err;
            open.push_back(level);
            return simdjson::SUCCESS;
        }
        case simdjson::ondemand::json_type::array: {
            simdjson::ondemand::array array;
            if (auto err = value.get_array().get(array)) return err;
            OnDemandLevel level;
            if (auto err = array.begin().get(level.element)) return err;
            if (auto err = array.end().get(level.elementEnd)) return err;
            open.push_back(level);
            return simdjson::SUCCESS;
        }
        case simdjson::ondemand::json_type::string: {
            std::string_view s;
            if (auto err = value.get_string().get(s)) return err;
            AppendString(s, out);
            return simdjson::SUCCESS;
        }
        default:
            return simdjson::SUCCESS;
    }
}

// The same walk over the on-demand API, which never converts the numbers it skips.
// A value inside more than kMaxJsonDepth containers is refused, as the DOM parser
// refuses it.
simdjson::error_code extractTextOnDemand(simdjson::ondemand::value root, std::string& out) {
    std::vector<OnDemandLevel> open;
    if (auto err = VisitOnDemand(root, open, out)) return err;
    while (!open.empty()) {
        OnDemandLevel& level = open.back();
        if (level.childSeen) {
            if (level.object)
                ++level.field;
            else
                ++level.element;
        }
        level.childSeen = true;
        const bool more =
            level.object ? level.field != level.fieldEnd : level.element != level.elementEnd;
        if (!more) {
            open.pop_back();
            continue;
        }
        simdjson::ondemand::value value;
        if (level.object) {
            auto field = *level.field;
            if (auto err = field.value().get(value)) return err;
        } else if (auto err = (*level.element).get(value)) {
            return err;
        }
        if (open.size() > kMaxJsonDepth) return simdjson::DEPTH_ERROR;
        if (auto err = VisitOnDemand(value, open, out)) return err;
    }
    return simdjson::SUCCESS;
}

// Numbers outside the range of a double (1e400, 30-digit integers) are valid JSON
// that the DOM parser refuses. Such a document, once its grammar is checked, is
// read again without converting numbers, so its strings are not lost.
Result<std::string> ReadWithoutNumbers(simdjson::padded_string_view input) {
    if (!IsJsonWindow(std::string_view(input.data(), input.size()), false))
        return Fail("invalid JSON");
    simdjson::ondemand::parser parser;
    // Room past the walk's own limit, which refuses deeper values first (the parser
    // asserts its depth in checked builds).
    if (auto err = parser.allocate(input.size(), kMaxJsonDepth + 8))
        return Fail(simdjson::error_message(err));
    simdjson::ondemand::document doc;
    if (auto err = parser.iterate(input).get(doc)) return Fail(simdjson::error_message(err));
    // The text never outgrows the document (each string gives at most its quoted
    // length): reserving the document's size spares every regrowth, and pages never
    // written are never touched.
    std::string text;
    ReserveLarge(text, input.size());
    simdjson::ondemand::json_type type;
    if (auto err = doc.type().get(type)) return Fail(simdjson::error_message(err));
    if (type == simdjson::ondemand::json_type::string) {
        std::string_view s;
        if (auto err = doc.get_string().get(s)) return Fail(simdjson::error_message(err));
        AppendString(s, text);
        return text;
    }
    if (type != simdjson::ondemand::json_type::object &&
        type != simdjson::ondemand::json_type::array)
        return text;
    simdjson::ondemand::value root;
    if (auto err = doc.get_value().get(root)) return Fail(simdjson::error_message(err));
    if (auto err = extractTextOnDemand(root, text)) return Fail(simdjson::error_message(err));
    return text;
}

// The text of the document held in bytes, whose first `size` bytes are the document and
// the rest the parser's padding. The parsed tree holds copies of its strings, so the
// text is then written over the document's bytes: it is never longer, and no further
// memory is touched for it.
Result<std::string> TextOf(std::string bytes, size_t size) {
    const simdjson::padded_string_view input(bytes.data(), size, bytes.size());
    simdjson::dom::parser parser;
    if (auto err = AllocateParser(parser, size)) return Fail(simdjson::error_message(err));
    simdjson::dom::element root;
    if (auto err = parser.parse(input).get(root); err) {
        if (err == simdjson::NUMBER_ERROR) return ReadWithoutNumbers(input);
        return Fail(simdjson::error_message(err));
    }
    bytes.clear();
    extractTextFromJSON(root, bytes);
    return bytes;
}

TextResult Finish(Result<std::string> text, const Stopwatch& clock) {
    if (!text) {
        DebugPrint("Error decoding json file:", text.error());
        return {{}, {}, true};
    }
    return {std::move(*text), clock.Elapsed()};
}

}  // namespace

Result<std::string> JsonText(std::string_view bytes) {
    try {
        std::string padded;
        ReserveLarge(padded, bytes.size() + simdjson::SIMDJSON_PADDING);
        padded.assign(bytes);
        padded.resize(bytes.size() + simdjson::SIMDJSON_PADDING);
        return TextOf(std::move(padded), bytes.size());
    } catch (const std::exception& e) {  // allocation failure
        return Fail(e.what());
    }
}

TextResult DocJson::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    if (!source.isFile) return Finish(JsonText(source.buffer), clock);
    WholeFile file = ReadDocumentFile(source);
    if (file.openError || file.readError) {
        NoteWholeFileFailure(file, "Error reading json file:", ctx);
        return {};
    }
    if (file.truncated) ctx.NoteUnread(Unread::SizeLimit, kWholeFileCutDetail);
    // Parse in place: the parser only needs readable padding past the end, which the
    // read left room for.
    const size_t size = file.bytes.size();
    try {
        file.bytes.resize(size + simdjson::SIMDJSON_PADDING);
        return Finish(TextOf(std::move(file.bytes), size), clock);
    } catch (const std::exception& e) {
        return Finish(Fail(e.what()), clock);
    }
}

}  // namespace dlp::doctotext
