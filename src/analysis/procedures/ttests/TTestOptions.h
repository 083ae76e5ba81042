#pragma once
// The options of TTEST and CORRELATE, read from option texts (the stored
// defaults first, then the procedure's own items); a value that is not
// accepted leaves the option as it was.

#include <string>
#include <string_view>

#include "analysis/options/OptionRows.h"

struct TTestOptions {
    bool NonParametric = false;
    int DecimalPlaces = 0;
    ::Labeling Labeling = ::Labeling::Unset;
    bool PercentSign = false;
    float ColumnSpacing = 0; // inches
    std::string LabelJustification = "r";
    float LabelWidth = 0; // inches
    bool ExactWidth = false;
    double LabelTableSize = 0; // L1: value labels of the grouping variable are held from 100 on
    double Zoom = 1;
};

// `localZoom`: the LocalZoom setting; ZF counts only while it is on.
void ApplyTTestOptionText(TTestOptions& options, std::string_view text, bool localZoom);

struct CorrelateOptions {
    bool Spearman = false;
    bool Descriptives = false;
    bool Matrix = false;
    // r (rs), N, standard error, t, significance.
    bool Show[5] = {false, false, false, false, false};
    bool Reliability = false;
    int DecimalPlaces = 0;
    float ColumnSpacing = 0; // inches
    float ColumnWidth = 0;   // inches
    float LabelWidth = 0;    // inches
    ::Labeling Labeling = ::Labeling::Unset;
    int DataWidth = 0; // twips: the N, Mean and SD columns of the table of variables
    bool BlankLine = false;
    double Zoom = 1;

    int ShownStatistics() const;
};

// What CORRELATE starts from before the stored defaults: the matrix with r,
// N and the significance, three decimals and a layout that fits a page.
inline constexpr std::string_view kCorrelateFactoryOptions =
    "TY=P DS=Y SC=Y CC=Y NC=Y PR=Y DP=3 CS=.1 CW=.7 LW=1.5 DW=.8";

void ApplyCorrelateOptionText(CorrelateOptions& options, std::string_view text, bool localZoom);
