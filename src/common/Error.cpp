/*
 * Turns errno values into Error objects whose text begins in lower case, on its own or behind an
 * operation and a path.
 */
#include "common/Error.hpp"

#include <cctype>
#include <cstring>

namespace dlp {

std::string ErrnoText(int errnum) {
    char buf[256];
    std::string text = strerror_r(errnum, buf, sizeof buf);
    // "No such file" becomes "no such file", while a text opening with two capitals, such as an
    // acronym, stays as it is.
    if (!text.empty() && text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

Error Error::FromErrno(int errnum) {
    return Error(ErrnoText(errnum), errnum);
}

Error Error::FromErrno(int errnum, std::string_view op, std::string_view path) {
    std::string msg;
    msg.append(op).append(" ").append(path).append(": ").append(ErrnoText(errnum));
    return Error(std::move(msg), errnum);
}

}  // namespace dlp
