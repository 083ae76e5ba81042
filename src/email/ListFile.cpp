#include "email/ListFile.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"

namespace {

std::string RemoveChar(std::string_view text, char c) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
        if (ch != c) out += ch;
    return out;
}

// The part after the first "<" and before the first ">" that follows it.
std::string InsideAngles(const std::string& text) {
    const size_t open = text.find('<');
    if (open == std::string::npos) return text;
    const size_t close = text.find('>', open + 1);
    return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

bool DotAfterFirstAt(const std::string& text) {
    const size_t at = text.find('@');
    return at != std::string::npos && text.find('.', at + 1) != std::string::npos;
}

} // namespace

std::vector<std::string> ExtractFromPlainText(std::string_view line, char delimiter) {
    std::vector<std::string> fields(kMaxListFields + 1);
    std::vector<std::string> found = SplitFields(line, delimiter);
    for (size_t i = 0; i < found.size() && i < kMaxListFields; ++i)
        fields[i + 1] = std::move(found[i]);
    return fields;
}

std::vector<std::string> SplitFields(std::string_view line, char delimiter) {
    std::vector<std::string> fields;
    std::string w(line);
    w += delimiter;
    while (w.find(delimiter) != std::string::npos) {
        std::string field;
        size_t end = 0;
        const std::string_view lead = TrimLeftBlanks(w);
        const size_t open = w.find('"');
        const size_t close = open == std::string::npos ? std::string::npos : w.find('"', open + 1);
        if (!lead.empty() && lead.front() == '"' && close != std::string::npos) {
            field = w.substr(open + 1, close - open - 1);
            end = w.find(delimiter, close + 1);
            if (end == std::string::npos) end = w.size() - 1;
        } else {
            end = w.find(delimiter);
            field = w.substr(0, end);
            const size_t quote = field.find('"');
            if (quote != std::string::npos) field[quote] = '\'';
        }
        w = end + 1 < w.size() ? w.substr(end + 1) : std::string();
        fields.push_back(std::move(field));
    }
    return fields;
}

std::string GetEmail(std::string_view line) {
    size_t cut = line.find('\t');
    if (cut == std::string_view::npos) cut = line.find(',');
    return std::string(line.substr(0, cut));
}

char DetectDelimiter(std::string_view line, char neither) {
    if (line.find('\t') != std::string_view::npos) return '\t';
    if (line.find(',') != std::string_view::npos) return ',';
    return neither;
}

std::string PurifyAddressForSending(std::string_view address, bool& skip) {
    std::string text = Trim(InsideAngles(RemoveChar(address, '"')));
    skip = text.empty() || text.find_first_of(" ,;") != std::string::npos || !DotAfterFirstAt(text);
    return text;
}

std::string PurifyLineForList(std::string_view line, char delimiter, bool domainOrder, bool& skip) {
    skip = false;
    std::string address(line), rest;
    if (delimiter != 0) {
        const size_t cut = address.find(delimiter);
        if (cut != std::string::npos) {
            rest = address.substr(cut);
            address.resize(cut);
        }
    }
    address = RemoveChar(address, '"');
    if (!address.empty() && address.front() == '>') address.erase(0, 1);
    if (!address.empty() && address.back() == '<') address.pop_back();
    address = Trim(address);
    if (address.find('<') != std::string::npos) address = Trim(InsideAngles(address));
    if (address.empty() || address.find_first_of(" ,;:") != std::string::npos) skip = true;
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0) {
        skip = true;
        return address;
    }
    if (!DotAfterFirstAt(address)) skip = true;
    const size_t question = address.find('?', at + 1);
    if (question != std::string::npos) address.resize(question);
    if (address.size() > 7 && LowerCase(address).find("mailto:") != std::string::npos) address.erase(0, 7);
    if (domainOrder) {
        const size_t first = address.find('@');
        if (first != std::string::npos) address = address.substr(first + 1) + "@" + address.substr(0, first);
    }
    return address + rest;
}

std::string UndoReversal(std::string_view line, char delimiter) {
    std::string head(line), rest;
    if (delimiter != 0) {
        const size_t cut = head.find(delimiter);
        if (cut != std::string::npos) {
            rest = head.substr(cut);
            head.resize(cut);
        }
    }
    const size_t at = head.find('@');
    if (at != std::string::npos) head = head.substr(at + 1) + "@" + head.substr(0, at);
    return head + rest;
}

std::string PurifyIdForSending(std::string_view id, int64_t recordNumber, std::string& warnings) {
    std::string out(id);
    for (char& c : out)
        if (std::strchr(" ~/+\\'.,:;?#", c) && c != 0) c = '-';
    if (out != id)
        warnings += "Invalid ID # in record " + IntegerText(recordNumber) + ":  \"" + std::string(id) +
                    "\" was sent as \"" + out + "\"\r\n";
    return out;
}

std::string PurifyIdForList(std::string_view id) {
    static constexpr std::string_view kForbidden = " ~!@#$%^&*()-=+`{}[]:;'<>,.?/";
    std::string out(id);
    for (char& c : out)
        if (kForbidden.find(c) != std::string_view::npos) c = '_';
    return out;
}

void SortLines(std::vector<std::string>& lines) {
    ShellSortFromOne(lines, [](const std::string& line) -> const std::string& { return line; });
}

std::string RandomNineDigits() {
    // Uniform over 0..999,999,999: draws at or above the largest multiple of
    // 10^9 below 2^32 are drawn again.
    constexpr uint32_t kLimit = 4'000'000'000u;
    uint32_t value = 0;
    for (;;) {
        ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value) && value < kLimit) break;
        if (got < 0 && errno != EINTR) throw std::runtime_error("The system's random source cannot be read.");
    }
    std::string digits = std::to_string(value % 1'000'000'000u);
    return std::string(9 - digits.size(), '0') + digits;
}

std::string RespondentIds::Next() {
    for (;;) {
        std::string id = RandomNineDigits();
        if (taken_.insert(id).second) return id;
    }
}

std::string CompleteListName(std::string_view name, std::string_view folder) {
    if (name.find_first_of("/\\:") != std::string_view::npos) return std::string(name);
    if (folder.empty()) return std::string(name);
    std::string path(folder);
    if (path.back() != '/') path += '/';
    return path + std::string(name);
}

std::string WithListExtension(std::string name, std::string_view extension) {
    const std::string tail =
        name.size() >= 4 ? LowerCase(std::string_view(name).substr(name.size() - 4)) : LowerCase(name);
    if (tail != extension) name += extension;
    return name;
}

bool ReadListLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    std::string bytes;
    lines.clear();
    if (!ReadWholeFile(path, bytes, &error)) return false;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return true;
}

bool WriteListLines(const std::string& path, const std::vector<std::string>& lines, bool append,
                    std::string& error) {
    std::string bytes;
    if (append && !ReadWholeFile(path, bytes, &error)) return false;
    size_t size = bytes.size();
    for (const auto& line : lines)
        size += line.size() + 2;
    bytes.reserve(size);
    for (const auto& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    FileResult result = ReplaceFile(path, bytes);
    if (!result) error = result.Message;
    return result.Ok;
}

std::string ReportText(std::string_view heading, size_t ruleLength, std::string_view items) {
    std::string text(heading);
    text += "\r\n";
    text += std::string(ruleLength, '-');
    text += "\r\n\r\n";
    text += items;
    text += "\r\n";
    return text;
}
