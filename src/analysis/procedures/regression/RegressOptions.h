#pragma once
// The options of the REGRESS procedure, read from option texts (the stored
// defaults first, then the procedure's own), and the settings derived from
// them once both are read.

#include <string>
#include <string_view>

// Transformation indexes of TX and TY (the letter A..I less "A").
enum RegressTransform : int {
    kTransformAutomatic = 0,
    kTransformReciprocal = 1,
    kTransformReciprocalRoot = 2,
    kTransformReciprocalFourthRoot = 3,
    kTransformLog = 4,
    kTransformFourthRoot = 5,
    kTransformSquareRoot = 6,
    kTransformNone = 7,
    kTransformRobust = 8,
};

struct RegressOptions {
    bool AutocorrelationTable = false;
    int IVTransform = kTransformAutomatic;
    int DVTransform = kTransformAutomatic;
    bool ShowStatistics = false;
    bool ShowDataTable = false;
    bool SaveResiduals = false;
    bool PredictMode = false;
    bool ExpandingLimits = false;
    int IntervalKind = 0; // 0 none, 1 confidence, 2 prediction
    float ConfidenceLevel = 0;
    bool ForceZeroConstant = false;
    int LabelStyle = 0; // 0 not given, 1 expanded, 2 normal, 3 compressed
    int DecimalPlaces = 0;
    bool AdjustedRSquared = false;
    int OutlierHandling = 0; // 0 none, 1 delete, 2 adjust
    float OutlierDefinition = 0;
    double ZoomRatio = 1;
    // FH: 1 never merge, 2 ask, 3 merge; 0 when not given.
    int SavedVariablesHandling = 0;

    // Derived (DeriveRegressSettings).
    bool RobustFit = false;
    std::string StatisticsFormat;
    std::string SignificanceFormat;
};

// Applies one option text: the codes in table order, each at its first place
// with "=" in exact case (its value the rest of the text); a value outside the accepted ones leaves the
// option as it was. `localZoom` is the LocalZoom setting (ZF counts only while it is on).
void ApplyRegressOptionText(RegressOptions& options, std::string_view text, bool localZoom);

// The settings that follow from the options, in order: no interval through
// the origin, no automatic or robust choice through the origin, both
// transformations robust when either is, and the two number formats.
// `savedHandling` (the run's SavedVariablesHandling) becomes 0 without SR.
void DeriveRegressSettings(RegressOptions& options, int& savedHandling);
