#pragma once
// Measuring, wrapping and shortening labels for the results tables, in the
// results font (setting ResultsFontName of the settings given) through the
// platform's text measurer. Procedures call them through their ResultsWriter.

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/output/ResultsWriter.h"

struct SettingsValues;

// The characters after which a label may be broken.
inline constexpr std::string_view kLabelBreakCharacters = " ./-,?:+*@!%)]_#;";
// WrapLabel stores at most this many lines; the rest of a longer label is dropped.
inline constexpr int kMaxWrappedLines = kWrappedLinesSize - 1;

// Width in twips of the text on one line: the measured width x 1.05, truncated.
int32_t MeasureTextWidth(const SettingsValues& settings, std::string_view text, float fontSize);

// Height in twips of the text laid out at `width` twips: paragraphs split at
// line feeds, lines broken after blanks (a word wider than the width is
// broken between characters), each line the measurer's line height.
int32_t MeasureText(const SettingsValues& settings, std::string_view text, float fontSize, int32_t width);

// Splits the text into lines no wider than maxWidth, in lines[1..count]; "|"
// forces a break. Returns the count (1 to kMaxWrappedLines). Every line takes
// at least one character, so a width narrower than a character still ends.
int WrapLabel(const SettingsValues& settings, std::string_view text, float fontSize, int32_t maxWidth,
              WrappedLineArray& lines);

// Shortens the text to its longest beginning narrower than `width`, ending in
// "..." when the TruncateDots setting is on; a narrower text stays as it is.
void TruncateWithDots(const SettingsValues& settings, std::string& text, float fontSize, int32_t width);
