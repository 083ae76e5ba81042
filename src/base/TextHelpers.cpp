#include "base/TextHelpers.h"

#include <array>
#include <utility>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

bool IsSlash(char c) {
    return c == '\\' || c == '/';
}

// Position (0-based) of the last separator of a path, npos when none.
size_t LastSeparator(std::string_view path) {
    const bool noDrive = !path.empty() && path.front() == '/';
    for (size_t i = path.size(); i-- > 0;) {
        if (IsSlash(path[i]) || (path[i] == ':' && !noDrive)) return i;
    }
    return std::string_view::npos;
}

// The separator to write back: the one the path itself uses.
char SeparatorOf(std::string_view path) {
    if (path.find('\\') != std::string_view::npos) return '\\';
    if (path.find('/') != std::string_view::npos) return '/';
    return '\\';
}

bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view prefix) {
    return text.size() - pos >= prefix.size() && EqualsNoCase(text.substr(pos, prefix.size()), prefix);
}

struct KeptTag {
    std::string_view tag;   // as found, in small letters
    std::string_view inner; // what is written between the brackets
};
constexpr std::array<KeptTag, 9> kKeptTags = {{
    {"<br>", "br /"},
    {"<b>", "b"},
    {"</b>", "/b"},
    {"<u>", "u"},
    {"</u>", "/u"},
    {"<i>", "i"},
    {"</i>", "/i"},
    {"<em>", "em"},
    {"</em>", "/em"},
}};

const KeptTag* KeptTagAt(std::string_view text, size_t pos) {
    for (const KeptTag& t : kKeptTags) {
        if (StartsWithNoCase(text, pos, t.tag)) return &t;
    }
    return nullptr;
}

int SoundClass(char c) {
    switch (c) {
    case 'B':
    case 'F':
    case 'P':
    case 'V':
        return 1;
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z':
        return 2;
    case 'D':
    case 'T':
        return 3;
    case 'L':
        return 4;
    case 'M':
    case 'N':
        return 5;
    case 'R':
        return 6;
    default:
        return 0;
    }
}

} // namespace

size_t CharacterReferenceLength(std::string_view text, size_t pos) {
    size_t i = pos + 1;
    size_t digits = 0;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const size_t maxDigits = hex ? 6 : 7;
        while (i < text.size() && digits <= maxDigits &&
               (hex ? HexDigitValue(text[i]) >= 0 : IsDigit(text[i]))) {
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > maxDigits) return 0;
    } else {
        if (i >= text.size() || !IsAsciiLetter(text[i])) return 0;
        while (i < text.size() && digits < 32 && (IsAsciiLetter(text[i]) || IsDigit(text[i]))) {
            ++i;
            ++digits;
        }
    }
    if (i >= text.size() || text[i] != ';') return 0;
    return i + 1 - pos;
}

void SplitPath(std::string_view path, std::string& folder, std::string& name) {
    const size_t sep = LastSeparator(path);
    if (sep == std::string_view::npos) {
        folder.clear();
        name = std::string(path);
    } else {
        // A ":" stays with the folder, a "\" does not; the root of a Linux
        // path stays "/".
        const size_t folderLength = (path[sep] == ':' || (sep == 0 && path[0] == '/')) ? sep + 1 : sep;
        folder = std::string(path.substr(0, folderLength));
        name = std::string(path.substr(sep + 1));
    }
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
}

void SplitPathWithExtension(std::string_view path, std::string& folder, std::string& fileName) {
    SplitPath(path, folder, fileName);
    const size_t dot = path.rfind('.');
    const size_t sep = LastSeparator(path);
    if (dot != std::string_view::npos && (sep == std::string_view::npos || sep < dot)) {
        fileName += path.substr(dot);
    }
}

void ShortenPath(std::string& path, std::string_view ProjectPath) {
    std::string folder, name;
    SplitPath(path, folder, name);
    const char sep = SeparatorOf(path);
    if (EqualsNoCase(folder, ProjectPath)) {
        path = name;
        return;
    }
    size_t separators = 0;
    for (char c : folder)
        separators += IsSlash(c);
    if (separators == 0) {
        if (!folder.empty() && folder.back() == '.') folder.pop_back();
        path = folder + sep + name;
        return;
    }
    if (separators == 1) {
        // The root of a Linux path already ends with its separator.
        path = IsSlash(folder.back()) ? folder + name : folder + sep + name;
        return;
    }
    const size_t last = folder.find_last_of("\\/");
    const size_t secondLast = folder.find_last_of("\\/", last - 1);
    const std::string tail = folder.substr(secondLast);
    // A Linux path has no drive: the same "drive" as anything.
    const bool sameDrive = folder.front() == '/' ||
                           EqualsNoCase(std::string_view(folder).substr(0, 2), ProjectPath.substr(0, 2));
    const std::string prefix = sameDrive ? std::string("...") : folder.substr(0, 2) + sep + "...";
    path = prefix + tail + sep + name;
}

int FindLastDot(std::string_view text) {
    const size_t dot = text.rfind('.');
    return dot == std::string_view::npos ? 0 : static_cast<int>(dot) + 1;
}

int FindLast(std::string& text, std::string& search, int caseFlag, bool fromEnd) {
    if (caseFlag == 0) {
        text = UpperCase(text);
        search = UpperCase(search);
    }
    if (search.empty()) return 0;
    const size_t hit = text.rfind(search);
    if (hit == std::string::npos) return 0;
    const int position = static_cast<int>(hit) + 1;
    return fromEnd ? static_cast<int>(text.size()) - position + 1 : position;
}

