#pragma once
// The interface every extractor of the library offers (documents, images,
// archives): text from a buffer or a file, whole or piece by piece through a
// handler. The four operations are implemented once, here; a format supplies one
// core (Extract) and, where its callback form differs from handing over the whole
// text, a second one (Stream). Extractors are stateless values, safe to use from
// any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "doctotext/extractor_interface/Extraction.hpp"

namespace dlp {
class ByteSource;
}

namespace dlp::doctotext {

// What a handler answers: a status (nonzero asks a walker to stop) and an error
// that every caller ignores.
struct HandlerResult {
    int status = 0;
    std::optional<Error> error;
};

// Receives one piece of text in production order: the extractor's own name (or
// path), size and MIME type arguments, the piece, its length in bytes, and the
// caller's context, passed through untouched. An empty function means "no handler".
using OnTextDetectHandler =
    std::function<HandlerResult(std::string_view name, int64_t size, std::string_view mimeType,
                                std::string_view text, int64_t textLength, void* context)>;

// Results of the plain forms: the text (empty when none) and the elapsed duration
// text (empty on the early failure paths). refused: a text-family reader (JSON,
// XML) stopped on an error in its input, and text holds only what it read before;
// the keyword check then also searches the input's own bytes.
struct TextResult {
    std::string text;
    std::string elapsed;
    bool refused = false;
};

// Results of the callback forms: the handler's last status (0 without a handler or
// without a call), the text and the elapsed duration text.
struct CallbackResult {
    int status = 0;
    std::string text;
    std::string elapsed;
};

// Depth of the outermost file at the front door; archives add one per level.
inline constexpr int kFrontDoorDepth = 1;

// Archives nested deeper than this are refused, each kind with its own message.
inline constexpr int kMaxDepth = 9;

// What one operation reads: a file or a buffer, with the caller's size and MIME
// type arguments. Within an extraction, a tar stream may also be read as it arrives
// (stream set, buffer empty): a walk over a stream never holds it whole.
//
// A file is the caller's open descriptor (fd, borrowed: it must stay open for the
// operation) or, when fd is -1, its path (name), opened by the reader. With a
// descriptor, name only names the file in messages: no reader opens it. Readers get
// a descriptor of their own through OpenSourceFile (FileReading.hpp), which shares
// the caller's file offset, so every reader reads by position.
struct Source {
    std::string_view name;
    bool isFile = false;
    std::string_view buffer;  // buffer operations only
    int64_t size = 0;
    std::string_view mimeType;
    ByteSource* stream = nullptr;
    int fd = -1;  // file operations: the open file, or -1 to open name

    static Source File(std::string_view path, int64_t size, std::string_view mimeType = {},
                       int fd = -1) {
        return {path, true, {}, size, mimeType, nullptr, fd};
    }
    static Source Descriptor(int fd, std::string_view name, int64_t size,
                             std::string_view mimeType = {}) {
        return File(name, size, mimeType, fd);
    }
    static Source Buffer(std::string_view name, std::string_view buffer, int64_t size,
                         std::string_view mimeType = {}) {
        return {name, false, buffer, size, mimeType};
    }
    static Source Stream(std::string_view name, ByteSource& bytes, int64_t size,
                         std::string_view mimeType) {
        return {name, false, {}, size, mimeType, &bytes};
    }
    // The buffer cut to the size argument when that is shorter.
    std::string_view Bytes() const {
        return size >= 0 && static_cast<uint64_t>(size) < buffer.size()
                   ? buffer.substr(0, static_cast<size_t>(size))
                   : buffer;
    }
};

// The handler of a callback operation and the caller's context for it.
struct Handler {
    const OnTextDetectHandler& fn;
    void* context;
};

class ExtractorRegistry;

// Where an extraction stands: its nesting depth, the top-level file's extraction
// it is part of (registry, budget, sink, stop, what was not read), and the path of
// the member it reads inside that file.
struct ExtractContext {
    int depth = kFrontDoorDepth;
    Extraction* run = nullptr;
    std::string_view where;  // empty for the top-level file itself
    // Whether this level hands its pieces to the run's sink: document readers,
    // which return their text whole, run with it hidden.
    bool streaming = true;

    // The context of the top-level file of an extraction.
    static ExtractContext Start(Extraction& run, int depth = kFrontDoorDepth) {
        return {depth, &run, {}, true};
    }

