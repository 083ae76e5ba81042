#pragma once
// The help topics of the windows: a window's Help button, its Help > Contents
// and F1 open "<number>.html" of the help folder. Every number a window hands
// to ShowHelpContext is named here and listed in kHelpTopics, so that one
// list says which pages the help folder must hold.

// Main windows: Help > Contents (F1) and the toolbar's Help button.
inline constexpr int kDesignWindowHelp = 10;
inline constexpr int kCodebookGridHelp = 49;
inline constexpr int kAnalysisWindowHelp = 100;
inline constexpr int kDataManagerHelp = 600;
inline constexpr int kResultsWindowHelp = 700;
inline constexpr int kChartWindowHelp = 710;

// The design window's dialogs and panels.
inline constexpr int kPrintCodebookHelp = 55;
inline constexpr int kDataFilesToAdjustHelp = 60;
inline constexpr int kDataManagerFormHelp = 68;
inline constexpr int kFindHelp = 105;
inline constexpr int kReplaceHelp = 106;
inline constexpr int kInternetSurveyHelp = 340;
inline constexpr int kSpellingHelp = 592;

// The analysis window's dialogs and Help menu.
inline constexpr int kProcedureOptionsHelp = 107;
inline constexpr int kPrintProceduresHelp = 109;
inline constexpr int kRunProceduresHelp = 110;
inline constexpr int kKeywordsHelp = 112;
inline constexpr int kAnalysesHelp = 350;

// The open-ended coder.
inline constexpr int kCoderHelp = 178;

// Import and export, and the data file utilities.
inline constexpr int kImportExportHelp = 252;
inline constexpr int kConcatenateHelp = 259;
inline constexpr int kMergeHelp = 260;
inline constexpr int kAggregateHelp = 261;
inline constexpr int kCheckCodebookHelp = 265;
inline constexpr int kRandomNumbersHelp = 266;
inline constexpr int kSelectRecordsHelp = 269;
inline constexpr int kCompareDataHelp = 270;
inline constexpr int kQuickCodebookHelp = 619;
inline constexpr int kDateFunctionsHelp = 672;
inline constexpr int kCurrencyHelp = 673;
inline constexpr int kMultipleResponseHelp = 874;

// E-mail sending and the list tools.
inline constexpr int kListStatisticsHelp = 610;
inline constexpr int kJoinListsHelp = 611;
inline constexpr int kSplitListHelp = 612;
inline constexpr int kCleanListHelp = 613;
inline constexpr int kAddIdNumbersHelp = 614;
inline constexpr int kNonrespondersHelp = 615;
inline constexpr int kSubtractListHelp = 616;
inline constexpr int kExtractAddressesHelp = 835;
inline constexpr int kMergeEmailListHelp = 836;
inline constexpr int kSendEmailHelp = 839;

// The calculator's dialogs with a data grid (the others carry their numbers
// in the calculator's table of dialogs, BoxDialogs()).
inline constexpr int kCalcChiSquareTableHelp = 288;
inline constexpr int kCalcSampleStatisticsHelp = 298;
inline constexpr int kCalcMatchedPairsHelp = 299;
inline constexpr int kCalcGroupAnovaHelp = 304;
inline constexpr int kCalcRegressionHelp = 305;

struct WindowHelpTopic {
    int number;
    const char* window;
};

inline constexpr WindowHelpTopic kHelpTopics[] = {
    {kDesignWindowHelp, "design window"},
    {kCodebookGridHelp, "design grid"},
    {kAnalysisWindowHelp, "analysis window"},
    {kDataManagerHelp, "data manager"},
    {kResultsWindowHelp, "results window"},
    {kChartWindowHelp, "chart window"},
    {kPrintCodebookHelp, "Print Codebook"},
    {kDataFilesToAdjustHelp, "Special Operation"},
    {kDataManagerFormHelp, "Data Manager Form"},
    {kFindHelp, "Find"},
    {kReplaceHelp, "Replace"},
    {kInternetSurveyHelp, "Internet survey script panel"},
    {kSpellingHelp, "Spelling"},
    {kProcedureOptionsHelp, "procedure options"},
    {kPrintProceduresHelp, "Print Procedures"},
    {kRunProceduresHelp, "Run Procedure(s)"},
    {kKeywordsHelp, "Help > Keywords"},
    {kAnalysesHelp, "Help > Analyses"},
    {kCoderHelp, "Open-Ended Response Coding"},
    {kImportExportHelp, "import and export"},
    {kConcatenateHelp, "Concatenate Data Files"},
    {kMergeHelp, "Merge Variables & Data"},
    {kAggregateHelp, "Aggregate"},
    {kCheckCodebookHelp, "Check Codebook & Data"},
    {kRandomNumbersHelp, "Random Number Table and Random Digit Dialing Table"},
    {kSelectRecordsHelp, "Select Random Records From Data File"},
    {kCompareDataHelp, "Compare Data Files"},
    {kQuickCodebookHelp, "Quick Codebook Creation"},
    {kDateFunctionsHelp, "Date Functions"},
    {kCurrencyHelp, "Currency Conversion"},
    {kMultipleResponseHelp, "Fix Multiple Response Variables"},
    {kListStatisticsHelp, "List Statistics"},
    {kJoinListsHelp, "Join Two or More Lists"},
    {kSplitListHelp, "Split a List"},
    {kCleanListHelp, "Clean, Sort and Eliminate Duplicates"},
    {kAddIdNumbersHelp, "Add ID Numbers to a List"},
    {kNonrespondersHelp, "Create a List of Nonresponders"},
    {kSubtractListHelp, "Subtract One List From Another List"},
    {kExtractAddressesHelp, "Extract E-Mail Addresses"},
    {kMergeEmailListHelp, "Merge an E-Mail List into a Data File"},
    {kSendEmailHelp, "Send E-Mail"},
    {kCalcChiSquareTableHelp, "calculator: Chi-square test"},
    {kCalcSampleStatisticsHelp, "calculator: Mean and standard deviation of a sample"},
    {kCalcMatchedPairsHelp, "calculator: Matched pairs t-test between means"},
    {kCalcGroupAnovaHelp, "calculator: Compare three or more means"},
    {kCalcRegressionHelp, "calculator: Linear regression"},
};
