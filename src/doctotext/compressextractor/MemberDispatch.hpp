#pragma once
// Dispatch of one archive member to the extractor of its kind: documents and
// images at the walker's own depth, nested archives at depth + 1, anything else to
// UnknownType. The name passed on is always the walker's own (the outermost file).
#include <string_view>

#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::compress {

struct MemberRoute {
    const TextExtractor& extractor;
    int depth;
};

// mimeType is compared trimmed and passed on untrimmed.
MemberRoute RouteMember(std::string_view mimeType, int depth);

// The handler walk's dispatch: GetTextFromBufferWithCallback of the routed extractor.
CallbackResult RunTextExtractorFactory(std::string_view name, std::string_view buffer,
                                       int64_t size, std::string_view mimeType, int depth,
                                       const OnTextDetectHandler& handler, void* context);

// The plain walks' extraction of a buffer of known type: GetTextFromBuffer of the
// routed extractor. A nested archive hands its members' texts to the piece sink in
// force itself; any other extractor runs with the sink hidden and returns its text.
TextResult ExtractRoutedBuffer(std::string_view name, std::string_view data,
                               std::string_view mimeType, int depth);

// The plain walks' member step: identify the data, extract it, and append its text,
// or hand it to the piece sink when one is in force.
class PlainWalkText {
public:
    void AddMember(std::string_view name, std::string_view data, int depth);
    std::string& Text() { return text_; }

private:
    std::string text_;
};

}  // namespace dlp::doctotext::compress
