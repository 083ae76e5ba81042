#pragma once
// The 27 calculator dialogs as computations: each takes what the user typed
// (box texts or grid cell texts) and gives the outcome the dialog shows: a
// refusal (a beep with the focus on a box or the grid), or an answer and the
// clipboard text. The windows only carry texts in and out.

#include <optional>
#include <string>
#include <vector>

// The grid as the user filled it: cells[row][column] for the data rows and
// data columns (row 0 is data row 1); an empty text is a blank cell. Rows and
// columns the user never reached may be missing.
using GridCells = std::vector<std::vector<std::string>>;

struct CalcOutcome {
    // 0 when the calculation went through; the 1-based box refused; or
    // kGridRefused when the grid (or a cell of it) was refused.
    int refusedBox = 0;
    bool beep = false;
    // A new answer text; nothing keeps the one on show.
    std::optional<std::string> answer;
    // A new clipboard text; nothing leaves the clipboard alone.
    std::optional<std::string> clipboard;
    // The analysis-of-variance dialog's results table (rows of six cells).
    std::vector<std::vector<std::string>> table;

    bool Refused() const { return refusedBox != 0; }
};
inline constexpr int kGridRefused = -1;

using BoxTexts = std::vector<std::string>;

// Dialogs with input boxes (box 1 first).
CalcOutcome CalculateNormalProbability(const BoxTexts& boxes);    // Distr1a
CalcOutcome CalculateCriticalZ(const BoxTexts& boxes);            // Distr1b
CalcOutcome CalculateNormalRange(const BoxTexts& boxes);          // Distr1c
CalcOutcome CalculateTProbability(const BoxTexts& boxes);         // Distr2a
CalcOutcome CalculateCriticalT(const BoxTexts& boxes);            // Distr2b
CalcOutcome CalculateTRange(const BoxTexts& boxes);               // Distr2c
CalcOutcome CalculateFProbability(const BoxTexts& boxes);         // Distr3a
CalcOutcome CalculateCriticalF(const BoxTexts& boxes);            // Distr3b
CalcOutcome CalculateChiSquareProbability(const BoxTexts& boxes); // Distr4a
CalcOutcome CalculateCriticalChiSquare(const BoxTexts& boxes);    // Distr4b
CalcOutcome CalculateFisherExact(const BoxTexts& boxes);          // Counts2
CalcOutcome CalculateBinomial(const BoxTexts& boxes);             // Counts3
CalcOutcome CalculatePoisson(const BoxTexts& boxes);              // Counts4
CalcOutcome CalculateOneSamplePercents(const BoxTexts& boxes);    // Percent1
CalcOutcome CalculateTwoSamplePercents(const BoxTexts& boxes);    // Percent2
CalcOutcome CalculatePercentInterval(const BoxTexts& boxes);      // Percent3
CalcOutcome CalculateIndependentT(const BoxTexts& boxes);         // Means2
CalcOutcome CalculateMeanInterval(const BoxTexts& boxes);         // Means3
CalcOutcome CalculatePopulationMean(const BoxTexts& boxes);       // Means4
CalcOutcome CalculateTwoDeviations(const BoxTexts& boxes);        // Means5
CalcOutcome CalculatePercentSampleSize(const BoxTexts& boxes);    // Sample1
CalcOutcome CalculateMeanSampleSize(const BoxTexts& boxes);       // Sample2

// Grid dialogs.
enum class CorrelationMethod { Pearson = 0, Spearman = 1, Regression = 2 };
CalcOutcome CalculateCorrelation(const GridCells& cells, CorrelationMethod method); // Correl
CalcOutcome CalculateChiSquareTable(const GridCells& cells, bool useYates);         // Counts1
// populationText: the optional population size box.
CalcOutcome CalculateSampleStatistics(const GridCells& cells, const std::string& populationText); // Means0
CalcOutcome CalculateMatchedPairs(const GridCells& cells);                                        // Means1
CalcOutcome CalculateGroupAnova(const GridCells& cells);                                          // Means6

// The dialogs with input boxes as the menu window opens them.
struct BoxDialogDefinition {
    const char* name;                   // the dialog's own name ("Distr1a")
    const char* caption;                // its window caption
    std::vector<const char*> questions; // the label of each box, box 1 first
    int helpContext;
    CalcOutcome (*calculate)(const BoxTexts&);
    // The box that comes after Exit in the tab order (0: none).
    int boxAfterExit = 0;
    // Fisher's test: a prompt above a 2 x 2 table of boxes instead of questions.
    bool twoByTwo = false;
    // Enter presses Calculate (the dialog's default button).
    bool calculateIsDefault = false;
};
const std::vector<BoxDialogDefinition>& BoxDialogs();
const BoxDialogDefinition* FindBoxDialog(const std::string& name);
