#include "Interface/Logger/Logger.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "Interface/Logger/GlobalLogger.hpp"
#include "common/ConsoleLine.hpp"
#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {
namespace {

std::string formatNow(const char* fmt) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    char buf[32];
    size_t n = strftime(buf, sizeof buf, fmt, &local);
    return std::string(buf, n);
}

}  // namespace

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

void Logger::LogConfig(std::string_view level, std::string_view text, std::source_location caller) {
    Type = std::string(level);
    std::string part = QualifiedFunctionName(caller.function_name());
    part += ':';
    part += std::to_string(caller.line());
    part += ' ';
    part += text;
    SLog({std::move(part)});
}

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
    std::string line = "[" + formatNow("%Y-%m-%d %H:%M:%S") + "]: ";
    line += message;
    line += '\n';
    std::string month = formatNow("%Y-%m");

    std::string path;
    if (level == "info") {
        path = std::string(kLogDir) + month + "-info.log";
    } else if (level == "debug") {
        if (!GlobalLogger::Get().IsDebug) return;
        path = std::string(kLogDir) + month + "-debug.log";
    } else if (level == "error") {
        path = std::string(kLogDir) + month + "-error.log";
    }

    const UniqueFd fd(
        path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    int err = EINVAL;  // a write on a file that could not be opened
    if (fd) {
        ssize_t n = ::write(fd.get(), line.data(), line.size());
        err = n < 0 ? errno : (static_cast<size_t>(n) == line.size() ? 0 : EIO);
    }
    if (err != 0) WriteStdoutLine("日志写入失败： " + ErrnoText(err));
}

}  // namespace dlp
