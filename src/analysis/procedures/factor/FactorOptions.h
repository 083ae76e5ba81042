#pragma once
// The options of the FACTOR procedure, read from option texts (the stored
// defaults first, then the procedure's own), and the settings the run works
// with once the options that were never given have their fallbacks.

#include <string_view>

struct FactorOptions {
    bool MeanSubstitution = false;           // MS
    bool Descriptives = false;               // DS
    bool SimpleCorrelations = false;         // SC
    int SolutionType = 0;                    // TY: 1 varimax, 2 power vector, 0 not given
    double Diagonal = 0;                     // DI: 1 units, 2 highest row correlation, 3 highest R-squared
    bool PrincipalComponents = false;        // PC
    double IterationLimit = 0;               // 10 x IT, for the extraction and both rotations
    int FactorCount = 0;                     // NF
    int RotationFactorCount = 0;             // NF, 0 with EX 2 or 3
    double Tolerance = 0;                    // TL
    double MinimumProportion = 0;            // MP as a fraction
    float RotationAngle = 0;                 // RF, degrees
    double ExitCriterion = 0;                // EX
    double ProportionToExplain = 0;          // PR as a fraction
    bool CrossFactor = false;                // CR
    bool Oblique = false;                    // OS
    bool ObliqueCorrelations = false;        // OC
    double ObliqueTolerance = 0;             // OT
    bool SaveScores = false;                 // SS
    float ColumnSpacing = 0;                 // CS, inches
    float ColumnWidth = 0;                   // CW, inches
    float LabelWidth = 0;                    // LW, inches
    bool ExtraWidth = false;                 // EW: kept, not used
    double Zoom = 0;                         // ZF as a fraction; 0 not given
    int DescriptiveWidth = 0;                // DW, twips
    bool BlankRowBeforeCorrelations = false; // C1
    int DecimalPlaces = 0;                   // DP
    bool CorrelationProbabilities = false;   // CP
    int SavedVariablesHandling = 0;          // FH: 1, 2 or 3; 0 not given
    int Labeling = 0;                        // LB: 1 question, 2 name, 3 number
};

// Applies one option text: each key at its first occurrence followed by
// "=", exact case; a value that is not accepted leaves the option as it was.
void ApplyFactorOptionText(FactorOptions& options, std::string_view text, bool localZoom);

// After both texts: EX 2 or 3 clears the rotation count, MP and PR become
// fractions.
void FinishFactorOptions(FactorOptions& options);

// What the run works with: every option a run cannot go without has a
// fallback when neither the stored defaults nor the procedure give it.
struct FactorSettings {
    int SolutionType = 1;     // varimax
    int Diagonal = 1;         // units
    int IterationLimit = 500; // per component, per rotation
    double Tolerance = 1e-6;
    int ExitCriterion = 3;        // next factor below the minimum share
    double MinimumProportion = 0; // 0: 1 / p, the share of one variable
    double ProportionToExplain = 0.75;
    float RotationAngle = 0.1f;
    double ObliqueTolerance = 0.1;
    int DecimalPlaces = 3;
    float ColumnSpacing = 0.1f;
    float ColumnWidth = 0.7f;
    float LabelWidth = 1.0f;
};
FactorSettings SettingsOf(const FactorOptions& options, int variables);
