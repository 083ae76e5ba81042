#pragma once
// One streaming pass over the records for every table of a CROSSTABS call:
// the data categories of the row and column variables (CC=D), the
// categories of each control variable, and the weighted counts of each
// table (the whole file, or one per category of each control variable).
// Field values are resolved once per distinct field text, so a record costs
// a few look-ups whatever the number of categories.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/procedures/crosstabs/CrosstabCategories.h"

// The weighted counts of one table before reduction: rows x columns of the
// call's row and column categories, and the weight of the records that
// matched no row or column category.
struct CrosstabCounts {
    int Rows = 0;
    int Columns = 0;
    std::vector<double> Cells; // Rows x Columns
    double Missing = 0.0;
    double At(int row, int column) const { return Cells[static_cast<size_t>(row * Columns + column)]; }
};

// Category index of each distinct field text of one variable.
class FieldValueCache {
public:
    explicit FieldValueCache(int width);
    // The cached index of the field's raw bytes, or nullptr.
    const int* Find(std::string_view field) const;
    // The same for a field of one or two bytes straight from the record (the
    // hot path of the counting pass); nullptr when not cached or wider.
    const int* FindDirect(std::string_view line, size_t from) const {
        if (direct_.empty()) return nullptr;
        unsigned key = 0;
        for (int i = 0; i < width_; ++i) {
            const size_t at = from + static_cast<size_t>(i);
            key = key << 8 | (at < line.size() ? static_cast<unsigned char>(line[at]) : unsigned{' '});
        }
        const int* entry = &direct_[key];
        return *entry < -1 ? nullptr : entry;
    }
    // The direct table's entry for a field of one or two bytes that lies
    // wholly in the record at `field` (kUnknown below -1 when not resolved).
    int DirectAt(const char* field) const {
        const auto* p = reinterpret_cast<const unsigned char*>(field);
        return direct_[width_ == 1 ? unsigned{p[0]} : unsigned{p[0]} << 8 | p[1]];
    }
    bool Direct() const { return !direct_.empty(); }
    void Insert(std::string_view field, int index);

private:
    std::string Padded(std::string_view field) const;
    uint64_t Key(std::string_view field) const;

    int width_ = 0;
    // Fields of one or two bytes index a table directly (blank-padded).
    std::vector<int> direct_;
    // Fields of up to 8 bytes (blank-padded) are packed into a number.
    std::vector<uint64_t> keys_;
    std::vector<int> values_;
    std::vector<uint8_t> used_;
    size_t count_ = 0;
    std::unordered_map<std::string, int> wide_;
};

class CrosstabCounter {
public:
    // rows, columns and controls hold the label categories; categoriesFromData
    // adds the values found (CC=D). categoryLimit bounds the row and column
    // categories.
    CrosstabCounter(const CrosstabVariable& row, const CrosstabVariable& column,
                    const std::vector<CrosstabVariable>& controls, CrosstabCategoryList rows,
                    CrosstabCategoryList columns, std::vector<CrosstabCategoryList> controlCategories,
                    bool categoriesFromData, int categoryLimit);

    // One record (a data line without its line end). `weight` is the case
    // weight; a weight that is not a number (weightIsNumber false) counts the
    // record as missing with weight 1 in the tables it belongs to.
    // Inline: the usual record of a table without control variables, whose
    // row and column values are known already, is one addition.
    void AddRecord(std::string_view line, double weight, bool weightIsNumber) {
        if (line.size() >= quickLength_ && weightIsNumber && !tooMany_) {
            const int column = columnCache_.DirectAt(line.data() + columnStart_ - 1);
            const int row = rowCache_.DirectAt(line.data() + rowStart_ - 1);
            // Both resolved (-1: no category; an unresolved entry is below)
            // and inside the cells as they are.
            if (static_cast<unsigned>(row + 1) <= static_cast<unsigned>(rowCapacity_) &&
                static_cast<unsigned>(column + 1) <= static_cast<unsigned>(columnCapacity_)) {
                if ((row | column) < 0) {
                    whole_.missing += weight;
                    return;
                }
                if (!whole_.cells.empty()) {
                    whole_.cells[static_cast<size_t>(row * columnCapacity_ + column)] += weight;
                    return;
                }
            }
        }
        AddRecordInFull(line, weight, weightIsNumber);
    }

    // Adds the counts of `later`, a copy of this counter as it was made that
    // counted the records that follow those counted here. The categories
    // found only in `later` come after those found here, as if one counter
    // had read all the records.
    void Merge(const CrosstabCounter& later);

    // True once the row or column variable had more categories than the
    // limit: no table can be made.
    bool TooManyCategories() const { return tooMany_; }

    const CrosstabCategoryList& Rows() const { return rows_; }
    const CrosstabCategoryList& Columns() const { return columns_; }
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    const CrosstabCategoryList& ControlCategories(int control) const;

    // The counts of the whole file (control -1) or of one category of one
    // control variable.
    CrosstabCounts Counts(int control, int category) const;

private:
    struct Table {
        std::vector<double> cells; // rowCapacity x columnCapacity
        double missing = 0.0;
    };
    struct Control {
        int start = 0;
        int width = 0;
        CrosstabCategoryList categories;
        int labelled = 0; // categories given before counting
        FieldValueCache cache;
        std::vector<Table> tables; // one per category
    };

    void AddRecordInFull(std::string_view line, double weight, bool weightIsNumber);
    int Resolve(std::string_view line, int start, int width, CrosstabCategoryList& categories,
                FieldValueCache& cache, bool keepEmpty, bool limited);
    void Grow(int rows, int columns);
    void AddTo(Table& table, int row, int column, double weight, bool missing);
    void MergeTable(Table& into, const Table& from, const CrosstabCounter& later,
                    const std::vector<int>& rows, const std::vector<int>& columns);

    int rowStart_ = 0, rowWidth_ = 0, columnStart_ = 0, columnWidth_ = 0;
    CrosstabCategoryList rows_;
    CrosstabCategoryList columns_;
    int labelledRows_ = 0, labelledColumns_ = 0; // categories given before counting
    FieldValueCache rowCache_;
    FieldValueCache columnCache_;
    std::vector<Control> controls_;
    Table whole_;
    bool fromData_ = false;
    int limit_ = 0;
    bool tooMany_ = false;
    int rowCapacity_ = 0;
    int columnCapacity_ = 0;
    // Without control variables, with row and column fields of one or two
    // bytes: the record length that holds both (the largest size: never the
    // short way).
    size_t quickLength_ = std::numeric_limits<size_t>::max();
};
