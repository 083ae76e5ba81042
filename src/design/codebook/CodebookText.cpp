#include "design/codebook/CodebookText.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

// Where WrapText may break a line (the character stays on the line).
constexpr std::string_view kWrapBreakCharacters = " ./-,?:+*@!%)]|_#;";
// What a form field adds to a text's width.
constexpr int32_t kFieldMargin = 50;

int32_t TextWidth(std::string_view text, const FontSpec& font) {
    return CLngClamped(Platform().measurer->TextWidth(text, font));
}

// Width of a text as a form field measures it (saturating, like the width
// itself, so that a text too wide to measure never comes out narrow).
int32_t FieldTextWidth(std::string_view text, const FontSpec& font) {
    const int64_t width = static_cast<int64_t>(TextWidth(text, font)) + kFieldMargin;
    return static_cast<int32_t>(std::min<int64_t>(width, std::numeric_limits<int32_t>::max()));
}

} // namespace

ResponseLineOptions ResponseLineOptionsFromSettings() {
    const SettingsValues& settings = Settings();
    return {settings.VTFValidCodes, settings.VTFValueLabels, settings.VTFSkipCodes};
}

FontSpec DesignFontFromSettings() {
    FontSpec font;
    font.name = Settings().DesignFontName;
    font.pointSize = Settings().DesignFontSize;
    return font;
}

void SplitResponseLines(std::string& text, const ResponseLineOptions& options, const FontSpec& designFont,
                        std::vector<std::string>& lines, int32_t& width) {
    text = RTrim(text);
    if (!text.ends_with(CRLF)) text += CRLF;

    lines.clear();
    size_t p = 0;
    do {
        const size_t end = text.find(CRLF, p);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(p, end - p));
        p = end + CRLF.size();
    } while (p + 1 < text.size());

    width = 0;
    for (std::string& line : lines) {
        std::string skip;
        const size_t semicolon = line.find(';');
        if (semicolon != std::string::npos) {
            skip = line.substr(semicolon);
            skip = RTrim(skip);
            line.erase(semicolon);
            line = RTrim(line);
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos && options.VTFValueLabels == 0) line.erase(equals);
        if (options.VTFValidCodes == 0) line.clear();
        if (options.VTFSkipCodes != 0) line += " " + skip;
        width = std::max(width, TextWidth(line, designFont));
    }
    lines.erase(
        std::remove_if(lines.begin(), lines.end(), [](const std::string& line) { return line.empty(); }),
        lines.end());
}

int32_t MeasureResponseColumn(const std::vector<std::string>& lines, int perColumn, int k,
                              const FontSpec& designFont) {
    int32_t width = 0;
    if (perColumn < 1 || k < 1) return width;
    const size_t first = static_cast<size_t>(perColumn) * static_cast<size_t>(k - 1);
    const size_t last = std::min(lines.size(), static_cast<size_t>(perColumn) * static_cast<size_t>(k));
    for (size_t i = first; i < last; ++i)
        width = std::max(width, FieldTextWidth(lines[i], designFont));
    return width;
}

int FitTextLength(std::string_view text, int32_t width, const FontSpec& designFont) {
    int length = static_cast<int>(text.size());
    int low = 1;
    int high = length;
    while (high - low >= 2) {
        const int m = low + (high - low) / 2;
        length = m;
        const int32_t w = FieldTextWidth(text.substr(0, static_cast<size_t>(m)), designFont);
        if (w > width) {
            high = m;
        } else if (w < width) {
            low = m;
        } else {
            break;
        }
    }
    return length;
}

bool WrapText(std::string& text, int32_t width, const FontSpec& designFont, std::vector<std::string>& lines) {
    lines.clear();
    if (text.empty()) {
        lines.emplace_back(" ");
        return true;
    }
    text = ReplaceAll(text, CRLF, "  ");
    std::string_view rest = text;
    for (;;) {
        rest = TrimBlanks(rest);
        if (FieldTextWidth(rest, designFont) <= width) {
            if (static_cast<int>(lines.size()) >= kMaxWrapLines) return false;
            lines.emplace_back(rest);
            return true;
        }
        const size_t n = static_cast<size_t>(FitTextLength(rest, width, designFont));
        size_t lineLength = n;
        for (size_t k = n; k >= 1; --k) {
            if (kWrapBreakCharacters.find(rest[k - 1]) != std::string_view::npos) {
                lineLength = k;
                break;
            }
        }
        if (static_cast<int>(lines.size()) >= kMaxWrapLines) return false;
        lines.emplace_back(rest.substr(0, lineLength));
        if (lineLength >= rest.size()) return true;
        rest.remove_prefix(lineLength);
    }
}

void EndRTFLine(std::string& rtfBuffer, int32_t& pagePosition, int32_t lineHeight) {
    rtfBuffer += "\\par ";
    pagePosition += lineHeight;
}

void ReplaceLineFeeds(std::string& text) {
    text = ReplaceAll(text, "\n", LineBreakMarker);
}

void StripHtmlTags(std::string& text) {
    // One pass: no "<" stands before a replaced tag, so each search goes on
    // behind the last one.
    std::string untagged;
    untagged.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        const size_t open = text.find('<', pos);
        if (open == std::string::npos) break;
        const size_t close = text.find('>', open);
        if (close == std::string::npos) break;
        untagged.append(text, pos, open - pos);
        untagged += ' ';
        pos = close + 1;
    }
    untagged.append(text, pos, std::string::npos);
    text = std::move(untagged);
    std::string collapsed;
    collapsed.reserve(text.size());
    for (char c : TrimBlanks(text)) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += c;
    }
    text = std::move(collapsed);
}

std::string GetVariableName(int16_t n) {
    if (n >= 0 && n < kCodebookTableSize && !Codebook().VarNames[n].empty()) return Codebook().VarNames[n];
    return "V" + NumberToText(n);
}

std::string GetVariableLabel(int16_t n) {
    if (n >= 0 && n < kCodebookTableSize && !Codebook().VarQuestions[n].empty())
        return Codebook().VarQuestions[n];
    return "Listing of: " + GetVariableName(n);
}
