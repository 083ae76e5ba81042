/*
 * Measures text in the results font and fits it to a width by wrapping or shortening. MeasureText
 * breaks lines by the measurer's raw widths, while WrapLabel and TruncateWithDots decide by
 * MeasureTextWidth, which adds five percent. The same text can therefore break differently in the
 * two. Nothing is kept between calls: each builds its font from the settings and asks the
 * platform's measurer.
 */
#include "analysis/output/TextMeasuring.h"

#include <algorithm>

#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/StringFunctions.h"
#include "startup/Settings.h"

namespace {

constexpr char kLineFeed = '\n';

FontSpec ResultsFont(const SettingsValues& settings, float fontSize) {
    FontSpec font;
    font.name = settings.ResultsFontName;
    font.pointSize = fontSize;
    return font;
}

double RawWidth(std::string_view text, const FontSpec& font) {
    return Platform().measurer->TextWidth(text, font);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Lines one paragraph takes at `width`: blanks at a line's end hang past the
// edge, as in a word processor.
int64_t ParagraphLines(std::string_view p, const FontSpec& font, double width) {
    // An empty paragraph still takes up one line of height.
    if (p.empty()) return 1;
    int64_t lines = 0;
    size_t pos = 0;
    const size_t n = p.size();
    // Each turn lays out one line from pos; next becomes the start of the following line, after
    // the last word that fits and its blanks.
    while (pos < n) {
        ++lines;
        size_t next = std::string_view::npos;
        size_t i = pos;
        size_t firstWordEnd = std::string_view::npos;
        while (i < n) {
            size_t j = i;
            while (j < n && !IsBlank(p[j]))
                ++j;
            const size_t wordEnd = j;
            while (j < n && IsBlank(p[j]))
                ++j;
            if (firstWordEnd == std::string_view::npos) firstWordEnd = wordEnd;
            // Measures only to the end of the word, so the blanks after it cannot push it onto the
            // next line.
            if (RawWidth(p.substr(pos, wordEnd - pos), font) > width) break;
            next = j;
            i = j;
        }
        if (next == std::string_view::npos) {
            // The first word alone is too wide: break it between characters,
            // one character at least.
            size_t k = pos + 1;
            // Stops at the end of the first word, or earlier at the last character that still
            // fits.
            while (k < firstWordEnd && RawWidth(p.substr(pos, k + 1 - pos), font) <= width)
                ++k;
            next = k;
        }
        pos = next;
    }
    return lines;
}

} // namespace

int32_t MeasureTextWidth(const SettingsValues& settings, std::string_view text, float fontSize) {
    const double width = RawWidth(text, ResultsFont(settings, fontSize));
    // A raw width of 1001 becomes 1051.05 and is cut to 1051.
    return CLngClamped(Fix(width * 1.05));
}

int32_t MeasureText(const SettingsValues& settings, std::string_view text, float fontSize, int32_t width) {
    const FontSpec font = ResultsFont(settings, fontSize);
    int64_t lines = 0;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(kLineFeed, start);
        std::string_view paragraph =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Drops the CR of a CR LF pair so that it is not measured as part of the text.
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        lines += ParagraphLines(paragraph, font, width);
        // Leaves only after counting the last paragraph, so text ending in a line feed has one
        // more, empty line: "a" and a line feed count as two.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return CLngClamped(static_cast<double>(lines) * Platform().measurer->LineHeight(font));
}

int WrapLabel(const SettingsValues& settings, std::string_view text, float fontSize, int32_t maxWidth,
              WrappedLineArray& lines) {
    if (text.empty()) {
        // Empty text still gives one line, a single blank, so callers can rely on a count of at
        // least 1.
        lines[1].assign(1, ' ');
        return 1;
    }
    std::string s(text);
    // Both break marks become line feeds, so the loop below looks for one character only. One
    // break at the very end is dropped, as it would only add an empty line.
    std::replace(s.begin(), s.end(), '|', kLineFeed);
    if (!s.empty() && s.back() == kLineFeed) s.pop_back();

    const int smartParse = settings.SmartParse;
    auto width = [&](size_t length) {
        return MeasureTextWidth(settings, std::string_view(s).substr(0, length), fontSize);
    };

    int count = 0;
    for (;;) {
        s = std::string(TrimBlanks(s));
        // A remainder that fits is still not the last line while it holds a forced break.
        if (s.find(kLineFeed) == std::string::npos && MeasureTextWidth(settings, s, fontSize) <= maxWidth) {
            lines[++count] = s;
            break;
        }

        // The characters that fit, or a forced break.
        bool forced = false;
        size_t length = 0;
        size_t fitting = 0;
        for (size_t i = 1; i <= s.size(); ++i) {
            // Tested before the width, so a break directly after the last fitting character still
            // counts. For "ab|cd" length is 2 and the mark is erased, leaving "cd" for the next
            // turn.
            if (s[i - 1] == kLineFeed) {
                length = i - 1;
                s.erase(i - 1, 1);
                forced = true;
                break;
            }
            if (width(i) > maxWidth) {
                fitting = i - 1;
                break;
            }
        }

        bool hyphen = false;
        if (!forced) {
            size_t breakAt = 0;
            // Searches backwards for the last break character that fits; that character stays on
            // the current line.
            for (size_t j = fitting; j >= 1; --j) {
                if (kLabelBreakCharacters.find(s[j - 1]) != std::string_view::npos) {
                    breakAt = j;
                    break;
                }
            }
            length = breakAt;
            // SmartParse is the percentage of maxWidth a line must reach to be broken at a break
            // character. With 50 and a maxWidth of 2000, a line under 1000 is refused and the word
            // is split instead; 0 turns the test off.
            if (breakAt > 0 && smartParse != 0 &&
                static_cast<double>(width(breakAt)) < static_cast<double>(maxWidth) * smartParse / 100.0)
                length = 0;
            if (length == 0) {
                // Split the word: what fits less one character, and a hyphen.
                size_t over = s.size();
                for (size_t i = 1; i <= s.size(); ++i) {
                    if (width(i) > maxWidth) {
                        over = i;
                        break;
                    }
                }
                // At least one character a line, so a column narrower than
                // three characters still gets through the label.
                length = over >= 3 ? over - 2 : 1;
                hyphen = length < s.size();
            }
        }

        std::string line(TrimRightBlanks(std::string_view(s).substr(0, length)));
        if (hyphen) line += '-';
        lines[++count] = line;
        // The count limit also keeps the index within the 26 entries of WrappedLineArray.
        if (length >= s.size() || count >= kMaxWrappedLines) break;
        s.erase(0, length);
    }
    return count;
}

void TruncateWithDots(const SettingsValues& settings, std::string& text, float fontSize, int32_t width) {
    // The comparison is strict, so a text exactly as wide as the limit is shortened too.
    if (MeasureTextWidth(settings, text, fontSize) < width) return;
    const bool dots = settings.TruncateDots != 0;
    const int32_t allowance = dots ? MeasureTextWidth(settings, "...", fontSize) : 0;
    size_t keep = 0;
    for (size_t length = text.size(); length >= 1; --length) {
        // Tries ever shorter beginnings, leaving room for the dots: with a width of 1000 and dots
        // of 90, the beginning must measure under 910. If none fits, keep stays 0 and only the
        // dots, if turned on, remain.
        if (MeasureTextWidth(settings, std::string_view(text).substr(0, length), fontSize) <
            width - allowance) {
            keep = length;
            break;
        }
    }
    text.resize(keep);
    if (dots) text += "...";
}
