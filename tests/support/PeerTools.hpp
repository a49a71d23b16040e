#pragma once
// What the comparisons with catdoc's tools share: running a command and
// splitting texts into words, whatever their layout.
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace dlp::testing {

struct CommandRun {
    int status = -1;  // exit status, -1 for a signal or a failed start
    std::string out;
};

// Runs a shell command; standard output is captured, standard error dropped.
inline CommandRun RunCommandStatus(const std::string& command) {
    CommandRun r;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int w = ::pclose(p);
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return r;
}

inline std::string RunCommand(const std::string& command) {
    return RunCommandStatus(command).out;
}

inline bool HaveTool(const char* name) {
    return !RunCommand(std::string("command -v ") + name).empty();
}

// Maximal runs of letters, digits and non-ASCII bytes; with `lettersOnly`,
// the runs holding a digit are left out.
inline std::vector<std::string> Words(const std::string& text, bool lettersOnly = false) {
    std::vector<std::string> words;
    std::string cur;
    auto flush = [&] {
        bool digits = cur.find_first_of("0123456789") != std::string::npos;
        if (!cur.empty() && !(lettersOnly && digits)) words.push_back(cur);
        cur.clear();
    };
    for (unsigned char c : text) {
        if (std::isalnum(c) || c >= 0x80)
            cur.push_back(static_cast<char>(c));
        else
            flush();
    }
    flush();
    return words;
}

}  // namespace dlp::testing
