/*
 * Counts records into weighted crosstab cells, for one whole table or for one table per category
 * of each control variable. Each field is cut from the line and turned into a category index, with
 * FieldValueCache remembering the answer for every distinct field text so that trimming and
 * matching happen once. Cell storage is allocated at a shared capacity that Grow enlarges as the
 * data bring new categories. Counters filled separately can be joined with Merge, and Counts
 * copies one table out at its exact size. Once tooMany_ is set, further records and merges add
 * nothing.
 */
#include "analysis/procedures/crosstabs/CrosstabCounter.h"

#include <algorithm>

#include "base/StringFunctions.h"
#include "study/DataFileReader.h"

namespace {

// Must be a power of two, since slots are picked with size - 1 as a bit mask; doubling keeps it
// so.
constexpr size_t kInitialSlots = 64;
// Differs from -1, which is a resolved answer meaning "no category" and is cached like any other.
constexpr int kUnknown = -2; // a direct table entry not resolved yet

// Spreads the high bits of the key into the low ones, because the slot is taken from the low bits
// alone. Without this, long fields that share their last characters would crowd into the same
// slots.
uint64_t Mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return key;
}

} // namespace

// Width picks one of three stores: up to two bytes index an array with an entry for every possible
// field, three to eight bytes are packed into a 64-bit key for the open hash table, and wider
// fields go into wide_ by their padded text.
FieldValueCache::FieldValueCache(int width) : width_(width) {
    if (width_ <= 2) {
        direct_.assign(width_ <= 1 ? 256 : 65536, kUnknown);
    } else if (width_ <= 8) {
        keys_.assign(kInitialSlots, 0);
        values_.assign(kInitialSlots, 0);
        used_.assign(kInitialSlots, 0);
    }
}

std::string FieldValueCache::Padded(std::string_view field) const {
    std::string padded(field);
    if (padded.size() < static_cast<size_t>(width_))
        padded.append(static_cast<size_t>(width_) - padded.size(), ' ');
    return padded;
}

// For width 2 the field "7" becomes 0x3720: the digit, then a blank. The cast to unsigned char
// keeps bytes above 127 from spreading their sign over the rest of the key.
uint64_t FieldValueCache::Key(std::string_view field) const {
    // Blank-padded to the width, so a line ending inside the field reads as
    // the same value as the blanks it stands for.
    uint64_t key = 0;
    for (int i = 0; i < width_; ++i)
        key = key << 8 | (static_cast<size_t>(i) < field.size()
                              ? static_cast<unsigned char>(field[static_cast<size_t>(i)])
                              : uint64_t{' '});
    return key;
}

// A null result means the field has not been seen; a pointer to -1 means it is known to have no
// category. The pointer leads into the cache's own storage, so it should be read before the next
// Insert, which may rebuild that storage.
const int* FieldValueCache::Find(std::string_view field) const {
    if (!direct_.empty()) {
        const int* entry = &direct_[Key(field)];
        return *entry == kUnknown ? nullptr : entry;
    }
    if (width_ > 8) {
        const auto it = wide_.find(Padded(field));
        return it == wide_.end() ? nullptr : &it->second;
    }
    const uint64_t key = Key(field);
    const size_t mask = keys_.size() - 1;
    // Walks on from the hashed slot until the key or a free slot turns up. Entries are never
    // removed, so a free slot proves the key absent, and Insert keeps at least half the slots
    // free, so the walk ends.
    for (size_t slot = Mix(key) & mask;; slot = (slot + 1) & mask) {
        if (!used_[slot]) return nullptr;
        if (keys_[slot] == key) return &values_[slot];
    }
}