void ReplaceFirst(std::string& text, std::string_view search, std::string_view replacement) {
    if (search.empty()) return;
    const size_t hit = text.find(search);
    if (hit != std::string::npos) text.replace(hit, search.size(), replacement);
}

void ReplaceLineValue(std::string& text, std::string_view marker, std::string_view value) {
    if (marker.empty()) return;
    const size_t hit = LowerCase(text).find(marker);
    if (hit == std::string::npos) return;
    const size_t start = hit + marker.size();
    size_t end = text.find(CRLF, start);
    if (end == std::string::npos) end = text.size();
    text.replace(start, end - start, value);
}

void ReplaceCharCode(std::string& text, int fromCode, int toCode) {
    if (fromCode < 0 || fromCode > 255 || toCode < 0 || toCode > 255) return;
    for (char& c : text) {
        if (static_cast<unsigned char>(c) == fromCode) c = static_cast<char>(toCode);
    }
}

void MarkersToLineBreaks(std::string& text) {
    text = ReplaceAll(text, LineBreakMarker, CRLF);
}

void LineBreaksToMarkers(std::string& text) {
    text = ReplaceAll(text, CRLF, LineBreakMarker);
    if (!text.empty() && !text.ends_with(LineBreakMarker)) text += LineBreakMarker;
}

void BarsToSpaces(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '|') {
            out += text[i];
            continue;
        }
        // Judged on the text as changed so far: earlier bars are already gone.
        const bool last = i + 1 == text.size();
        const bool blankBefore = !out.empty() && out.back() == ' ';
        const bool blankAfter = !last && text[i + 1] == ' ';
        if (!last && !blankBefore && !blankAfter) out += ' ';
    }
    text = std::move(out);
}

void UpperCaseOutsideQuotes(std::string& text) {
    bool inside = false;
    for (char& c : text) {
        if (c == '"') {
            inside = !inside;
        } else if (!inside) {
            c = UpperCaseChar(c);
        }
    }
}

void EscapeHTML(std::string& text) {
    // One pass, so nothing in the text can pose as a protected tag.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '<') {
            if (const KeptTag* t = KeptTagAt(text, i)) {
                out += '<';
                out += t->inner;
                out += '>';
                i += t->tag.size();
                continue;
            }
            out += "&lt;";
        } else if (c == '&') {
            if (const size_t n = CharacterReferenceLength(text, i); n > 0) {
                out.append(text, i, n);
                i += n;
                continue;
            }
            out += "&amp;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (c == '\'') {
            out += "&#39;";
        } else {
            out += c;
        }
        ++i;
    }
    text = std::move(out);
}

void ProtectHTMLTags(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (const KeptTag* t = text[i] == '<' ? KeptTagAt(text, i) : nullptr) {
            out += '\0';
            out += t->inner;
            out += '\1';
            i += t->tag.size();
        } else {
            out += text[i++];
        }
    }
    text = std::move(out);
}

void RestoreHTMLTags(std::string& text) {
    for (char& c : text) {
        if (c == '\0')
            c = '<';
        else if (c == '\1')
            c = '>';
    }
}

int CountCommas(std::string_view text) {
    return static_cast<int>(CountChar(text, ','));
}

void SwapDoubles(double& a, double& b) {
    std::swap(a, b);
}
void SwapSingles(float& a, float& b) {
    std::swap(a, b);
}
void SwapLongs(int32_t& a, int32_t& b) {
    std::swap(a, b);
}
void SwapIntegers(int16_t& a, int16_t& b) {
    std::swap(a, b);
}
void SwapStrings(std::string& a, std::string& b) {
    std::swap(a, b);
}

void Soundex(std::string& text) {
    // The classes are defined on capitals only; mixed-case input would
    // otherwise code as its first letter and zeros.
    const std::string word = UpperCase(std::string_view(text).substr(0, 75));
    std::string code;
    int previous = 0;
    for (size_t i = 0; i < word.size() && code.size() < 5; ++i) {
        int recorded = SoundClass(word[i]);
        if (i > 0 && recorded == previous) recorded = 0;
        previous = recorded;
        if (i == 0) {
            code += word[0];
        } else if (recorded != 0) {
            code += static_cast<char>('0' + recorded);
        }
    }
    code.resize(5, '0');
    text = std::move(code);
}

std::string ColumnLetters(int column) {
    if (column < 1 || column > 702) return {};
    if (column <= 26) return std::string(1, static_cast<char>('A' + column - 1));
    const int first = (column - 1) / 26;
    const int second = (column - 1) % 26 + 1;
    return {static_cast<char>('A' + first - 1), static_cast<char>('A' + second - 1)};
}

int64_t DaysBetween(std::string_view date1, std::string_view date2) {
    const std::optional<CivilDate> d1 = ParseDate(date1);
    const std::optional<CivilDate> d2 = ParseDate(date2);
    if (!d1 || !d2) return -1;
    return DateSerial(*d2) - DateSerial(*d1);
}

std::string MakeDialogFilter(std::string_view description, std::string_view extensions) {
    std::string patterns;
    size_t start = 0;
    while (start <= extensions.size()) {
        size_t end = extensions.find(' ', start);
        if (end == std::string_view::npos) end = extensions.size();
        if (end > start) {
            if (!patterns.empty()) patterns += ';';
            patterns += '*';
            patterns += extensions.substr(start, end - start);
        }
        start = end + 1;
    }
    return std::string(description) + " (" + patterns + ")|" + patterns;
}

std::string OneLineText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "^^";
        } else {
            out += c;
        }
    }
    return out;
}
