#include "doctotext/extractor_interface/UnknownType.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext {
namespace {

// A file is named in the message; a buffer is not. Content that is there but not
// read is noted.
void SayIgnored(const Source& source, const ExtractContext& ctx) {
    if (source.isFile)
        DebugPrint(source.name, kUnknownIgnored);
    else
        DebugPrint(kUnknownIgnored);
    const bool empty = source.isFile ? source.size == 0 : source.Bytes().empty();
    if (!empty) ctx.NoteUnread(Unread::UnknownContent, source.mimeType);
}

}  // namespace

TextResult UnknownType::Extract(const Source& source, const ExtractContext& ctx) const {
    SayIgnored(source, ctx);
    return {};
}

CallbackResult UnknownType::Stream(const Source& source, const ExtractContext& ctx,
                                   const Handler&) const {
    SayIgnored(source, ctx);
    return {};
}

const UnknownType& UnknownType::Instance() {
    static const UnknownType instance;
    return instance;
}

}  // namespace dlp::doctotext
