/*
 * Turns expat's C callbacks into XmlHandler calls and keeps the first reason a parse stopped.
 * ParseXml builds a parser, feeds it a string or a source, and converts the stored error into its
 * result. Expat calls the static functions with the parser object as user data; they drop events
 * once an error is set, so a handler sees nothing after a stop. A failed read is kept apart from
 * that error and returned by FeedFrom.
 */
#include "doctotext/docextractor/xml/XmlEvents.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace dlp::doctotext::xml {
namespace {

constexpr size_t kReadBlock = 256 * 1024;
// Pieces handed to expat must fit its int length.
constexpr size_t kMaxPiece = size_t{1} << 30;

// The match ignores case but needs the hyphen: "Utf-8" passes, "utf8" does not.
bool IsUtf8Name(std::string_view encoding) {
    std::string lower(encoding);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "utf-8";
}

}  // namespace

std::string_view LocalName(std::string_view qualified) {
    const size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::optional<std::string_view> Attributes::Get(std::string_view localName) const {
    // Expat gives names and values alternating, ended by a null name, hence the step of two.
    // Prefixes are ignored, so with both "r:id" and "id" on a tag, the one written first is
    // returned.
    for (const XML_Char** a = raw_; a && a[0]; a += 2)
        if (LocalName(a[0]) == localName) return std::string_view(a[1]);
    return std::nullopt;
}

// An encoding name given to expat overrides the document's own declaration, so Utf8Only also needs
// the declaration handler to notice a different one. With nullptr the document decides.
XmlEventParser::XmlEventParser(XmlHandler& handler, Encoding encoding, size_t maxDepth)
    : handler_(handler),
      parser_(XML_ParserCreate(encoding == Encoding::Utf8Only ? "UTF-8" : nullptr)),
      maxDepth_(maxDepth) {
    if (!parser_) return;
    XML_Parser p = parser_.get();
    // Expat keeps this address for its callbacks, so the object must stay where it was constructed
    // while parsing.
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &OnStartTag, &OnEndTag);
    XML_SetCharacterDataHandler(p, &OnCharacters);
    XML_SetEntityDeclHandler(p, &OnEntityDeclaration);
    if (encoding == Encoding::Utf8Only) XML_SetXmlDeclHandler(p, &OnDeclaration);
}

bool XmlEventParser::Feed(std::string_view bytes, bool last) {
    if (!parser_) {
        if (!error_) error_ = Error("XML parser could not be created");
        return false;
    }
    if (error_) return false;
    // The body runs at least once, so an empty last piece still tells expat that the document has
    // ended.
    do {
        const size_t n = std::min(bytes.size(), kMaxPiece);
        // Only the final slice may end the document: 2.5 GiB with last set goes in as 1, 1 and 0.5
        // GiB, and just the third is final.
        const bool final = last && n == bytes.size();
        if (XML_Parse(parser_.get(), bytes.data(), static_cast<int>(n), final) != XML_STATUS_OK) {
            // After Stop expat reports only a generic abort, so a reason already stored is kept.
            if (!error_) error_ = Located(XML_ErrorString(XML_GetErrorCode(parser_.get())));
            return false;
        }
        bytes.remove_prefix(n);
    } while (!bytes.empty());
    return true;
}

Status XmlEventParser::FeedFrom(ByteSource& source) {
    if (!parser_) {
        if (!error_) error_ = Error("XML parser could not be created");
        return {};
    }
    XML_Parser p = parser_.get();
    while (!error_) {
        void* buf = XML_GetBuffer(p, static_cast<int>(kReadBlock));
        if (!buf) {
            error_ = Located(XML_ErrorString(XML_GetErrorCode(p)));
            return {};
        }
        auto n = source.Read(static_cast<char*>(buf), kReadBlock);
        if (!n) return Fail(std::move(n.error()));
        // A read of zero bytes is the end of the source and is passed on as final, which lets
        // expat report elements left open.
        if (XML_ParseBuffer(p, static_cast<int>(*n), *n == 0) != XML_STATUS_OK) {
            if (!error_) error_ = Located(XML_ErrorString(XML_GetErrorCode(p)));
            return {};
        }
        if (*n == 0) return {};
    }
    return {};
}

void XmlEventParser::Stop(std::string_view reason) {
    // Set before expat is stopped, so events still delivered are dropped; a second stop keeps the
    // first reason.
    if (!error_) error_ = Located(reason);
    XML_StopParser(parser_.get(), XML_FALSE);
}

Error XmlEventParser::Located(std::string_view what) const {
    return Error("XML syntax error on line " +
                 std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ": " +
                 std::string(what));
}

// Expat may still deliver a few events after a stop (the end of an empty element
// whose start stopped it): they are dropped.
void XmlEventParser::OnStartTag(void* self, const XML_Char* name, const XML_Char** attrs) {
    auto* p = static_cast<XmlEventParser*>(self);
    if (p->error_) return;
    // With a bound of 1024, the 1025th open element stops the parse and never reaches the handler.
    if (++p->depth_ > p->maxDepth_) {
        p->Stop("elements nested deeper than " + std::to_string(p->maxDepth_));
        return;
    }
    p->handler_.OnStart(LocalName(name), Attributes(attrs));
}

void XmlEventParser::OnEndTag(void* self, const XML_Char* name) {
    auto* p = static_cast<XmlEventParser*>(self);
    if (p->error_) return;
    --p->depth_;
    p->handler_.OnEnd(LocalName(name));
}

void XmlEventParser::OnCharacters(void* self, const XML_Char* s, int len) {
    auto* p = static_cast<XmlEventParser*>(self);
    if (p->error_) return;
    p->handler_.OnText(std::string_view(s, static_cast<size_t>(len)));
}

void XmlEventParser::OnDeclaration(void* self, const XML_Char*, const XML_Char* encoding, int) {
    // Encoding is null when the declaration names none, which leaves UTF-8 in force.
    if (encoding == nullptr || IsUtf8Name(encoding)) return;
    static_cast<XmlEventParser*>(self)->Stop("encoding \"" + std::string(encoding) +
                                             "\" declared, only UTF-8 is read");
}

void XmlEventParser::OnEntityDeclaration(void* self, const XML_Char* name, int, const XML_Char*,
                                         int, const XML_Char*, const XML_Char*, const XML_Char*,
                                         const XML_Char*) {
    static_cast<XmlEventParser*>(self)->Stop("entity \"" + std::string(name ? name : "") +
                                             "\" declared, only predefined entities are read");
}

Status ParseXml(ByteSource& source, XmlHandler& handler, Encoding encoding, size_t maxDepth) {
    XmlEventParser parser(handler, encoding, maxDepth);
    Status read = parser.FeedFrom(source);
    // A stop is reported ahead of the read status, which holds a failure only when the source
    // itself failed.
    if (parser.error()) return Fail(*parser.error());
    return read;
}

Status ParseXml(std::string_view document, XmlHandler& handler, Encoding encoding,
                size_t maxDepth) {
    XmlEventParser parser(handler, encoding, maxDepth);
    // The result can be ignored because a false return always leaves error() set; an empty
    // document fails here too, having no root element.
    parser.Feed(document, true);
    if (parser.error()) return Fail(*parser.error());
    return {};
}

}  // namespace dlp::doctotext::xml
