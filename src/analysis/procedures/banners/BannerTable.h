#pragma once
// The banner table: the two axes (banner = columns, stub = rows), each a
// list of items (variables, Totals, Means) with their categories, and one
// cell per stub row and banner column holding the weighted count and, in a
// Mean row or a Mean column, the moments of the mean. Every stage after the
// data pass (empty rows and columns, totals, sorting, statistics, letters)
// works on this model; an item's kind is kept here, never guessed from its
// heading text, so a variable labelled "Total" stays a variable.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/procedures/CategoryCodes.h"
#include "analysis/procedures/banners/BannerOptions.h"
#include "study/DataFileReader.h"

struct CodebookTables;

enum class ItemKind { Variable, Total, Mean };

struct BannerCategory {
    std::string Code;
    std::string Label;
    bool Net = false;       // a stub NET category: out of bases and means
    double NumericCode = 0; // Val of the code, for numeric items
};

struct BannerItem {
    ItemKind Kind = ItemKind::Variable;
    int Variable = 0;              // first variable of the item
    std::vector<DataField> Fields; // the item's field and its group members' fields
    bool Numeric = true;
    std::string Heading;
    std::vector<BannerCategory> Categories;
    int MeanNumber = 0; // a Mean item: its running number on the axis (1, 2, ...)
};

struct MeanMoments {
    double N = 0, Sum = 0, Squares = 0;
    bool Unavailable = false; // an alphanumeric variable: no mean
    double Mean = 0, StdDev = 0, StdError = 0;
};

struct BannerCell {
    double Count = 0;
    MeanMoments Moments; // used in a stub Mean row or a banner Mean column
};

struct AxisPosition {
    int Item = 0;     // index into the axis's items
    int Category = 0; // index into the item's categories
};

struct BannerAxis {
    std::vector<BannerItem> Items;
    std::vector<AxisPosition> Positions; // rows or columns in order
    const BannerItem& ItemAt(int position) const {
        return Items[static_cast<std::size_t>(Positions[static_cast<std::size_t>(position)].Item)];
    }
    const BannerCategory& CategoryAt(int position) const {
        const AxisPosition& p = Positions[static_cast<std::size_t>(position)];
        return Items[static_cast<std::size_t>(p.Item)].Categories[static_cast<std::size_t>(p.Category)];
    }
    void Reindex(); // Positions from the items' categories
};

// Why a table cannot be made.
inline constexpr std::string_view kNoLabeledValues = "At Least One Axis Has No Labeled Values";
inline constexpr std::string_view kInsufficientData = "Insufficient Data For Meaningful Table";

struct BannerTable {
    BannerAxis Banner;
    BannerAxis Stub;
    std::vector<std::vector<BannerCell>> Cells; // [row][column]
    std::vector<double> ColumnWeights;          // code weight per column
    bool CodeWeights = false;
    bool Weighted = false; // counts are sums of weights: a weight variable or code weights
    int64_t RecordCount = 0;
    double WeightedRecordCount = 0;
    std::vector<int> RowExcludedFromBase; // 1 for a NET row

    int Rows() const { return static_cast<int>(Stub.Positions.size()); }
    int Columns() const { return static_cast<int>(Banner.Positions.size()); }
    double& Count(int r, int c) {
        return Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].Count;
    }
    double Count(int r, int c) const {
        return Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].Count;
    }
    ItemKind RowKind(int r) const { return Stub.ItemAt(r).Kind; }
    ItemKind ColumnKind(int c) const { return Banner.ItemAt(c).Kind; }
    int RowItem(int r) const { return Stub.Positions[static_cast<std::size_t>(r)].Item; }
    int ColumnItem(int c) const { return Banner.Positions[static_cast<std::size_t>(c)].Item; }
    // The last row (column) of the last Total item: the table's base row.
    int TotalRow() const;
    int TotalColumn() const;
    // First and last row of the run of rows of r's item; the same for columns.
    std::pair<int, int> RowBlock(int r) const;
    std::pair<int, int> ColumnBlock(int c) const;
    void Resize(); // cells for the axes' positions, all zero
};

// --- Building the axes ---------------------------------------------------------

