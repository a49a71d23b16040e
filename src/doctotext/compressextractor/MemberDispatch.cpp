#include "doctotext/compressextractor/MemberDispatch.hpp"

#include "doctotext/DocToText.hpp"
#include "doctotext/extractor_interface/MemberDispatch.hpp"
#include "doctotext/fileidentify/Identify.hpp"

namespace dlp::doctotext::compress {

MemberRoute RouteMember(std::string_view mimeType, int depth) {
    // Same table as the front door; only the depth differs for archives.
    const bool archive = FamilyOf(mimeType) == ExtractorFamily::Archive;
    return {FrontDoorExtractor(mimeType), archive ? depth + 1 : depth};
}

CallbackResult RunTextExtractorFactory(std::string_view name, std::string_view buffer,
                                       int64_t size, std::string_view mimeType, int depth,
                                       const OnTextDetectHandler& handler, void* context) {
    const MemberRoute route = RouteMember(mimeType, depth);
    return route.extractor.GetTextFromBufferWithCallback(name, buffer, size, mimeType,
                                                         route.depth, handler, context);
}

void PlainWalkText::AddMember(std::string_view name, std::string_view data, int depth) {
    const Identification id = IdentifyFromBuffer(data);
    const MemberRoute route = RouteMember(id.mimeType, depth);
    TextResult r = route.extractor.GetTextFromBuffer(name, data, static_cast<int64_t>(data.size()),
                                                     id.mimeType, route.depth);
    text_.append(r.text);
}

}  // namespace dlp::doctotext::compress
