#include "doctotext/compressextractor/MemberDispatch.hpp"

#include "doctotext/DocToText.hpp"
#include "doctotext/compressextractor/PieceSink.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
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

TextResult ExtractRoutedBuffer(std::string_view name, std::string_view data,
                               std::string_view mimeType, int depth) {
    const MemberRoute route = RouteMember(mimeType, depth);
    const auto size = static_cast<int64_t>(data.size());
    if (FamilyOf(mimeType) == ExtractorFamily::Archive)
        return route.extractor.GetTextFromBuffer(name, data, size, mimeType, route.depth);
    PieceSinkPause pause;
    return route.extractor.GetTextFromBuffer(name, data, size, mimeType, route.depth);
}

void PlainWalkText::AddMember(std::string_view name, std::string_view data, int depth) {
    if (PiecesStopped()) return;
    const Identification id = IdentifyFromBuffer(data);
    TextResult r = ExtractRoutedBuffer(name, data, id.mimeType, depth);
    if (!SendPiece(r.text)) text_.append(r.text);
    // A keyword check (a sink in force) also searches the bytes of a member whose
    // reader refused them.
    if (r.refused && SendPiece(data)) DebugPrint(kRefusedSearchedRaw, name);
}

}  // namespace dlp::doctotext::compress
