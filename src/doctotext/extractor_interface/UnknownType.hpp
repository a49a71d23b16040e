#pragma once
// The extractor of content of no supported kind: empty results, no handler call.
#include "doctotext/extractor_interface/TextExtractor.hpp"

namespace dlp::doctotext {

inline constexpr std::string_view kUnknownIgnored = "未知文档忽略";

class UnknownType final : public TextExtractor {
  public:
    // The one shared value (the type has no state).
    static const UnknownType& Instance();

  protected:
    TextResult Extract(const Source& source, const ExtractContext& ctx) const override;
    CallbackResult Stream(const Source& source, const ExtractContext& ctx,
                          const Handler& handler) const override;
};

}  // namespace dlp::doctotext
