#include "doctotext/docextractor/DocXml.hpp"

#include <algorithm>

#include "common/PageFaults.hpp"
#include "doctotext/charset/Utf8Decoder.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/odf/OdfBodyText.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"
#include "doctotext/docextractor/xml/XmlTextScan.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"

namespace dlp::doctotext {
namespace {

constexpr std::string_view kEndOfInput = "EOF";

// Collects every piece of character data, white space included. The parser reads
// UTF-8 whatever the document declares, and stops at a declaration of any other
// encoding, at any entity declaration and at elements nested deeper than
// xml::kMaxXmlDepth.
class TextCollector final : public xml::XmlHandler {
  public:
    // The text never outgrows the document (references and line ends only shrink),
    // so reserving the document's size spares every regrowth; pages never written
    // are never touched.
    explicit TextCollector(int64_t documentSize) {
        ReserveLarge(text_, static_cast<size_t>(std::clamp<int64_t>(
                                documentSize, 0, static_cast<int64_t>(kMaxWholeFileRead))));
    }
    void OnText(std::string_view text) override { text_.append(text); }
    std::string& Text() { return text_; }
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
};

// The text read and the error that ended the parse, if one did.
XmlTextResult Parsed(std::string text, Status parsed) {
    XmlTextResult r{std::move(text), std::nullopt};
    if (!parsed) r.error = std::move(parsed.error());
    return r;
}

TextResult Finish(XmlTextResult r, const Stopwatch& clock) {
    if (r.error)
        DebugPrint("Error decoding xml file:", *r.error);
    else
        DebugPrint("End decoding xml file:", kEndOfInput);
    return {std::move(r.text), clock.Elapsed(), r.error.has_value()};
}

}  // namespace

XmlTextResult XmlText(std::string_view document) {
    TextCollector collector(static_cast<int64_t>(document.size()));
    // The fast scan reads most documents; the strict parser reads the rest from the
    // start, with its own text and error.
    if (xml::ScanXmlText(document, collector.Text(), xml::kMaxXmlDepth))
        return {collector.Take(), std::nullopt};
    collector.Text().clear();
    Status parsed = xml::ParseXml(document, collector, xml::Encoding::Utf8Only, xml::kMaxXmlDepth);
    return Parsed(collector.Take(), std::move(parsed));
}

namespace {

// A document in another encoding as UTF-8, its declaration saying so.
std::optional<std::string> DecodedDocument(std::string_view document, std::string_view charset) {
    auto decoder = Utf8Decoder::For(charset);
    if (!decoder) {
        DebugPrint("Error decoding xml file:", decoder.error());
        return std::nullopt;
    }
    std::string text = decoder->DecodeAll(document);
    const size_t declarationEnd = text.starts_with("<?xml") ? text.find("?>") : std::string::npos;
    const size_t at = text.substr(0, declarationEnd).find("encoding");
    if (declarationEnd != std::string::npos && at != std::string::npos) {
        const size_t open = text.find_first_of("\"'", at);
        const size_t close = open < declarationEnd ? text.find(text[open], open + 1) : open;
        if (open < declarationEnd && close < declarationEnd)
            text.replace(open + 1, close - open - 1, "UTF-8");
    }
    return text;
}

// Where a flat OpenDocument spreadsheet or presentation names itself.
constexpr size_t kFlatDocumentHead = 4096;

// The first bytes of the source, which is left at its start.
Result<std::string> Head(FileSource& bytes) {
    std::string head(kFlatDocumentHead, '\0');
    size_t got = 0;
    while (got < head.size()) {
        auto n = bytes.Read(head.data() + got, head.size() - got);
        if (!n) return Fail(n.error());
        if (*n == 0) break;
        got += *n;
    }
    head.resize(got);
    if (auto rewound = bytes.Rewind(); !rewound) return Fail(rewound.error());
    return head;
}

template <class Input>
TextResult FlatDocument(Input& document, const Stopwatch& clock) {
    std::string text;
    Status parsed = odf::OdfBodyText(document, text);
    return Finish(Parsed(std::move(text), std::move(parsed)), clock);
}

}  // namespace

TextResult DocXml::Extract(const Source& source, const ExtractContext& ctx) const {
    Stopwatch clock;
    // Another declared encoding (GB 2312, Latin-1, ...): the document is read as UTF-8.
    if (const std::string charset = CharsetOf(source.mimeType);
        !charset.empty() && charset != "utf-8") {
        auto held = HoldWhole(source, "Error opening xml file:", "Error reading xml file:", ctx);
        if (!held) return {};
        auto decoded = DecodedDocument(held->View(), charset);
        if (!decoded) return {};
        return Finish(XmlText(*decoded), clock);
    }
    if (!source.isFile) {
        // A flat spreadsheet or presentation is read as the document it is.
        if (odf::IsFlatSpreadsheetOrPresentation(source.buffer.substr(0, kFlatDocumentHead)))
            return FlatDocument(source.buffer, clock);
        return Finish(XmlText(source.buffer), clock);
    }
    auto file = OpenFile::Open(source);
    if (!file) {
        ctx.Fail(OpenFailureReason(file.error()), "Error opening xml file:", file.error());
        return {};
    }
    FileSource bytes(std::move(*file));
    auto head = Head(bytes);
    if (!head) return Finish({"", head.error()}, clock);
    if (odf::IsFlatSpreadsheetOrPresentation(*head)) return FlatDocument(bytes, clock);
    TextCollector collector(source.size);
    if (xml::ScanXmlText(bytes, collector.Text(), xml::kMaxXmlDepth))
        return Finish({collector.Take(), std::nullopt}, clock);
    collector.Text().clear();
    if (auto rewound = bytes.Rewind(); !rewound) return Finish({"", rewound.error()}, clock);
    // A read failure ends the token stream like a parse error would.
    Status parsed = xml::ParseXml(bytes, collector, xml::Encoding::Utf8Only, xml::kMaxXmlDepth);
    return Finish(Parsed(collector.Take(), std::move(parsed)), clock);
}

}  // namespace dlp::doctotext