// Expects a field that Find has just missed. The hash table part does not look for an existing
// key, so inserting one twice would use up a second slot that Find never reaches.
void FieldValueCache::Insert(std::string_view field, int index) {
    if (!direct_.empty()) {
        direct_[Key(field)] = index;
        return;
    }
    if (width_ > 8) {
        wide_.emplace(Padded(field), index);
        return;
    }
    // Doubles before the table gets more than half full: with 64 slots the 33rd entry brings 128.
    // Every key has to be placed again because the larger mask changes its slot. The old keys are
    // distinct, so looking for a free slot is enough, and count_ stays the same.
    if ((count_ + 1) * 2 > keys_.size()) {
        std::vector<uint64_t> keys = std::move(keys_);
        std::vector<int> values = std::move(values_);
        std::vector<uint8_t> used = std::move(used_);
        keys_.assign(keys.size() * 2, 0);
        values_.assign(keys.size() * 2, 0);
        used_.assign(keys.size() * 2, 0);
        const size_t mask = keys_.size() - 1;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!used[i]) continue;
            size_t slot = Mix(keys[i]) & mask;
            while (used_[slot])
                slot = (slot + 1) & mask;
            keys_[slot] = keys[i];
            values_[slot] = values[i];
            used_[slot] = 1;
        }
    }
    const uint64_t key = Key(field);
    const size_t mask = keys_.size() - 1;
    size_t slot = Mix(key) & mask;
    while (used_[slot])
        slot = (slot + 1) & mask;
    keys_[slot] = key;
    values_[slot] = index;
    used_[slot] = 1;
    ++count_;
}

CrosstabCounter::CrosstabCounter(const CrosstabVariable& row, const CrosstabVariable& column,
                                 const std::vector<CrosstabVariable>& controls, CrosstabCategoryList rows,
                                 CrosstabCategoryList columns,
                                 std::vector<CrosstabCategoryList> controlCategories, bool categoriesFromData,
                                 int categoryLimit)
    : rowStart_(row.StartColumn), rowWidth_(row.Width), columnStart_(column.StartColumn),
      columnWidth_(column.Width), rows_(std::move(rows)), columns_(std::move(columns)), rowCache_(row.Width),
      columnCache_(column.Width), fromData_(categoriesFromData), limit_(categoryLimit) {
    // The labels alone can exceed the limit, and then no record is counted. The label counts are
    // kept because Merge treats categories below them as being at the same index in both counters.
    tooMany_ = rows_.Count() > limit_ || columns_.Count() > limit_;
    labelledRows_ = rows_.Count();
    labelledColumns_ = columns_.Count();
    for (size_t k = 0; k < controls.size(); ++k) {
        Control control{controls[k].StartColumn,
                        controls[k].Width,
                        k < controlCategories.size() ? std::move(controlCategories[k])
                                                     : CrosstabCategoryList(controls[k].Numeric),
                        0,
                        FieldValueCache(controls[k].Width),
                        {}};
        control.labelled = control.categories.Count();
        // Each labelled control category has a table from the start, though its cells are not
        // allocated until a valid record reaches it.
        control.tables.resize(static_cast<size_t>(control.categories.Count()));
        controls_.push_back(std::move(control));
    }
    // At least one row and one column, so that the capacity is not 0 when a variable starts
    // without categories.
    Grow(std::max(rows_.Count(), 1), std::max(columns_.Count(), 1));
    // Set when there are no controls and both fields use the direct array. It is the shortest line
    // that holds both fields completely: a row field at 5 with width 2 and a column field at 10
    // with width 1 need 10 bytes.
    if (controls_.empty() && rowStart_ >= 1 && columnStart_ >= 1 && rowWidth_ >= 1 && columnWidth_ >= 1 &&
        rowCache_.Direct() && columnCache_.Direct())
        quickLength_ =
            static_cast<size_t>(std::max(rowStart_ - 1 + rowWidth_, columnStart_ - 1 + columnWidth_));
}

const CrosstabCategoryList& CrosstabCounter::ControlCategories(int control) const {
    return controls_[static_cast<size_t>(control)].categories;
}

// The cache is keyed by the field before trimming, so "1 " and " 1" have separate entries that
// lead to the same category. With categories from the data, a miss may append to `categories`, and
// the caller must then make room in the tables.
int CrosstabCounter::Resolve(std::string_view line, int start, int width, CrosstabCategoryList& categories,
                             FieldValueCache& cache, bool keepEmpty, bool limited) {
    const std::string_view field = CutField(line, DataField{start, width});
    if (const int* known = cache.Find(field)) return *known;
    const std::string_view value = TrimBlanks(field);
    int index = fromData_ ? categories.MatchOrAdd(value, keepEmpty) : categories.Match(value);
    // The category that broke the limit has already been added to the list; tooMany_ then stops
    // the counting, so its index is never used. Control variables are resolved with `limited` off
    // and have no such bound.
    if (limited && categories.Count() > limit_) {
        tooMany_ = true;
        index = -1;
    }
    cache.Insert(field, index);
    return index;
}

