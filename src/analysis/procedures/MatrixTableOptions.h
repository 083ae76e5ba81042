#pragma once
// The table options that the matrix procedures (PCA, LOGIT, PROBIT,
// CLUSTER, CANONICAL, FACTOR) read alike, and their readings for the option
// reader. A value outside the accepted ones leaves the option as it was.

#include <optional>
#include <string_view>
#include <utility>

#include "analysis/options/OptionReader.h"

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

// The values of the table items as an option reader takes them; nothing for
// a value outside the accepted ones.
// Their ranges are other than their rows': CS a spacing above 0 up to 3
// inches, CW a column from 0.1 to 3, LW a label from 0.25 to 10, DP places
// from 1 to 6 by the whole value rounded; DW (0.5 to 1.5 inches, in twips)
// and FH (1, 2 or 3) have no rows. LB is the labeling every table reads.
std::optional<float> ColumnSpacingItem(std::string_view value);
std::optional<float> ColumnWidthItem(std::string_view value);
std::optional<float> LabelWidthItem(std::string_view value);
std::optional<int> StatisticWidthItem(std::string_view value);
std::optional<int> DecimalPlacesItem(std::string_view value);
std::optional<int> FileHandlingItem(std::string_view value);

// Where an options struct keeps the table items: MatrixTableOptions's
// fields, or a procedure's own names for the same items.
template <typename Options> struct TableItemFields {
    int Options::*Labeling;
    float Options::*ColumnSpacing;
    float Options::*ColumnWidth;
    float Options::*LabelWidth;
    bool Options::*ExtraWidth;
    double Options::*Zoom;
    int Options::*StatisticWidth;
    bool Options::*SpacerRows;
    int Options::*DecimalPlaces;
    bool Options::*CorrelationProbabilities;
    int Options::*FileHandling;
};

// The reading that puts the value `item` makes of an item into `field`.
template <typename Options, typename Field, typename Value>
typename OptionReader<Options>::Reading ItemInto(Field Options::*field,
                                                 std::optional<Value> (*item)(std::string_view)) {
    return [field, item](Options& o, std::string_view value) {
        if (const std::optional<Value> v = item(value)) o.*field = *v;
    };
}

// The table items' readings after a procedure's own.
template <typename Options>
OptionReader<Options> WithTableItemReadings(OptionReader<Options> reader, const TableItemFields<Options>& f) {
    reader.Labeling("LB", f.Labeling)
        .Own("CS", ItemInto(f.ColumnSpacing, ColumnSpacingItem))
        .Own("CW", ItemInto(f.ColumnWidth, ColumnWidthItem))
        .Own("LW", ItemInto(f.LabelWidth, LabelWidthItem))
        .YesNo("EW", f.ExtraWidth)
        .InRange("ZF", [zoom = f.Zoom](Options& o, double percent) { o.*zoom = percent / 100; })
        .Own("DW", ItemInto(f.StatisticWidth, StatisticWidthItem))
        .YesNo("C1", f.SpacerRows)
        .Own("DP", ItemInto(f.DecimalPlaces, DecimalPlacesItem))
        .YesNo("CP", f.CorrelationProbabilities)
        .Own("FH", ItemInto(f.FileHandling, FileHandlingItem));
    return reader;
}

// The same for an options struct made from MatrixTableOptions.
template <typename Options> OptionReader<Options> WithMatrixTableReadings(OptionReader<Options> reader) {
    return WithTableItemReadings(
        std::move(reader),
        TableItemFields<Options>{
            &MatrixTableOptions::Labeling, &MatrixTableOptions::ColumnSpacing,
            &MatrixTableOptions::ColumnWidth, &MatrixTableOptions::LabelWidth,
            &MatrixTableOptions::ExtraWidth, &MatrixTableOptions::Zoom, &MatrixTableOptions::StatisticWidth,
            &MatrixTableOptions::SpacerRows, &MatrixTableOptions::DecimalPlaces,
            &MatrixTableOptions::CorrelationProbabilities, &MatrixTableOptions::FileHandling});
}
