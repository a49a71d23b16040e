#include "doctotext/docextractor/html/ScriptRemoval.hpp"

#include "common/PageFaults.hpp"

namespace dlp::doctotext::html {

namespace {
constexpr std::string_view kOpen = "<script";
constexpr std::string_view kClose = "</script>";
constexpr std::string_view kEmptied = "<script></script>";
}  // namespace

std::string_view RemoveScripts(std::string_view s, std::string& out) {
    out.clear();
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t open = s.find(kOpen, pos);
        if (open == std::string_view::npos) break;
        // Shortest match: the first "</script>" that starts after "<script".
        const size_t close = s.find(kClose, open + kOpen.size());
        // Without a closing tag there is no later match either.
        if (close == std::string_view::npos) break;
        if (pos == 0) ReserveLarge(out, s.size());
        out.append(s.substr(pos, open - pos));
        out.append(kEmptied);
        pos = close + kClose.size();
    }
    if (pos == 0) return s;
    out.append(s.substr(pos));
    return out;
}

}  // namespace dlp::doctotext::html