// Both dimensions at least double when either is too small: from 4 by 3, a request for 5 by 3
// gives 8 by 6. A cell's place depends on the column capacity, so cells are copied one by one to
// their new positions. Every table must be converted in the same call, since all share these two
// capacities.
void CrosstabCounter::Grow(int rows, int columns) {
    if (rows <= rowCapacity_ && columns <= columnCapacity_) return;
    const int newRows = std::max(rows, rowCapacity_ * 2);
    const int newColumns = std::max(columns, columnCapacity_ * 2);
    auto regrow = [&](Table& table) {
        if (table.cells.empty()) return; // not counted into yet
        std::vector<double> cells(static_cast<size_t>(newRows) * static_cast<size_t>(newColumns), 0.0);
        for (int i = 0; i < rowCapacity_; ++i)
            for (int j = 0; j < columnCapacity_; ++j)
                cells[static_cast<size_t>(i * newColumns + j)] =
                    table.cells[static_cast<size_t>(i * columnCapacity_ + j)];
        table.cells = std::move(cells);
    };
    regrow(whole_);
    for (Control& control : controls_)
        for (Table& table : control.tables)
            regrow(table);
    rowCapacity_ = newRows;
    columnCapacity_ = newColumns;
}

void CrosstabCounter::AddTo(Table& table, int row, int column, double weight, bool missing) {
    // Leaves before the cell index is formed, because row or column may be -1 here.
    if (missing) {
        table.missing += weight;
        return;
    }
    if (table.cells.empty())
        table.cells.assign(static_cast<size_t>(rowCapacity_) * static_cast<size_t>(columnCapacity_), 0.0);
    table.cells[static_cast<size_t>(row * columnCapacity_ + column)] += weight;
}

void CrosstabCounter::AddRecordInFull(std::string_view line, double weight, bool weightIsNumber) {
    if (tooMany_) return;
    // Column first, then row, as the categories found in the data are added.
    // Fields of one or two bytes are looked up in place; others, and values
    // seen for the first time, go the long way.
    const int* knownColumn =
        columnStart_ >= 1 ? columnCache_.FindDirect(line, size_t(columnStart_ - 1)) : nullptr;
    const int column = knownColumn
                           ? *knownColumn
                           : Resolve(line, columnStart_, columnWidth_, columns_, columnCache_, false, true);
    const int* knownRow = rowStart_ >= 1 ? rowCache_.FindDirect(line, size_t(rowStart_ - 1)) : nullptr;
    const int row = knownRow ? *knownRow : Resolve(line, rowStart_, rowWidth_, rows_, rowCache_, false, true);
    // Resolving either field can set tooMany_, so it is tested again before anything is counted.
    if (tooMany_) return;
    // Comes before any cell is touched: a category just found in the data may lie outside the
    // present capacity.
    if (row >= rowCapacity_ || column >= columnCapacity_) Grow(rows_.Count(), columns_.Count());
    // A weight that is not a number makes the record missing and counts it as 1; a record missing
    // for lack of a category keeps its own weight.
    const bool missing = row < 0 || column < 0 || !weightIsNumber;
    if (!weightIsNumber) weight = 1.0;
    if (controls_.empty()) {
        AddTo(whole_, row, column, weight, missing);
        return;
    }
    // The record is counted once for each control variable, in the table of its category there.
    // The controls are independent of each other, not combined into joint levels.
    for (Control& control : controls_) {
        const int category =
            Resolve(line, control.start, control.width, control.categories, control.cache, true, false);
        if (category < 0) continue; // no table for this record
        // A control category just found in the data has no table yet.
        if (category >= static_cast<int>(control.tables.size()))
            control.tables.resize(static_cast<size_t>(category) + 1);
        AddTo(control.tables[static_cast<size_t>(category)], row, column, weight, missing);
    }
}

