#include "pdf-engine/PopplerErrors.hpp"

#include <poppler-global.h>

#include <mutex>

#include "pdf-engine/HostDebug.hpp"

namespace dlp::engines::pdf {
namespace {

// Poppler quotes names and strings of the document in its messages.
constexpr size_t kMaxMessageBytes = 512;

thread_local PopplerErrorScope* t_scope = nullptr;

// The message on one line (control bytes become spaces), cut at a character
// boundary to kMaxMessageBytes.
std::string OneLine(const std::string& message) {
    size_t n = message.size();
    if (n > kMaxMessageBytes) {
        n = kMaxMessageBytes;
        while (n > 0 && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80) --n;
    }
    std::string line = message.substr(0, n);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return line;
}

void OnPopplerError(const std::string& message, void*) {
    // Called from deep inside poppler's parsers: nothing may unwind through them
    // for the sake of a message.
    try {
        if (HostDebugOn()) HostDebugPrint("poppler: " + OneLine(message));
        if (t_scope != nullptr) t_scope->Note(message);
    } catch (...) {
    }
}

}  // namespace

void RoutePopplerErrors() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(OnPopplerError, nullptr); });
}

PopplerErrorScope::PopplerErrorScope() : outer_(t_scope) {
    t_scope = this;
}

PopplerErrorScope::~PopplerErrorScope() {
    t_scope = outer_;
}

void PopplerErrorScope::Note(const std::string& message) {
    if (count_++ == 0) first_ = OneLine(message);
}

}  // namespace dlp::engines::pdf
