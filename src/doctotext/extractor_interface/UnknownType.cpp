#include "doctotext/extractor_interface/UnknownType.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext {

TextResult UnknownType::GetTextFromBuffer(std::string_view, std::string_view, int64_t,
                                          std::string_view, int) const {
    DebugPrint(kUnknownIgnored);
    return {};
}

CallbackResult UnknownType::GetTextFromBufferWithCallback(std::string_view, std::string_view,
                                                          int64_t, std::string_view, int,
                                                          const OnTextDetectHandler&,
                                                          void*) const {
    DebugPrint(kUnknownIgnored);
    return {};
}

TextResult UnknownType::GetTextFromFile(std::string_view path, int64_t, std::string_view,
                                        int) const {
    DebugPrint(path, kUnknownIgnored);
    return {};
}

CallbackResult UnknownType::GetTextFromFileWithCallback(std::string_view path, int64_t,
                                                        std::string_view, int,
                                                        const OnTextDetectHandler&,
                                                        void*) const {
    DebugPrint(path, kUnknownIgnored);
    return {};
}

const UnknownType& UnknownType::Instance() {
    static const UnknownType instance;
    return instance;
}

}  // namespace dlp::doctotext
