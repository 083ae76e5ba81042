#include "base/StringFunctions.h"

std::string_view TrimLeftBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimRightBlanks(std::string_view text) {
    const size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view TrimBlanks(std::string_view text) {
    return TrimLeftBlanks(TrimRightBlanks(text));
}

std::string_view TrimAny(std::string_view text, std::string_view lead, std::string_view trail) {
    const size_t first = text.find_first_not_of(lead);
    if (first == std::string_view::npos) return {};
    text.remove_prefix(first);
    const size_t last = text.find_last_not_of(trail);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

bool IsAllBlanks(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string Trim(std::string_view text) {
    return std::string(TrimBlanks(text));
}

std::string LTrim(std::string_view text) {
    return std::string(TrimLeftBlanks(text));
}

std::string RTrim(std::string_view text) {
    return std::string(TrimRightBlanks(text));
}

size_t InStr(std::string_view text, std::string_view pattern, size_t start) {
    if (start < 1) start = 1;
    if (start > text.size() + 1) return 0;
    const size_t p = text.find(pattern, start - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

size_t InStrAny(std::string_view text, std::string_view chars, size_t start) {
    if (start < 1) start = 1;
    if (start > text.size()) return 0;
    const size_t p = text.find_first_of(chars, start - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

size_t InStrRev(std::string_view text, std::string_view pattern) {
    const size_t p = text.rfind(pattern);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string Mid(std::string_view text, size_t start, size_t length) {
    if (start < 1) start = 1;
    if (start > text.size()) return {};
    return std::string(text.substr(start - 1, length));
}

std::string Left(std::string_view text, size_t length) {
    return std::string(text.substr(0, length));
}

std::string Right(std::string_view text, size_t length) {
    if (length >= text.size()) return std::string(text);
    return std::string(text.substr(text.size() - length));
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view with) {
    if (pattern.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t p; (p = text.find(pattern, from)) != std::string_view::npos; from = p + pattern.size()) {
        out += text.substr(from, p - from);
        out += with;
    }
    out += text.substr(from);
    return out;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

size_t CountChar(std::string_view text, char c) {
    size_t n = 0;
    for (char ch : text)
        n += ch == c;
    return n;
}