struct AxisLabels {
    std::string TotalLabel = "Total";
    std::string MeanLabel = "Mean";
};

// The items of one normalised list ("1,-2,M,0,") from the codebook: headings
// by LB, categories from the value labels (an entry cut at ";", entries
// without "=" and blank ones skipped), NET codes marked on the stub.
// `missing` gets the first variable number the codebook does not hold.
BannerAxis BuildAxis(std::string_view list, const CodebookTables& codebook, const BannerOptions& options,
                     const AxisLabels& labels, const std::vector<int>& originalNumbers, bool stub,
                     int& missing);

// The value labels of a variable as categories, in their order.
std::vector<BannerCategory> CategoriesOfLabels(std::string_view responses, bool numeric);

// Adds to every variable item the values found in the data that have no
// category yet, each in ascending order among the existing ones.
void AddCategoryFromData(BannerItem& item, std::string_view field);

// Puts the categories of every variable item in the order of their codes.
void SortCategoriesByCode(BannerAxis& axis);

// The WT weight groups ("WT=(V5 1=1.5, 2=0.8)(V7 3=2)") as one weight per
// banner column; `given` tells whether code weights are in force. A weight
// beyond the single-precision range (1E40) would make the counts infinite:
// the first such pair a column takes is named in `tooLarge` ("V2 1=1E40"),
// left empty when there is none.
std::vector<double> ParseCodeWeights(std::string_view procedureOptions, const BannerAxis& banner, bool& given,
                                     std::string* tooLarge = nullptr);

// --- The data pass --------------------------------------------------------------

class BannerTabulator {
public:
    explicit BannerTabulator(BannerTable& table);
    // Adds what it has counted to the table (Finish).
    ~BannerTabulator();
    // One record with its weight; `weighted` when a weight variable gives it
    // (it then wins over code weights).
    void AddRecord(std::string_view record, double recordWeight, bool weighted);
    // Adds the counts of the records so far to the table's cells; the
    // record counts and the means are there already.
    void Finish();

private:
    struct Match {
        int Position;
        std::string_view Field;
        bool Net;
    };
    void MatchItem(const BannerAxis& axis, const std::vector<CodeLookup>& codes,
                   std::vector<std::vector<std::vector<int16_t>>>& cache, int item, int firstPosition,
                   std::string_view record, std::vector<Match>& into) const;

    BannerTable& t_;
    std::vector<int> bannerFirst_, stubFirst_;   // first position of each item
    std::vector<int> bannerMeanOf_, stubMeanOf_; // the Mean item's position that averages item i, or -1
    std::vector<std::vector<Match>> bannerMatches_, stubMatches_;
    // Each variable item's codes, found without going through the list.
    std::vector<CodeLookup> bannerCodes_, stubCodes_;
    // For fields of one or two bytes: the category each raw field text
    // matches (-1 none, -2 not looked up yet), by axis, item and field.
    std::vector<std::vector<std::vector<int16_t>>> bannerCache_, stubCache_;
    // The cell counts of the records since the last Finish, a column after
    // another (rows in a column side by side): the pass adds a record to many
    // cells, and the table's cells lie far apart.
    std::vector<double> counts_;
    std::size_t rows_ = 0;
    bool anyMeans_ = false;    // a Mean item on either axis
    std::vector<int> rowsMet_; // the rows of the record at hand
};

// The distinct values of every field of the variable items of an axis, in
// the order they are first met, for categories from the data. Parts of a
// file collect apart and are added in file order.
class FieldValues {
public:
    explicit FieldValues(const BannerAxis& axis);
    void AddRecord(std::string_view record);
    // One trimmed text of item `item`'s fields, as AddRecord takes it.
    void AddValue(std::size_t item, std::string_view text);
    void Merge(const FieldValues& later);
    // The values as new categories of the axis's items.
    void AddTo(BannerAxis& axis) const;

private:
    std::vector<std::vector<DataField>> fields_;     // by item
    std::vector<std::vector<std::string>> values_;   // by item, first seen first
    std::vector<std::vector<std::string>> seenSets_; // sorted copies for lookup
    // Raw texts of fields of one or two bytes already met, by item and field.
    std::vector<std::vector<std::vector<uint8_t>>> rawSeen_;
};

