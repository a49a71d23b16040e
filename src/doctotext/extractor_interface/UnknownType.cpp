/*
 * Answers each extraction with an empty result after a debug message. Both cores are overridden,
 * so the inherited callback form, which hands even an empty text to the handler, is not used and
 * the handler gets no call.
 */
#include "doctotext/extractor_interface/UnknownType.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext {
namespace {

// A file is named in the message; a buffer is not.
void SayIgnored(const Source& source) {
    if (source.isFile)
        DebugPrint(source.name, kUnknownIgnored);
    else
        DebugPrint(kUnknownIgnored);
}

}  // namespace

TextResult UnknownType::Extract(const Source& source, const ExtractContext&) const {
    SayIgnored(source);
    return {};
}

CallbackResult UnknownType::Stream(const Source& source, const ExtractContext&,
                                   const Handler&) const {
    SayIgnored(source);
    return {};
}

const UnknownType& UnknownType::Instance() {
    static const UnknownType instance;
    return instance;
}

}  // namespace dlp::doctotext
