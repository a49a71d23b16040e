#include "doctotext/docextractor/DocXml.hpp"

#include <algorithm>

#include "common/PageFaults.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"
#include "doctotext/docextractor/xml/XmlTextScan.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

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
    auto error = xml::ParseXml(document, collector, xml::Encoding::Utf8Only, xml::kMaxXmlDepth);
    return {collector.Take(), std::move(error)};
}

TextResult DocXml::Extract(const Source& source, const ExtractContext&) const {
    Stopwatch clock;
    if (!source.isFile) return Finish(XmlText(source.buffer), clock);
    auto file = OpenFile::Open(source.name);
    if (!file) {
        DebugPrint("Error opening xml file:", file.error());
        return {};
    }
    FileSource bytes(std::move(*file));
    TextCollector collector(source.size);
    if (xml::ScanXmlText(bytes, collector.Text(), xml::kMaxXmlDepth))
        return Finish({collector.Take(), std::nullopt}, clock);
    collector.Text().clear();
    if (auto rewound = bytes.Rewind(); !rewound) return Finish({"", rewound.error()}, clock);
    // A read failure ends the token stream like a parse error would.
    auto error = xml::ParseXml(bytes, collector, xml::Encoding::Utf8Only, xml::kMaxXmlDepth);
    return Finish({collector.Take(), std::move(error)}, clock);
}

}  // namespace dlp::doctotext
