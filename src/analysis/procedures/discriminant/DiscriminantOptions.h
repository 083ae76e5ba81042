#pragma once
// The options of the DISCRIMINANT procedure, read from option texts (the
// stored defaults first, then the procedure's own), the prior-probability
// list, and the settings a run works with once the options that were never
// given have their fallbacks.

#include <string>
#include <string_view>
#include <vector>

enum class PriorMode { Equal, GroupSizes, List };

struct PriorPair {
    std::string Code;
    double Value = 0;
};

struct DiscriminantOptions {
    bool MeanSubstitution = false;           // MS
    int Descriptives = 0;                    // DS: 0 none, 1 all groups, 2 each group, 3 both
    bool ClassificationMatrix = false;       // CM
    bool CoefficientsTable = false;          // CO
    bool SimpleCorrelations = false;         // SC
    bool CanonicalVariables = false;         // CV
    bool GroupMeans = false;                 // GM
    bool IncorrectClassifications = false;   // IC
    double FEnter = 0;                       // FE
    double FRemove = 0;                      // FR
    double Forced = 0;                       // FO
    double StepLimit = 0;                    // SL
    bool PrintSteps = false;                 // PS
    bool SummaryTable = false;               // ST
    bool PredictMode = false;                // PR
    PriorMode Priors = PriorMode::Equal;     // PP
    std::vector<PriorPair> PriorList;        // PP=(code=value ...)
    bool SaveVariables = false;              // SP
    bool GroupsFromData = false;             // CC: L labels only, D labels and data values
    int Labeling = 0;                        // LB: 1 question, 2 name, 3 number
    int DecimalPlaces = 0;                   // DP
    float ColumnSpacing = 0;                 // CS, inches
    float ColumnWidth = 0;                   // CW, inches
    float LabelWidth = 0;                    // LW, inches
    bool ExtraWidth = false;                 // EW: kept, not used
    double Zoom = 0;                         // ZF as a fraction; 0 not given
    int DescriptiveWidth = 0;                // DW, twips
    bool BlankRowBeforeCorrelations = false; // C1
    int SavedVariablesHandling = 0;          // FH: 1, 2 or 3; 0 not given
    bool CorrelationProbabilities = false;   // CP
    // Which of the keys with no usable zero were given.
    bool HasFEnter = false, HasFRemove = false, HasStepLimit = false;
};

// Applies one option text: each key at its first place with "=", exact case,
// its value the rest of the text; a value
// that is not accepted leaves the option as it was.
void ApplyDiscriminantOptionText(DiscriminantOptions& options, std::string_view text, bool localZoom);

// Reads a PP value into the options: "A" (priors from the group sizes) or a
// parenthesised list of code=value pairs. A list with a code that is not one
// digit 1-9 or capital letter, or a value that is not a positive number,
// gives equal priors; any other value leaves the priors as they were.
void ApplyPriorOption(DiscriminantOptions& options, std::string_view value);

struct DiscriminantSettings {
    double FEnter = 4.0;
    double FRemove = 3.9;
    int Forced = 0;
    int StepLimit = 1000;
    int DecimalPlaces = 3;
    float ColumnSpacing = 0.1f;
    float ColumnWidth = 0.75f;
    float LabelWidth = 1.0f;
    int DescriptiveWidth = 1440; // twips
};
DiscriminantSettings SettingsOf(const DiscriminantOptions& options);
