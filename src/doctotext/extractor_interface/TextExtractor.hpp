#pragma once
// The interface every extractor of the library offers (documents, images,
// archives): text from a buffer or a file, whole or piece by piece through a
// handler. Extractors are stateless values, safe to use from any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::doctotext {

// What a handler answers: a status (nonzero asks a walker to stop) and an error
// that every caller ignores.
struct HandlerResult {
    int status = 0;
    std::optional<Error> error;
};

// Receives one piece of text in production order: the extractor's own name (or
// path), size and MIME type arguments, the piece, its length in bytes, and the
// caller's context, passed through untouched. An empty function means "no handler".
using OnTextDetectHandler =
    std::function<HandlerResult(std::string_view name, int64_t size, std::string_view mimeType,
                                std::string_view text, int64_t textLength, void* context)>;

// Results of the plain forms: the text (empty when none) and the elapsed duration
// text (empty on the early failure paths). refused: a text-family reader (JSON,
// XML) stopped on an error in its input, and text holds only what it read before;
// the keyword check then also searches the input's own bytes.
struct TextResult {
    std::string text;
    std::string elapsed;
    bool refused = false;
};

// Results of the callback forms: the handler's last status (0 without a handler or
// without a call), the text and the elapsed duration text.
struct CallbackResult {
    int status = 0;
    std::string text;
    std::string elapsed;
};

// Depth of the outermost file at the front door; archives add one per level.
inline constexpr int kFrontDoorDepth = 1;

class TextExtractor {
public:
    virtual ~TextExtractor() = default;

    // Slot 1.
    virtual TextResult GetTextFromBuffer(std::string_view name, std::string_view buffer,
                                         int64_t size, std::string_view mimeType,
                                         int depth) const = 0;
    // Slot 2.
    virtual CallbackResult GetTextFromBufferWithCallback(std::string_view name,
                                                         std::string_view buffer, int64_t size,
                                                         std::string_view mimeType, int depth,
                                                         const OnTextDetectHandler& handler,
                                                         void* context) const = 0;
    // Slot 3.
    virtual TextResult GetTextFromFile(std::string_view path, int64_t size,
                                       std::string_view mimeType, int depth) const = 0;
    // Slot 4.
    virtual CallbackResult GetTextFromFileWithCallback(std::string_view path, int64_t size,
                                                       std::string_view mimeType, int depth,
                                                       const OnTextDetectHandler& handler,
                                                       void* context) const = 0;
};

}  // namespace dlp::doctotext
