#include "doctotext/docextractor/DocXml.hpp"

#include <expat.h>

#include <cctype>
#include <memory>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {
namespace {

constexpr size_t kXmlReadBlock = 64 * 1024;
constexpr std::string_view kEndOfInput = "EOF";

// Collects character data from an expat parser fed piece by piece. The parser
// reads UTF-8 whatever the document declares, and stops at a declaration of any
// other encoding and at any entity declaration (only the predefined entities and
// character references are read).
class XmlTextReader {
public:
    XmlTextReader() : parser_(XML_ParserCreate("UTF-8")) {
        if (!parser_) return;
        XML_SetUserData(parser_.get(), this);
        XML_SetCharacterDataHandler(parser_.get(), &XmlTextReader::OnText);
        XML_SetXmlDeclHandler(parser_.get(), &XmlTextReader::OnDeclaration);
        XML_SetEntityDeclHandler(parser_.get(), &XmlTextReader::OnEntityDeclaration);
    }

    // False once parsing has stopped (the error is then set).
    bool Feed(std::string_view bytes, bool last) {
        if (!parser_) {
            error_ = Error("XML parser could not be created");
            return false;
        }
        if (error_) return false;
        // Feed in pieces that fit the parser's int length.
        constexpr size_t kMaxPiece = 1 << 30;
        do {
            const size_t n = std::min(bytes.size(), kMaxPiece);
            const bool final = last && n == bytes.size();
            if (XML_Parse(parser_.get(), bytes.data(), static_cast<int>(n), final) !=
                XML_STATUS_OK) {
                if (!error_) {
                    error_ = Error(fmtError(XML_ErrorString(XML_GetErrorCode(parser_.get()))));
                }
                return false;
            }
            bytes.remove_prefix(n);
        } while (!bytes.empty());
        return true;
    }

    XmlTextResult Take() { return {std::move(text_), std::move(error_)}; }

private:
    struct ParserFree {
        void operator()(XML_Parser p) const { XML_ParserFree(p); }
    };

    std::string fmtError(std::string_view what) const {
        return "XML syntax error on line " +
               std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ": " + std::string(what);
    }

    void Stop(std::string message) {
        if (!error_) error_ = Error(fmtError(message));
        XML_StopParser(parser_.get(), XML_FALSE);
    }

    static void OnText(void* self, const XML_Char* s, int len) {
        static_cast<XmlTextReader*>(self)->text_.append(s, static_cast<size_t>(len));
    }

    static void OnDeclaration(void* self, const XML_Char*, const XML_Char* encoding, int) {
        if (encoding == nullptr) return;
        std::string lower(encoding);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "utf-8") return;
        static_cast<XmlTextReader*>(self)->Stop("encoding \"" + std::string(encoding) +
                                                "\" declared, only UTF-8 is read");
    }

    static void OnEntityDeclaration(void* self, const XML_Char* name, int, const XML_Char*, int,
                                    const XML_Char*, const XML_Char*, const XML_Char*,
                                    const XML_Char*) {
        static_cast<XmlTextReader*>(self)->Stop("entity \"" + std::string(name ? name : "") +
                                                "\" declared, only predefined entities are read");
    }

    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser_;
    std::string text_;
    std::optional<Error> error_;
};

TextResult Finish(XmlTextResult r, const Stopwatch& clock) {
    if (r.error) DebugPrint("Error decoding xml file:", *r.error);
    else DebugPrint("End decoding xml file:", kEndOfInput);
    return {std::move(r.text), clock.Elapsed()};
}

}  // namespace

XmlTextResult XmlText(std::string_view document) {
    XmlTextReader reader;
    reader.Feed(document, true);
    return reader.Take();
}

TextResult DocXml::GetTextFromBuffer(std::string_view, std::string_view buffer, int64_t,
                                     std::string_view, int) const {
    Announce(Label(), SourceKind::Buffer);
    Stopwatch clock;
    return Finish(XmlText(buffer), clock);
}

TextResult DocXml::GetTextFromFile(std::string_view path, int64_t, std::string_view,
                                   int) const {
    Announce(Label(), SourceKind::File);
    Stopwatch clock;
    auto file = OpenFile::Open(path);
    if (!file) {
        DebugPrint("Error opening xml file:", file.error());
        return {};
    }
    XmlTextReader reader;
    std::string block(kXmlReadBlock, '\0');
    for (;;) {
        auto n = file->Read(block.data(), block.size());
        if (!n) {
            // A read failure ends the token stream like a parse error would.
            XmlTextResult r = reader.Take();
            if (!r.error) r.error = n.error();
            return Finish(std::move(r), clock);
        }
        if (!reader.Feed(std::string_view(block.data(), *n), *n == 0)) break;
        if (*n == 0) break;
    }
    return Finish(reader.Take(), clock);
}

}  // namespace dlp::doctotext
