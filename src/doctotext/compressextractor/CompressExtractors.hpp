#pragma once
// The five archive extractors. Each operation prints its announcement and hands
// over to the format's walker: the plain operations walk every member and join
// their texts; the WithCallback operations filter members and stream them to the
// handler. Stateless values, usable from any thread.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext::compress {

#define DLP_COMPRESS_EXTRACTOR(Name)                                                           \
    class Name final : public TextExtractor {                                                  \
    public:                                                                                    \
        TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer,           \
                                     int64_t size, std::string_view mimeType,                  \
                                     int depth) const override;                                \
        CallbackResult GetTextFromBufferWithCallback(std::string_view name,                    \
                                                     std::string_view buffer, int64_t size,    \
                                                     std::string_view mimeType, int depth,     \
                                                     const OnTextDetectHandler& handler,       \
                                                     void* context) const override;            \
        TextResult GetTextFromFile(std::string_view path, int64_t size,                        \
                                   std::string_view mimeType, int depth) const override;       \
        CallbackResult GetTextFromFileWithCallback(std::string_view path, int64_t size,        \
                                                   std::string_view mimeType, int depth,       \
                                                   const OnTextDetectHandler& handler,         \
                                                   void* context) const override;              \
    };

DLP_COMPRESS_EXTRACTOR(CompressZip)
DLP_COMPRESS_EXTRACTOR(CompressTar)
DLP_COMPRESS_EXTRACTOR(CompressGz)
DLP_COMPRESS_EXTRACTOR(Compress7z)
DLP_COMPRESS_EXTRACTOR(CompressRar)

#undef DLP_COMPRESS_EXTRACTOR

}  // namespace dlp::doctotext::compress
