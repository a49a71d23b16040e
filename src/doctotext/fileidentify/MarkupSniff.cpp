/*
 * Recognises HTML, XML and XHTML by how the text begins, and extracts the encoding that such text
 * declares for itself. Leading whitespace is skipped by each of these tests; only the search for
 * an HTML charset scans the whole window. Encoding names come back in lower case, and an empty
 * name means that none was found.
 */
#include "doctotext/fileidentify/MarkupSniff.hpp"

#include <cctype>

namespace dlp::doctotext {
namespace {

constexpr std::string_view kHtmlPatterns[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P",
    "<!--",           "<META",
};

bool IsSniffWs(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::string_view SkipWs(std::string_view s) {
    while (!s.empty() && IsSniffWs(s.front())) s.remove_prefix(1);
    return s;
}

// std::tolower is defined only for EOF and unsigned char values, so bytes from 0x80 up need the
// cast.
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(s[i]) != Lower(prefix[i])) return false;
    return true;
}

// Stops at the first character that cannot belong to a name, so UTF-8"?> gives utf-8 with no
// search for the closing quote.
std::string LowerToken(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
              c == ':'))
            break;
        out.push_back(Lower(c));
    }
    return out;
}

}  // namespace

bool LooksLikeHtml(std::string_view window) {
    std::string_view s = SkipWs(window);
    for (std::string_view p : kHtmlPatterns) {
        // The character after the pattern must end the tag name, so <B> matches but <BUTTON does
        // not. A pattern that ends exactly with the window does not count either.
        if (StartsWithNoCase(s, p) && s.size() > p.size() &&
            (IsSniffWs(s[p.size()]) || s[p.size()] == '>'))
            return true;
    }
    return false;
}

bool LooksLikeXml(std::string_view window) {
    return SkipWs(window).starts_with("<?xml");
}

bool XmlRootIsHtml(std::string_view window) {
    std::string_view s = SkipWs(window);
    for (;;) {
        std::string_view end;
        if (s.starts_with("<?")) {
            end = "?>";
        } else if (s.starts_with("<!--")) {
            end = "-->";
        } else {
            break;
        }
        // Starting at 2 keeps the opening <? from lending its question mark to the end mark. An
        // item that does not end within the window leaves the root unknown, hence false.
        const size_t at = s.find(end, 2);
        if (at == std::string_view::npos) return false;
        s = SkipWs(s.substr(at + end.size()));
    }
    for (std::string_view start : {"<!DOCTYPE html", "<html"})
        if (StartsWithNoCase(s, start) && s.size() > start.size() &&
            (IsSniffWs(s[start.size()]) || s[start.size()] == '>'))
            return true;
    return false;
}

std::string XmlDeclaredEncoding(std::string_view window) {
    std::string_view s = SkipWs(window);
    if (!s.starts_with("<?xml")) return {};
    // Cut to the declaration, so that the word encoding further down is not used. Without an end
    // mark, find gives npos and the whole window stays.
    s = s.substr(0, s.find("?>"));
    const size_t at = s.find("encoding");
    if (at == std::string_view::npos) return {};
    s = SkipWs(s.substr(at + 8));
    if (s.empty() || s.front() != '=') return {};
    s = SkipWs(s.substr(1));
    if (s.empty() || (s.front() != '"' && s.front() != '\'')) return {};
    return LowerToken(s.substr(1));
}

std::string HtmlDeclaredCharset(std::string_view window) {
    // The bound is a sum because window.size() - 8 would wrap around for a shorter window.
    for (size_t at = 0; at + 8 <= window.size(); ++at) {
        if (!StartsWithNoCase(window.substr(at), "charset=")) continue;
        std::string_view s = window.substr(at + 8);
        if (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
        std::string name = LowerToken(s);
        // An empty value, as in charset="", lets the search go on to the next mention.
        if (!name.empty()) return name;
    }
    return {};
}

}  // namespace dlp::doctotext
