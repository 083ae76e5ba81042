#pragma once
// The codebook printout: the codebook in memory as a paginated RTF listing,
// either in full (each variable with its question and value labels) or
// condensed (one line per variable). Every user text goes into the RTF
// through EscapeRtfText.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/NumberText.h"
#include "base/TextMeasurer.h"

struct PrintoutOptions {
    bool VariableLabels = true;
    bool ValueLabels = true;
    bool ValidCodes = false;
    bool SkipCodes = false;
    // None of the four: one line per variable.
    bool Condensed() const { return !VariableLabels && !ValueLabels && !ValidCodes && !SkipCodes; }
};

// The page in twips and the design font.
struct PrintoutPage {
    FontSpec Font;
    int32_t PaperWidth = 12240;
    int32_t PaperHeight = 15840;
    int32_t LeftMargin = 1440;
    int32_t TopMargin = 1440;
    int32_t RightMargin = 1440;
    int32_t BottomMargin = 1440;
};
// The page and font from the settings (margins and paper, DesignFontName/Size).
PrintoutPage PrintoutPageFromSettings();

// The variables a selection such as '1-5 7' or 'V1 - V5, V7' names, in the
// order written. Numbers outside 1..VarCount and backward ranges name
// nothing.
std::vector<int> ParsePrintSelection(std::string_view text);

// The items of a value-label text (lines separated by CR LF) as the printout
// shows them under the options: the label cut off without "Value Labels", a
// code without label dropped without "Valid Codes", " " and the skip part
// added with "Skip Codes"; empty items removed.
std::vector<std::string> PrintoutValueItems(std::string_view text, const PrintoutOptions& options);

// The whole listing of `variables`. `today` dates the header; `progress`
// (may be empty) hears after each variable.
std::string BuildCodebookPrintout(const PrintoutOptions& options, const PrintoutPage& page,
                                  const std::vector<int>& variables, std::string_view studyName,
                                  const CivilDate& today, const std::function<void(int)>& progress = {});