// One scan for a table whose categories come from the data: a part counts
// its records by the texts of their fields (trimmed) and collects the values
// the categories are made of; once the categories are known, each text's
// counts go to its category's cells. For tables without Mean items and code
// weights.
class TextTally {
public:
    TextTally(const BannerTable& table, std::size_t mostCells);
    void AddRecord(std::string_view record, double recordWeight, bool weighted);
    // More texts than `mostCells` cells can count: the values are still
    // collected, and the table is counted by a pass of its own.
    bool Overflowed() const { return overflowed_; }
    FieldValues& StubValues() { return stubValues_; }
    FieldValues& BannerValues() { return bannerValues_; }
    // Adds the counts to the table's cells (its final categories, cells
    // made). False, adding nothing, when weighted and two texts of an item
    // fall into one category: their sums would add in another order than a
    // record after another.
    bool AddTo(BannerTable& table, bool weighted) const;

private:
    // One field of a variable item, or a Total item, in record order.
    struct Slot {
        int Item = 0, Field = 0;
        DataField Where;
        int Fixed = -1;           // a Total item: its id on the axis
        std::vector<int32_t> Raw; // fields of 1 or 2 bytes: raw text -> id on the axis (-1 not met)
    };
    struct Axis {
        std::vector<Slot> Slots;
        std::vector<std::unordered_map<std::string, int>> Ids; // by item: text -> text id
        std::vector<std::vector<std::string>> Texts;           // by item: text id -> text
        std::vector<std::vector<int>> Global;                  // by item: text id -> id on the axis
        std::vector<std::pair<int, int>> OfGlobal;             // id on the axis -> item, text id (-1 Total)
    };
    static Axis AxisOf(const BannerAxis& axis);
    static int SlowId(Axis& axis, Slot& slot, std::string_view raw, FieldValues& values);
    static void Collect(Axis& axis, std::string_view record, std::vector<int>& into, FieldValues& values);
    static std::vector<int> PositionsOf(const Axis& axis, const BannerAxis& final);

    FieldValues stubValues_, bannerValues_;
    Axis stub_, banner_;
    std::size_t mostCells_;
    bool overflowed_ = false;
    // The counts, [id on the banner * stride_ + id on the stub], room for
    // columns_ banner ids.
    std::vector<double> counts_;
    std::size_t stride_ = 0, columns_ = 0;
    std::vector<int> stubIds_, bannerIds_;
    int64_t recordCount_ = 0;
    double weightedCount_ = 0;
};

// --- After the pass ---------------------------------------------------------------

// Cell values and bases (counts, row, column and total percentages).
struct CellValue {
    double Value = 0;
    double Base = 0;
};
inline constexpr double kCountBase = 32765;

class BannerCells {
public:
    BannerCells(const BannerTable& table, const BannerOptions& options) : t_(table), o_(options) {}
    CellValue CountValue(int r, int c) const;
    CellValue RowPercent(int r, int c, bool recordCountBase) const;
    CellValue ColumnPercent(int r, int c, bool recordCountBase) const;
    CellValue TotalPercent(int r, int c) const;
    CellValue Index(int r, int c) const;

private:
    const BannerTable& t_;
    const BannerOptions& o_;
};

// Drops the columns (rows) whose counts add up to 0 or less, and items left
// without categories.
void RemoveEmptyColumns(BannerTable& table);
void RemoveEmptyRows(BannerTable& table);
// Totals refilled by TA and code weights, Total-by-Total cells by TT, the
// stub sort by SS and the code-weighted stub means of Total columns.
void AdjustTotals(BannerTable& table, const BannerOptions& options);
void SortStubRows(BannerTable& table, const BannerOptions& options);
void RebuildTotalColumnMeans(BannerTable& table, const BannerOptions& options);
// Means, standard deviations (n - 1) and standard errors (s / sqrt(n), with
// the finite population correction when FP is given).
void FinishMoments(MeanMoments& m, double finitePopulation);
void FinishMeans(BannerTable& table, const BannerOptions& options);
