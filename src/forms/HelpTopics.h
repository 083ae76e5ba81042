#pragma once
// Help topics of the main windows: Help > Contents (F1) and the toolbar's Help
// button open the page of the window they are in ("<number>.html" in the help
// folder). Dialogs keep their own numbers beside their Help buttons.

inline constexpr int kDesignWindowHelp = 10;
inline constexpr int kCodebookGridHelp = 49;
inline constexpr int kAnalysisWindowHelp = 100;
inline constexpr int kDataManagerHelp = 600;
inline constexpr int kResultsWindowHelp = 700;
inline constexpr int kChartWindowHelp = 710;
