/*
 * Computes the window's panel positions from its size and the list ratio, and turns a dropped
 * splitter position back into a ratio.
 */
#include "analysis/window/AnalysisLayout.h"

#include <cmath>
#include <cstdlib>

std::optional<AnalysisLayout> ComputeAnalysisLayout(int width, int height, int toolbarHeight, double ratio,
                                                    bool showList) {
    AnalysisLayout l;
    l.splitterLeft = static_cast<int>(std::lround(width - width * ratio));
    int b = 0;
    int a = 0;
    if (showList) {
        // For width 10000 and ratio 0.2 the splitter starts at 8000 and b is 2100, so the list
        // begins at 7700, the splitter moves to 7550 and the text is 7425 wide.
        b = static_cast<int>(std::lround(width - l.splitterLeft + 100.0));
        if (width / 2.0 < b) b = static_cast<int>(std::lround(width / 2.0));
        a = 200;
        l.splitterVisible = true;
    }
    if (height < kMinimumLayoutHeight || width < kMinimumLayoutWidth) return std::nullopt;
    l.listTop = toolbarHeight + 50;
    l.listWidth = b;
    l.listLeft = width - b - a;
    l.listHeight = std::abs(height - 1300);
    if (showList) l.splitterLeft = l.listLeft - 50 - a / 2;
    l.textTop = toolbarHeight + 50;
    l.textLeft = 100;
    l.textWidth = width - b - a - 200 - 75;
    l.textHeight = std::abs(height - toolbarHeight - 50 - 750);
    return l;
}

double ListRatioForSplitter(int left, int width) {
    // A width of 0 would divide by zero, so the default share stands in.
    if (width <= 0) return kDefaultListRatio;
    return 1.0 - static_cast<double>(left) / width;
}

int EffectiveHangingIndent(int hangingIndent) {
    return hangingIndent < 100 ? 100 : hangingIndent;
}
