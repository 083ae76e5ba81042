#pragma once
// The print options of the procedure being run: font size, margins,
// orientation, first page, zoom, paper saving, fractional counts and
// weighting, read from its option text. They change the run's own copy of
// the settings for one procedure; a value marked permanent ("!") is kept for
// the rest of the run and collected, so that the run loop can give it to the
// program's settings. Nothing here touches the program's settings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SettingsValues;

// What the options marked "!" keep beyond their procedure, as settings
// values; empty members were not asked for.
struct PermanentPrintChanges {
    std::optional<float> ResultsFontSize; // PI
    std::optional<int16_t> LeftMargin;    // LM .. BM, twips
    std::optional<int16_t> RightMargin;
    std::optional<int16_t> TopMargin;
    std::optional<int16_t> BottomMargin;
    std::optional<int16_t> PaperWidth; // OR: the paper as the option left it
    std::optional<int16_t> PaperHeight;
    std::optional<int16_t> ResultsZoom; // ZF, only while LocalZoom is 0
    std::optional<int16_t> SavePaper;   // EC
    std::optional<int16_t> FractionalCounts;
    std::optional<std::string> WeightOption; // WT ("N": none)

    bool Empty() const;
    bool operator==(const PermanentPrintChanges&) const = default;
};

// The run's print state: the settings as the user left them (with what
// permanent options changed), from which the run's print settings are put
// back after each procedure.
struct PrintRunState {
    float BasePitch = 0;            // results font size before zoom; 0 when not in use
    int16_t OrientationSwapped = 0; // -1: paper width and height swapped for one procedure
    float SavedResultsFontSize = 0;
    int16_t SavedLeftMargin = 0;
    int16_t SavedRightMargin = 0;
    int16_t SavedTopMargin = 0;
    int16_t SavedBottomMargin = 0;
    int16_t SavedPaperWidth = 0;
    int16_t SavedPaperHeight = 0;
    int16_t SavedFractionalCounts = 0;
    std::string SavedWeightOption;
    // Collected over the run; the run loop takes them (TakePermanentPrintChanges).
    PermanentPrintChanges Permanent;
};

// The print state at the start of a run over `settings` (the run's copy).
PrintRunState StartPrintRun(const SettingsValues& settings);

// What a procedure's print options give its run. Margins are twips;
// orientation 1 portrait, 2 landscape; pitch 0 means "not given".
struct PrintOptions {
    double pitch = 0;
    int16_t leftMargin = 0;
    int16_t rightMargin = 0;
    int16_t topMargin = 0;
    int16_t bottomMargin = 0;
    int16_t orientation = 1;
    double firstPageNumber = 0;
    double zoom = 1;
    int16_t ecologyFlag = 0; // -1: save paper (no page breaks) in this procedure
};

// The one reading of print options for every procedure, through the option
// text reader (OptionText.h): PI font size (4..48), LM RM TM BM margins in
// inches (0..2), OR orientation (L/P), PG first page (> 0), ZF zoom percent
// (25..200), EC paper saving (Y/N), FC fractional counts (Y/N), WT weighting
// variable (N: none); codes in capitals, each a whole item. Starts from the
// run's `settings` and changes them for this procedure (margins, paper size,
// FractionalCounts, WeightOption); a value ending in "!" also goes into the
// saved copies of `run` and its Permanent changes (ZF and EC into the run's
// settings too). `firstPageNumber` comes back unless PG is given (callers
// pass the writer's PageNumber). The results font size is never changed
// here: PI and ZF give this procedure's pitch and zoom.
PrintOptions ParsePrintOptions(std::string_view procedureOptions, double firstPageNumber,
                               SettingsValues& settings, PrintRunState& run);

// After each procedure: the run's print settings go back to the saved copies
// (margins, FractionalCounts, WeightOption; a paper swapped for one
// procedure is swapped back; the results font size from BasePitch, or from
// its saved copy when no valid pitch was read).
void RestorePrintSettings(SettingsValues& settings, PrintRunState& run);

// Writes the permanent changes into `settings` (the run loop: the program's
// settings).
void ApplyPermanentPrintChanges(const PermanentPrintChanges& changes, SettingsValues& settings);
// The run's permanent changes so far, which are then forgotten.
PermanentPrintChanges TakePermanentPrintChanges(PrintRunState& run);