    const ExtractorRegistry& Registry() const { return run->Registry(); }
    ExtractContext At(int otherDepth) const { return {otherDepth, run, where, streaming}; }
    // The same with the sink hidden.
    ExtractContext Whole() const { return {depth, run, where, false}; }
    // The context of a member whose path (inside the top-level file) is memberWhere.
    ExtractContext Member(std::string_view memberWhere) const {
        return {depth, run, memberWhere, streaming};
    }

    // Hands a piece to the sink: false when none is in force here (the caller keeps
    // the text itself). After a stop, pieces are dropped.
    bool Send(std::string_view piece) const;
    // Nothing further is worth reading (the sink asked to stop, the extraction was
    // cancelled or ran past its deadline).
    bool Stopped() const { return run->Stopped(); }
    // A sink is in force here and still wants pieces: what only a check needs is
    // worth making.
    bool Searching() const { return streaming && run->HasSink() && !run->Stopped(); }
    // A keyword check that recognises images is under way (also where a reader hides
    // the sink: a recognised image's text goes to the sink itself, under its place).
    bool RecognisingImages() const {
        return run->RecognisesImages() && run->HasSink() && !run->Stopped();
    }
    // Notes that part of what this level reads was not read.
    void NoteUnread(Unread reason, std::string_view detail = {}) const {
        run->NoteUnread(reason, where, detail);
    }
    // A reader's failure: its debug line ("message error") and the part noted as not
    // read, the error as the detail.
    void Fail(Unread reason, std::string_view message, const Error& error) const;
};

// The path of a member inside the top-level file: the parent's, '/', the member's
// own (or only the member's at the top).
std::string MemberWhere(std::string_view parentWhere, std::string_view memberPath);

class TextExtractor {
  public:
    virtual ~TextExtractor() = default;

    // The four operations, dispatched through the library's registry.
    TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer, int64_t size,
                                 std::string_view mimeType, int depth) const;
    CallbackResult GetTextFromBufferWithCallback(std::string_view name, std::string_view buffer,
                                                 int64_t size, std::string_view mimeType, int depth,
                                                 const OnTextDetectHandler& handler,
                                                 void* context) const;
    TextResult GetTextFromFile(std::string_view path, int64_t size, std::string_view mimeType,
                               int depth) const;
    CallbackResult GetTextFromFileWithCallback(std::string_view path, int64_t size,
                                               std::string_view mimeType, int depth,
                                               const OnTextDetectHandler& handler,
                                               void* context) const;

    // The same within an extraction already under way: the announcement line, the
    // nesting guard of an archive kind (depth limit, then the top-level file's
    // byte budget), then the core.
    TextResult Run(const Source& source, const ExtractContext& ctx) const;
    CallbackResult RunWithHandler(const Source& source, const ExtractContext& ctx,
                                  const Handler& handler) const;

    // The keyword check's reading of content too large to hold whole (past
    // kMaxHeldWhole): bytes, read once from start to end as they arrive, searched in
    // pieces handed to ctx's sink; mimeType is the content's, its character set
    // included. Only kinds that answer StreamsSearch (the text family) have one; a
    // read error ends it (pieces already handed over stay).
    virtual bool StreamsSearch() const { return false; }
    virtual Status SearchInPieces(ByteSource& bytes, std::string_view mimeType,
                                  const ExtractContext& ctx) const;
    // Whether the keyword check reads this kind as a stream whatever its size: the
    // stream search finds whatever its text holds, and reading the text would cost
    // several times the content's size (JSON's tree).
    virtual bool SearchedAsStreamAtAnySize() const { return false; }

  protected:
    // label: the family word of the announcement ("text", "zip", ...; empty: no
    // announcement). depthMessage: an archive kind's message at the nesting limit
    // (empty: not an archive, no guard).
    explicit TextExtractor(std::string_view label = {}, std::string_view depthMessage = {})
        : label_(label), depthMessage_(depthMessage) {}

    // The plain form's core.
    virtual TextResult Extract(const Source& source, const ExtractContext& ctx) const = 0;
    // The callback form's core. By default the plain form's whole text goes to the
    // handler in one call, also when it is empty.
    virtual CallbackResult Stream(const Source& source, const ExtractContext& ctx,
                                  const Handler& handler) const;
    // The label the callback forms announce (by default the plain form's).
    virtual std::string_view StreamLabel() const { return label_; }

    // A text handed to the handler in one call (also when it is empty): the
    // callback result.
    static CallbackResult HandOver(TextResult r, const Source& source, const Handler& handler);

  private:
    bool Refused(const ExtractContext& ctx) const;

    std::string_view label_;
    std::string_view depthMessage_;
};

}  // namespace dlp::doctotext
