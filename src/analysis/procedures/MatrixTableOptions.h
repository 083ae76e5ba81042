#pragma once
// The table options that the matrix procedures (PCA, LOGIT, PROBIT) read
// alike, and the reading of one option item. A key counts at its first item
// that has "=" after it, in exact case; a value outside the accepted ones
// leaves the option as it was.

#include <optional>
#include <string_view>

struct MatrixTableOptions {
    int Labeling = 0;                      // LB: 1 question, 2 name, 3 number; 0 unset
    float ColumnSpacing = 0.1f;            // CS, inches
    float ColumnWidth = 0.75f;             // CW, inches
    float LabelWidth = 1.5f;               // LW, inches
    bool ExtraWidth = false;               // EW (no effect)
    double Zoom = 1;                       // ZF, as a fraction
    int StatisticWidth = 1080;             // DW, twips
    bool SpacerRows = false;               // C1
    int DecimalPlaces = 3;                 // DP
    bool CorrelationProbabilities = false; // CP
    int FileHandling = 0;                  // FH: 1 never merge, 2 ask, 3 merge; 0 not given
};

// The value text of the first item "KEY=" that has something after "=".
std::optional<std::string_view> OptionItemValue(std::string_view text, std::string_view key);

// A Y or N item sets or clears `setting`; any other value leaves it.
void ApplyYesNoItem(bool& setting, std::optional<std::string_view> value);

// Applies the table items (LB CS CW LW EW ZF DW C1 DP CP FH) of one option
// text. `localZoom` is the LocalZoom setting: a ZF item counts only while it
// is on.
void ApplyMatrixTableOptionText(MatrixTableOptions& options, std::string_view text, bool localZoom);