namespace {

// Where each category of `from` is in `into`: the given categories are the
// same in both, those found in the data are matched or added in order.
std::vector<int> MergeCategories(CrosstabCategoryList& into, const CrosstabCategoryList& from, int labelled,
                                 bool fromData, bool keepEmpty) {
    // With two labelled categories, a third found in the data that is already at index 4 of `into`
    // gives {0, 1, 4}.
    std::vector<int> at(static_cast<size_t>(from.Count()));
    for (int i = 0; i < from.Count(); ++i)
        at[static_cast<size_t>(i)] = i < labelled || !fromData ? i : into.MatchOrAdd(from[i].Code, keepEmpty);
    return at;
}

} // namespace

// The two counters may have different column capacities, so each side is indexed with its own. The
// caller must have grown this counter to cover every index in `rows` and `columns`.
void CrosstabCounter::MergeTable(Table& into, const Table& from, const CrosstabCounter& later,
                                 const std::vector<int>& rows, const std::vector<int>& columns) {
    into.missing += from.missing;
    if (from.cells.empty()) return;
    if (into.cells.empty())
        into.cells.assign(static_cast<size_t>(rowCapacity_) * static_cast<size_t>(columnCapacity_), 0.0);
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < columns.size(); ++j)
            into.cells[static_cast<size_t>(rows[i] * columnCapacity_ + columns[j])] +=
                from.cells[i * static_cast<size_t>(later.columnCapacity_) + j];
}

// Both counters must be built from the same variables, labels and controls, since labelled
// categories and controls are paired by index. Categories new to this counter are appended in the
// order `later` found them, so parts merged in data order keep the order of first appearance.
void CrosstabCounter::Merge(const CrosstabCounter& later) {
    tooMany_ = tooMany_ || later.tooMany_;
    if (tooMany_) return;
    const std::vector<int> rows = MergeCategories(rows_, later.rows_, labelledRows_, fromData_, false);
    const std::vector<int> columns =
        MergeCategories(columns_, later.columns_, labelledColumns_, fromData_, false);
    if (rows_.Count() > limit_ || columns_.Count() > limit_) {
        tooMany_ = true;
        return;
    }
    // Follows the merging of categories, which fixes the final counts, and precedes MergeTable,
    // which writes to the new indexes.
    Grow(rows_.Count(), columns_.Count());
    if (controls_.empty()) {
        MergeTable(whole_, later.whole_, later, rows, columns);
        return;
    }
    for (size_t k = 0; k < controls_.size(); ++k) {
        Control& control = controls_[k];
        const Control& theirs = later.controls_[k];
        const std::vector<int> at =
            MergeCategories(control.categories, theirs.categories, control.labelled, fromData_, true);
        // Control categories taken over from `later` need tables here before their counts can be
        // added.
        if (control.tables.size() < static_cast<size_t>(control.categories.Count()))
            control.tables.resize(static_cast<size_t>(control.categories.Count()));
        for (size_t c = 0; c < theirs.tables.size() && c < at.size(); ++c)
            if (at[c] >= 0)
                MergeTable(control.tables[static_cast<size_t>(at[c])], theirs.tables[c], later, rows,
                           columns);
    }
}

// A negative `control` asks for the whole table, which is filled when there are no control
// variables. A category without a table, or a table no valid record has reached, gives zeros in
// the full size, so callers can rely on the dimensions.
CrosstabCounts CrosstabCounter::Counts(int control, int category) const {
    CrosstabCounts counts;
    counts.Rows = rows_.Count();
    counts.Columns = columns_.Count();
    counts.Cells.assign(static_cast<size_t>(counts.Rows) * static_cast<size_t>(counts.Columns), 0.0);
    const Table* table = &whole_;
    if (control >= 0) {
        const Control& c = controls_[static_cast<size_t>(control)];
        if (category < 0 || category >= static_cast<int>(c.tables.size())) return counts;
        table = &c.tables[static_cast<size_t>(category)];
    }
    counts.Missing = table->missing;
    if (table->cells.empty()) return counts;
    // Storage rows are columnCapacity_ apart and result rows counts.Columns apart, so the cells
    // cannot be copied as one block.
    for (int i = 0; i < counts.Rows; ++i)
        for (int j = 0; j < counts.Columns; ++j)
            counts.Cells[static_cast<size_t>(i * counts.Columns + j)] =
                table->cells[static_cast<size_t>(i * columnCapacity_ + j)];
    return counts;
}
