#pragma once
// Dispatch of one archive member to the extractor of its kind, through the
// context's registry: documents and images at the walker's own depth, nested
// archives at depth + 1, anything else to UnknownType. The name passed on is always
// the walker's own (the outermost file).
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "doctotext/compressextractor/MemberBytes.hpp"
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::compress {

// The handler walk's dispatch: GetTextFromBufferWithCallback of the routed extractor.
CallbackResult RunTextExtractorFactory(std::string_view name, std::string_view buffer, int64_t size,
                                       std::string_view mimeType, const ExtractContext& ctx,
                                       const Handler& handler);

// The plain walks' extraction of a buffer of known type: GetTextFromBuffer of the
// routed extractor. A nested archive hands its members' texts to the extraction's
// sink itself; any other extractor runs with the sink hidden and returns its text.
TextResult ExtractRoutedBuffer(std::string_view name, std::string_view data,
                               std::string_view mimeType, const ExtractContext& ctx);

// A program (a Windows or ELF executable) in a member is read on up to this size
// to find the ZIP directory that ends a self-extracting archive.
inline constexpr size_t kMaxSelfExtractingBytes = size_t{64} << 20;

// What reading one member came to.
struct MemberStep {
    bool empty = false;              // the member had no data
    std::optional<Error> readError;  // reading it failed
};

// How the plain walks take one member read from a stream.
struct MemberOptions {
    bool skipEmpty = false;   // an empty member is passed over
    bool skipImages = false;  // an image is not read further
    // Routes the member, read whole, under this type instead of its content's
    // (PackagePartType).
    std::string_view partType = {};
};

// The debug line of a keyword check that searches the bytes of input its reader
// refused (a JSON or XML document it could not parse), followed by the name.
inline constexpr std::string_view kRefusedSearchedRaw =
    "Reader refused the content; its bytes are searched as they are:";

// The debug line of a keyword check that searches content past kMaxHeldWhole as a
// stream (TextExtractor::SearchInPieces), followed by the name.
inline constexpr std::string_view kSearchedAsStream =
    "Content too large to hold whole is searched as a stream:";

// The plain walks' member step: identify the data, extract it, and append its text,
// or hand it to the extraction's sink when one is in force. ctx is the member's own
// context (ExtractContext::Member).
class PlainWalkText {
  public:
    // type: the member's routing type; empty, the type identified from its content.
    void AddMember(std::string_view name, std::string_view data, const ExtractContext& ctx,
                   std::string_view type = {});

    // The member step over data as it is read: the member is identified from its
    // first bytes; plain text then flows through in pieces of at most 1 MiB, never
    // held whole (without a sink, its text is kept up to kMaxHeldWhole bytes);
    // content no extractor takes is not read further (a program of at most
    // kMaxSelfExtractingBytes is, and walked as a ZIP when a ZIP directory ends it: a
    // self-extracting archive; both are noted as unknown content); anything else is
    // read whole within kMaxHeldWhole and extracted. Past that bound, a keyword check
    // searches HTML, XML and JSON as a stream (TextExtractor::SearchInPieces), and
    // anything else is extracted on its first kMaxHeldWhole bytes, the rest noted as
    // not read. A read error ends the member (text already handed over stays).
    MemberStep AddMember(std::string_view name, ByteSource& member, int64_t sizeHint,
                         const ExtractContext& ctx, const MemberOptions& options = {});

    std::string& Text() { return text_; }

  private:
    // The rest of a member routed as type: held whole and extracted (as partType, or
    // as identified when that is empty), or past kMaxHeldWhole searched as a stream
    // or cut (see AddMember).
    void HoldOrSearch(std::string_view name, ByteSource& limited, MemberBytes& head,
                      int64_t sizeHint, std::string_view type, std::string_view partType,
                      const ExtractContext& ctx, MemberStep& step);
    void Deliver(std::string_view text, const ExtractContext& ctx);
    std::string text_;
};

}  // namespace dlp::doctotext::compress
