#pragma once
// Errors are values: an Error carries the human-readable message that travels
// upward unchanged (it becomes the body of a D-Bus error), an optional errno,
// and, for wrapped errors, the cause that a caller can still examine.
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace dlp {

struct Error {
    std::string message;
    int code = 0;                        // errno when the error came from the system
    std::shared_ptr<const Error> cause;  // the wrapped error, if any

    Error() = default;
    explicit Error(std::string msg, int errnum = 0) : message(std::move(msg)), code(errnum) {}

    // prefix + cause's message, keeping the cause (the "%w" of the texts).
    static Error Wrap(std::string prefix, Error inner) {
        Error e(std::move(prefix) + inner.message, inner.code);
        e.cause = std::make_shared<const Error>(std::move(inner));
        return e;
    }
    // An error from errno, with the system's text ("no such file or directory").
    static Error FromErrno(int errnum);
    // "op path: text", the usual shape of a failed file operation.
    static Error FromErrno(int errnum, std::string_view op, std::string_view path);

    const std::string& what() const noexcept { return message; }
    // True when this error or one it wraps carries the given errno.
    bool Is(int errnum) const noexcept {
        for (const Error* e = this; e; e = e->cause.get())
            if (e->code == errnum) return true;
        return false;
    }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string msg, int errnum = 0) {
    return std::unexpected<Error>(Error(std::move(msg), errnum));
}
inline std::unexpected<Error> Fail(Error e) {
    return std::unexpected<Error>(std::move(e));
}

// The system's text for errno, lower-cased at its first letter as Unix tools print it
// ("no such file or directory").
std::string ErrnoText(int errnum);

}  // namespace dlp
