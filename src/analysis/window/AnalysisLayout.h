#pragma once
// Where the analysis window puts its procedure text, its variable list and
// the splitter between them, in twips, for a window W wide and H high under a
// toolbar T high. The list takes the share `ratio` of the width right of the
// splitter (100 twips more, at most half the window).

#include <optional>

struct AnalysisLayout {
    int splitterLeft = 0;
    bool splitterVisible = false;
    int listLeft = 0, listTop = 0, listWidth = 0, listHeight = 0;
    int textLeft = 0, textTop = 0, textWidth = 0, textHeight = 0;
};

inline constexpr double kDefaultListRatio = 0.2;
inline constexpr int kMinimumLayoutHeight = 650;
inline constexpr int kMinimumLayoutWidth = 400;

// Nothing for a window below 650 by 400 twips: it keeps its layout.
std::optional<AnalysisLayout> ComputeAnalysisLayout(int width, int height, int toolbarHeight, double ratio,
                                                    bool showList);

// The list's share after the splitter was dropped with its left edge at `left`.
double ListRatioForSplitter(int left, int width);

// The hanging indent the editor uses: at least 100 twips.
int EffectiveHangingIndent(int hangingIndent);
