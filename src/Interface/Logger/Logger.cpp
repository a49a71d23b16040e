/*
 * Turns a log call into one line in the current month's file for its level. LogConfig adds the
 * calling function and line number, SLog puts the sign in front, and Storage filters by level,
 * stamps the time and appends. Failures to write are reported on standard output, since logging
 * them would lead back into the same path.
 */
#include "Interface/Logger/Logger.hpp"

#include <cerrno>
#include <ctime>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/LogFile.hpp"
#include "common/ConsoleLine.hpp"
#include "common/Error.hpp"

namespace dlp {
namespace {

// The local time now in the record's stamp ("%Y-%m-%d %H:%M:%S") and the month of
// its file ("%Y-%m"), both of the same instant.
struct Stamp {
    std::string time, month;
};
Stamp stampNow() {
    timespec ts{};
    // A single clock reading serves both strings, so a record written as the month turns cannot
    // carry one month in its stamp and another in its file name.
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    char buf[32];
    Stamp s;
    s.time.assign(buf, strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local));
    s.month.assign(buf, strftime(buf, sizeof buf, "%Y-%m", &local));
    return s;
}

// The files of the three levels.
LogFile& fileOf(std::string_view level) {
    static LogFile info, debug, error;
    // Whatever is neither info nor debug lands in the error file; Storage rejects unknown levels
    // before it gets here.
    return level == "info" ? info : level == "debug" ? debug : error;
}

}  // namespace

std::string CallerText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up could be negative and fail the range test; with it,
        // UTF-8 text passes through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            // Two hex digits, high half first: byte 0x1B gives 1 and then b.
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xF]);
        }
    }
    return out;
}

// For "void f(int)" the first loop stops at index 6, the second sets begin to 5 after the space,
// and the result is "f". Spaces inside template brackets, as in a return type with several
// arguments, do not count. Without a parenthesis the end stays at the end of the text.
std::string QualifiedFunctionName(std::string_view sig) {
    // The name ends at the '(' of the parameter list: the first '(' outside
    // template brackets. It starts after the last space outside them (the
    // return type), if there is one.
    int depth = 0;
    size_t end = sig.size();
    for (size_t i = 0; i < sig.size(); ++i) {
        char c = sig[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == '(' && depth == 0) {
            end = i;
            break;
        }
    }
    size_t begin = 0;
    depth = 0;
    for (size_t i = 0; i < end; ++i) {
        char c = sig[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0)
            begin = i + 1;
    }
    return std::string(sig.substr(begin, end - begin));
}

// Type is set first because SLog takes the level from it. The text follows the place of the call,
// as in "f:7 text".
void Logger::LogConfig(std::string_view level, std::string_view text, std::source_location caller) {
    Type = std::string(level);
    std::string part = QualifiedFunctionName(caller.function_name());
    part += ':';
    part += std::to_string(caller.line());
    part += ' ';
    part += text;
    SLog({std::move(part)});
}

// With Sign "ab" and the part "f:7 text" the message is "ab: [f:7 text] "; each further part adds
// its own brackets.
void Logger::SLog(const std::vector<std::string>& parts) const {
    std::string message = Sign + ":";
    for (const auto& p : parts) {
        message += " [";
        message += p;
        message += "] ";
    }
    Storage(Type, message);
}

void Storage(std::string_view level, std::string_view message) {
    if (level != "info" && level != "debug" && level != "error") {
        WriteStdoutLine("日志写入失败： " + ErrnoText(EINVAL));  // no file for the level
        return;
    }
    // The debug setting is read from the global record at each call, so a change made through Set
    // applies to the next line, whichever Logger copy is writing.
    if (level == "debug" && !GlobalLogger::Get().IsDebug) return;
    const Stamp now = stampNow();
    std::string line = "[" + now.time + "]: ";
    line += message;
    // The newline is part of the string so that Append sends the whole line in one write and lines
    // from several threads do not interleave.
    line += '\n';
    // The month is part of the path, so the first record of a new month makes Append open a new
    // file.
    const std::string path = std::string(kLogDir) + now.month + "-" + std::string(level) + ".log";
    if (int err = fileOf(level).Append(path, line); err != 0)
        WriteStdoutLine("日志写入失败： " + ErrnoText(err));
}

}  // namespace dlp
