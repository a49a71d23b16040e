#include "doctotext/compressextractor/TextExtractorFactory.hpp"

#include "doctotext/compressextractor/CompressExtractors.hpp"
#include "doctotext/extractor_interface/MemberDispatch.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/extractor_interface/UnknownType.hpp"

namespace dlp::doctotext::compress {

const TextExtractor& TextExtractorFactory(std::string_view mimeType) {
    static const CompressZip zip;
    static const CompressTar tar;
    static const CompressGz gz;
    static const Compress7z sevenZip;
    static const CompressRar rar;
    const std::string_view m = TrimSpace(mimeType);
    if (m == mime::kZip || IsZipWalkedPackage(m)) return zip;
    if (m == mime::kTar) return tar;
    if (m == mime::kGzip) return gz;
    if (m == mime::k7z) return sevenZip;
    if (m == mime::kRar || m == mime::kRarX || m == mime::kRarCompressed) return rar;
    return UnknownType::Instance();
}

}  // namespace dlp::doctotext::compress
