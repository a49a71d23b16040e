#pragma once
// A strict streaming XML parser (expat) that reports elements and character data
// to a handler. Element and attribute names are given without their namespace
// prefix ("w:p" arrives as "p"). Entity declarations stop the parse: only the
// predefined entities and character references are read, so no document can make
// the parser expand entities. Nesting is held by expat on the heap, and handlers
// keep their own state in containers, never on the native stack. A reader may
// bound the nesting: an element deeper than its bound stops the parse.
#include <expat.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"

namespace dlp::doctotext::xml {

// The attributes of one start tag.
class Attributes {
  public:
    explicit Attributes(const XML_Char** raw) : raw_(raw) {}
    // The value of the attribute with this local name, if present.
    std::optional<std::string_view> Get(std::string_view localName) const;

  private:
    const XML_Char** raw_;
};

// The name after the namespace prefix, if any.
std::string_view LocalName(std::string_view qualified);

// Expat keeps some 150 bytes of heap per open element, 50 times a bare "<a>": every
// reader bounds the nesting to keep that in proportion (an Office part of the member
// limit would otherwise cost tens of GiB). Documents read as XML stop at
// kMaxXmlDepth; the parts of Office packages, by default, at kMaxPartXmlDepth
// (at most some 20 MiB of parser state).
inline constexpr size_t kMaxXmlDepth = 1024;
inline constexpr size_t kMaxPartXmlDepth = size_t{1} << 17;
inline constexpr size_t kNoXmlDepthLimit = std::numeric_limits<size_t>::max();

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void OnStart(std::string_view /*localName*/, const Attributes& /*attrs*/) {}
    virtual void OnEnd(std::string_view /*localName*/) {}
    // Character data (text and CDATA), line ends normalised to LF. One text node
    // may arrive in several pieces.
    virtual void OnText(std::string_view /*text*/) {}
};

enum class Encoding {
    Utf8Only,  // read as UTF-8; a declaration of any other encoding stops the parse
    Declared,  // UTF-8, UTF-16, ISO-8859-1 or US-ASCII as the document says
};

class XmlEventParser {
  public:
    // maxDepth: open elements allowed inside one another.
    XmlEventParser(XmlHandler& handler, Encoding encoding, size_t maxDepth = kMaxPartXmlDepth);

    // Parses the next piece; last marks the end of the document. False once the
    // parse has stopped (error() then tells why); no handler is called after that.
    bool Feed(std::string_view bytes, bool last);
    // Reads the whole source straight into the parser's own buffer (no copy in
    // between), until its end, a read error (returned) or a stop (see error()).
    Status FeedFrom(ByteSource& source);
    // Stops the parse from within a handler; the reason becomes the error.
    void Stop(std::string_view reason);

    const std::optional<Error>& error() const { return error_; }

  private:
    struct ParserFree {
        void operator()(XML_Parser p) const { XML_ParserFree(p); }
    };
    Error Located(std::string_view what) const;

    static void OnStartTag(void* self, const XML_Char* name, const XML_Char** attrs);
    static void OnEndTag(void* self, const XML_Char* name);
    static void OnCharacters(void* self, const XML_Char* s, int len);
    static void OnDeclaration(void* self, const XML_Char*, const XML_Char* encoding, int);
    static void OnEntityDeclaration(void* self, const XML_Char* name, int, const XML_Char*, int,
                                    const XML_Char*, const XML_Char*, const XML_Char*,
                                    const XML_Char*);

    XmlHandler& handler_;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser_;
    std::optional<Error> error_;
    size_t maxDepth_;
    size_t depth_ = 0;  // open elements
};

// Parses the whole source (read in blocks). Fails with the error that stopped the
// parse, else with the read error that ended the source early.
Status ParseXml(ByteSource& source, XmlHandler& handler, Encoding encoding = Encoding::Declared,
                size_t maxDepth = kMaxPartXmlDepth);
Status ParseXml(std::string_view document, XmlHandler& handler,
                Encoding encoding = Encoding::Declared, size_t maxDepth = kMaxPartXmlDepth);

}  // namespace dlp::doctotext::xml
