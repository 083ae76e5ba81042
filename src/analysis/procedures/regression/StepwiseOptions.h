#pragma once
// The options of the STEPWISE procedure, read from option texts (the stored
// defaults first, then the procedure's own), and the settings derived from
// them once both are read.

#include <string_view>

struct StepwiseOptions {
    bool AutocorrelationTable = false;
    bool ExpandingLimits = false;
    bool MeanSubstitution = false;
    bool ForceZeroConstant = false;
    bool DescriptiveStatistics = false;
    bool RegressionStatistics = false;
    bool RegressionCoefficients = false;
    bool SimpleCorrelations = false;
    bool PartialCorrelations = false;
    bool InverseCorrelations = false;
    bool DataTable = false;
    double FToEnter = 0;
    double FToRemove = 0;
    double ForcedCount = 0;
    double StepLimit = 0;
    bool PrintSteps = false;
    bool SummaryTable = false;
    bool SaveResiduals = false;
    int IntervalKind = 0; // 0 none, 1 confidence, 2 prediction
    float ConfidenceLevel = 0;
    bool PredictMode = false;
    int LabelStyle = 0; // 0 not given, 1 expanded, 2 normal, 3 compressed
    double DataTableLimit = 0;
    float ColumnSpacing = 0; // inches
    float ColumnWidth = 0;   // inches
    float LabelWidth = 0;    // inches
    double ZoomRatio = 1;
    int DescriptiveWidth = 0; // twips
    bool SpacedMatrixRows = false;
    int SavedVariablesHandling = 0; // FH: 1 never merge, 2 ask, 3 merge; 0 not given
    bool AdjustedRSquared = false;
    int OutlierHandling = 0; // 0 none, 1 delete, 2 adjust
    float OutlierDefinition = 0;
    int DecimalPlaces = 0;
    bool CorrelationProbabilities = false;
};

// Applies one option text: the codes in table order, each at its first place
// with "=" (its value the rest of the text);
// a value outside the accepted ones leaves the option as it was. `localZoom`
// is the LocalZoom setting (ZF counts only while it is on).
void ApplyStepwiseOptionText(StepwiseOptions& options, std::string_view text, bool localZoom);

// The settings that follow from the options: the zoom applied to the column
// sizes, no saved variables without SR (`savedHandling` is the run's
// SavedVariablesHandling), and through the origin no intervals and every
// variable forced.
void DeriveStepwiseSettings(StepwiseOptions& options, int& savedHandling);
