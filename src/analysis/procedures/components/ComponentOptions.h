#pragma once
// The options of PCA, read from option texts (the stored defaults first,
// then the procedure's own items). A key counts at its first item that has
// "=" after it, in exact case; a value outside the accepted ones leaves the
// option as it was.
//
// The matrix, the decimals and the column widths have built-in defaults, so
// a user whose stored defaults lack them still gets components and readable
// tables.

#include <string_view>

enum class ComponentMatrix {
    None = 0,             // D: no components
    Correlation = 1,      // A
    Covariance = 2,       // B: about the means
    RawCrossProducts = 3, // C: about zero
};

struct ComponentOptions {
    bool MeanSubstitution = false;                         // MS
    bool SimpleCorrelations = false;                       // SC
    bool InflationFactors = false;                         // VI
    bool CollinearityDiagnostics = false;                  // CD
    bool IncludeIntercept = false;                         // IC
    ComponentMatrix Matrix = ComponentMatrix::Correlation; // PC
    bool Descriptives = false;                             // DS
    bool SaveScores = false;                               // SS
    float ColumnSpacing = 0.1f;                            // CS, inches
    float ColumnWidth = 0.75f;                             // CW, inches
    float LabelWidth = 1.5f;                               // LW, inches
    bool ExtraWidth = false;                               // EW (no effect)
    double Zoom = 1;                                       // ZF, as a fraction
    int StatisticWidth = 1080;                             // DW, twips
    bool SpacerRows = false;                               // C1
    int DecimalPlaces = 3;                                 // DP
    bool CorrelationProbabilities = false;                 // CP
    int FileHandling = 0;                                  // FH: 1 never merge, 2 ask, 3 merge; 0 not given
    int Labeling = 0;                                      // LB: 1 question, 2 name, 3 number; 0 unset
};

// Applies one option text. `localZoom` is the LocalZoom setting: a ZF item
// counts only while it is on.
void ApplyComponentOptionText(ComponentOptions& options, std::string_view text, bool localZoom);
