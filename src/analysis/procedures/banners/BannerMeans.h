#pragma once
// Banner tables of means: the stub holds numeric criterion variables (and a
// Total entry), the banner the categories of the banner variables; each cell
// summarises its criterion over the records of its column (weighted count,
// mean, standard deviation, standard error), with letters between the
// columns of one banner variable whose means differ.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/procedures/banners/BannerOptions.h"
#include "analysis/procedures/banners/BannerTable.h"
#include "analysis/stats/CellMoments.h"

class ResultsWriter;

struct MeansStubEntry {
    bool Total = false;
    std::string Label;
    DataField Field;
};

struct MeansColumn {
    int Item = 0; // banner item
    int Category = 0;
    bool Total = false;
    bool Hidden = false;
};

struct BannerMeansTable {
    std::vector<MeansStubEntry> Stub;
    std::vector<MeansColumn> Columns;
    std::vector<std::vector<CellMoments>> Cells; // [stub entry][column]
    std::vector<CellMoments> Overall;            // each entry over every record, for the stub sort
    std::vector<double> ColumnCounts;            // weighted records reaching each column
    std::vector<double> ColumnWeights;           // code weight per column (WT groups)
    bool CodeWeights = false;
    int64_t RecordCount = 0;
    double WeightedRecordCount = 0;
    void Resize();
};

// The entries and columns from the axes of a banner table: numeric stub
// variables and Total items; alphanumeric stub variables are dropped. The
// closing Total of each axis (a base in count tables) is left out.
BannerMeansTable MeansTableOf(const BannerTable& axes);

// One record: a blank or non-numeric criterion field adds no value.
void AddMeansRecord(BannerMeansTable& table, const BannerAxis& banner, std::string_view record, double weight,
                    bool weighted);
void MergeMeansTable(BannerMeansTable& into, const BannerMeansTable& part);
// SS=A or D: the criterion entries by their overall means (their largest
// values with MM); a Total entry at either end keeps its place, equal means
// keep their order.
void SortMeansStub(BannerMeansTable& table, bool descending, bool byLargest = false);
// SB=C or F: the columns of each banner variable by code or by their count
// in the first stub entry; the Total column stays where it is.
void SortMeansColumns(BannerMeansTable& table, const BannerAxis& banner, bool byFrequency, bool descending);
// Drops the columns of variable items that no record reached.
void RemoveEmptyMeansColumns(BannerMeansTable& table);
// TA=Y: a Total column followed by a banner variable holds the cells of that
// variable's columns put together (a record in none of them is left out, one
// in several counts in each); a Total column at the end stays as counted.
void AdjustMeansTotals(BannerMeansTable& table);

struct MeansLayout {
    int StubWidth = 0;
    int ColumnGap = 0;
    int ColumnWidth = 0; // pitch: text width and gap
    int VariableGap = 0;
    float FontSize = 10;
    float ResultsFontSize = 10;
    bool FractionalCounts = false;
};

// The table pages of the results document; false when stopped.
bool PrintBannerMeans(ResultsWriter& writer, const BannerMeansTable& table, const BannerAxis& banner,
                      const BannerOptions& options, const MeansLayout& layout, const std::string& title,
                      const std::function<bool()>& stop);
