/*
 * Builds the two axes of a banner table, counts data records into its cells and turns those counts
 * into percentages, indexes and mean statistics. An axis is a list of items with categories,
 * flattened by Reindex into row or column positions, so a change to the categories needs a new
 * index before the positions are used. BannerTabulator counts straight into the positions of a
 * table sized by Resize. TextTally counts by the distinct field texts first and maps them to
 * positions once the categories are final. The later steps edit labels, cells and flags together,
 * since they are matched by index alone. Moments are only summed while counting; FinishMeans
 * derives the printed statistics from them at the end.
 */
#include "analysis/procedures/banners/BannerTable.h"

#include <algorithm>
#include <cmath>

#include "analysis/procedures/CategoryCodes.h"
#include "analysis/procedures/banners/BannerLists.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "study/CodebookTables.h"

namespace {

// An empty format counts as numeric, so only a format that starts with a capital A makes its codes
// compare as text.
bool IsAlphaFormat(const std::string& format) {
    return !format.empty() && format[0] == 'A';
}

} // namespace

// --- Model -------------------------------------------------------------------

void BannerAxis::Reindex() {
    // Positions gets one entry per category, in item order. Items with 2 and 3 categories give
    // (0,0), (0,1), (1,0), (1,1), (1,2), so position 3 is the second category of the second item.
    // Whatever adds, removes or empties categories has to call this again, as rows and columns are
    // found through Positions.
    Positions.clear();
    for (std::size_t i = 0; i < Items.size(); ++i)
        for (std::size_t k = 0; k < Items[i].Categories.size(); ++k)
            Positions.push_back({static_cast<int>(i), static_cast<int>(k)});
}

// Starts the cells afresh, so counts made before are lost. Both axes must have their final
// categories by now, and a BannerTabulator may only be made afterwards, because it takes its own
// size from Cells.
void BannerTable::Resize() {
    Cells.assign(static_cast<std::size_t>(Rows()),
                 std::vector<BannerCell>(static_cast<std::size_t>(Columns())));
    // NET rows repeat cases that other rows of the item already hold. The flag keeps them out of
    // the sums that serve as percentage bases, and it has to travel with its row whenever rows are
    // moved or erased.
    RowExcludedFromBase.assign(static_cast<std::size_t>(Rows()), 0);
    for (int r = 0; r < Rows(); ++r)
        RowExcludedFromBase[static_cast<std::size_t>(r)] = Stub.CategoryAt(r).Net ? 1 : 0;
}

// The closing Total is the last row (column) unless negative weights
// emptied it; the base then stays inside the table.
int BannerTable::TotalRow() const {
    for (int r = Rows() - 1; r >= 0; --r)
        if (RowKind(r) == ItemKind::Total) return r;
    // A table without a Total falls back to its last row, and a table without rows gives -1, so a
    // caller that indexes with the result needs at least one row.
    return Rows() - 1;
}

int BannerTable::TotalColumn() const {
    for (int c = Columns() - 1; c >= 0; --c)
        if (ColumnKind(c) == ItemKind::Total) return c;
    return Columns() - 1;
}

// Widens from r in both directions while the neighbours belong to the same stub item. Both ends
// are inclusive: an item on rows 2 to 5 gives {2, 5} for each row from 2 to 5.
std::pair<int, int> BannerTable::RowBlock(int r) const {
    int first = r, last = r;
    while (first > 0 && RowItem(first - 1) == RowItem(r))
        --first;
    while (last + 1 < Rows() && RowItem(last + 1) == RowItem(r))
        ++last;
    return {first, last};
}

// The same walk along the banner, again with both ends inclusive. A Total or Mean column is a
// block of its own, as its item has a single category.
std::pair<int, int> BannerTable::ColumnBlock(int c) const {
    int first = c, last = c;
    while (first > 0 && ColumnItem(first - 1) == ColumnItem(c))
        --first;
    while (last + 1 < Columns() && ColumnItem(last + 1) == ColumnItem(c))
        ++last;
    return {first, last};
}

// --- Axes ----------------------------------------------------------------------

std::vector<BannerCategory> CategoriesOfLabels(std::string_view responses, bool numeric) {
    // Categories keep the order of the value labels; sorting is a separate step. The code is
    // trimmed so that it can equal a trimmed data field, while the label is taken as it is.
    std::vector<BannerCategory> categories;
    for (const ValueLabelEntry& entry : ReadValueLabelEntries(responses)) {
        BannerCategory c;
        c.Code = Trim(entry.Code);
        c.Label = entry.Label;
        c.NumericCode = numeric ? Val(c.Code) : 0;
        categories.push_back(std::move(c));
    }
    return categories;
}

// Turns a list of entries into items: an entry with M is a Mean, one with the value 0 a Total, a
// positive number opens a variable item, and a negative number adds a field to the variable item
// before it. So "5,-6" makes one item with the categories of variable 5, counted over the fields
// of 5 and 6.
BannerAxis BuildAxis(std::string_view list, const CodebookTables& cb, const BannerOptions& o,
                     const AxisLabels& labels, const std::vector<int>& originalNumbers, bool stub,
                     int& missing) {
    BannerAxis axis;
    // Means are numbered from 1 within this axis, counting from the left.
    int means = 0;
    const bool headingRows = stub ? o.StubHeadingRows != 0 : o.BannerHeadingRows != 0;
    for (const std::string& text : ListItems(list)) {
        BannerItem item;
        // On a table of means' stub MEAN is a total entry, as 0 is: every
        // row there is a mean already.
        if (!text.empty() && text[0] == 'M' && !(stub && o.StubParametric)) {
            item.Kind = ItemKind::Mean;
            item.Heading = labels.MeanLabel;
            item.MeanNumber = ++means;
        } else if (Val(text) == 0) {
            item.Kind = ItemKind::Total;
            item.Heading = labels.TotalLabel;
        }
        if (item.Kind != ItemKind::Variable) {
            // A Total or Mean has one category without a code, so it takes exactly one position.
            // Its label stays blank when heading rows are on, as the item's heading then carries
            // the text.
            BannerCategory only;
            only.Label = headingRows ? std::string() : item.Heading;
            item.Numeric = false;
            item.Categories.push_back(only);
            axis.Items.push_back(std::move(item));
            continue;
        }
        const int value = static_cast<int>(Val(text));
        const int v = std::abs(value);
        // A number beyond the codebook is skipped and the rest of the list is still read.
        // `missing` keeps the first such number and is not cleared here, so it must be 0 on entry,
        // and one variable can serve both axes.
        if (v > cb.VarCount) {
            if (missing == 0) missing = v;
            continue;
        }
        const auto n = static_cast<std::size_t>(v);
        // A negative entry with no variable item directly before it, such as one after a Total, is
        // dropped.
        if (value < 0) {
            // A further member of the group of the variable item before it.
            if (!axis.Items.empty() && axis.Items.back().Kind == ItemKind::Variable)
                axis.Items.back().Fields.push_back(DataFieldOf(cb, v));
            continue;
        }
        item.Variable = v;
        item.Fields.push_back(DataFieldOf(cb, v));
        item.Numeric = !IsAlphaFormat(cb.VarFormats[n]);
        // The number shown in a "V" heading comes from originalNumbers where that holds a positive
        // entry, and is otherwise the variable's own number.
        const int original = n < originalNumbers.size() && originalNumbers[n] > 0 ? originalNumbers[n] : v;
        switch (o.LabelingMode) {
        case 2:
            item.Heading = cb.VarNames[n];
            break;
        case 3:
            item.Heading = "V" + std::to_string(original);
            break;
        default:
            item.Heading = cb.VarQuestions[n];
            break;
        }
        // An empty heading falls back to the question, then the name, then the V number. A heading
        // of just "." is the way to ask for a blank one, so it is cleared only after the
        // fallbacks; cleared earlier, it would be filled again.
        if (item.Heading.empty()) item.Heading = cb.VarQuestions[n];
        if (item.Heading.empty()) item.Heading = cb.VarNames[n];
        if (item.Heading.empty()) item.Heading = "V" + std::to_string(original);
        if (item.Heading == ".") item.Heading.clear();
        item.Categories = CategoriesOfLabels(cb.VarResponses[n], item.Numeric);
        // The slashes around the code make this a match of whole codes: code 1 is found in "/1/5/"
        // but not in "/11/5/". Only stub rows can be NET.
        if (stub && !o.NetCodes.empty())
            for (BannerCategory& c : item.Categories)
                c.Net = o.NetCodes.find("/" + c.Code + "/") != std::string::npos;
        axis.Items.push_back(std::move(item));
    }
    axis.Reindex();
    return axis;
}

// Adds a field's text as a new category, with the text as both code and label, unless a category
// already matches it. Blank fields add nothing. The caller has to reindex the axis afterwards.
void AddCategoryFromData(BannerItem& item, std::string_view fieldText) {
    const std::string field = Trim(fieldText);
    if (field.empty()) return;
    const CodeMatching matching = item.Numeric ? CodeMatching::Numeric : CodeMatching::Text;
    for (const BannerCategory& c : item.Categories)
        if (CodeMatches(field, c.Code, matching)) return;
    BannerCategory added;
    added.Code = field;
    added.Label = field;
    added.NumericCode = item.Numeric ? Val(field) : 0;
    // The new code goes before the first category that is greater, and the present order is
    // otherwise kept. With the codes 1, 5, 3 the value 4 gives 1, 4, 5, 3. Since the place depends
    // on what is already there, the order in which values arrive can change the result.
    auto greater = [&](const BannerCategory& c) {
        if (!item.Numeric) return field + "=" + field < c.Code + "=" + c.Label;
        return Val(c.Code) > added.NumericCode;
    };
    auto at = std::find_if(item.Categories.begin(), item.Categories.end(), greater);
    item.Categories.insert(at, std::move(added));
}

// Items that are not variables get an empty field list, so that index i means the same item here
// and in the axis. Fields one or two bytes wide also get a table with a flag for each possible
// content, 256 or 65536 entries; for wider fields it stays empty, which turns the shortcut off.
FieldValues::FieldValues(const BannerAxis& axis) {
    for (const BannerItem& item : axis.Items) {
        fields_.push_back(item.Kind == ItemKind::Variable ? item.Fields : std::vector<DataField>{});
        values_.emplace_back();
        seenSets_.emplace_back();
        rawSeen_.emplace_back();
        for (const DataField& field : fields_.back())
            rawSeen_.back().emplace_back(
                field.width >= 1 && field.width <= 2 ? std::size_t{1} << (8 * field.width) : 0, uint8_t{0});
    }
}

void FieldValues::AddRecord(std::string_view record) {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        for (std::size_t f = 0; f < fields_[i].size(); ++f) {
            const DataField& field = fields_[i][f];
            const std::string_view raw = CutField(record, field);
            // The raw bytes form the index into the flag table: "12" is 49 * 256 + 50 = 12594. A
            // content met before can add nothing new, so it is skipped without trimming or
            // searching. A piece shorter than the field's width goes the long way, as its key
            // could be mistaken for another content.
            std::vector<uint8_t>& met = rawSeen_[i][f];
            if (!met.empty() && raw.size() == static_cast<std::size_t>(field.width)) {
                std::size_t key = static_cast<unsigned char>(raw[0]);
                if (raw.size() == 2) key = key << 8 | static_cast<unsigned char>(raw[1]);
                if (met[key]) continue;
                met[key] = 1;
            }
            AddValue(i, TrimBlanks(raw));
        }
}

// Keeps each text twice: in seenSets_ sorted for the binary search, and in values_ in the order
// first met, which AddTo depends on. Both must be extended together.
void FieldValues::AddValue(std::size_t i, std::string_view text) {
    if (text.empty()) return;
    std::vector<std::string>& seen = seenSets_[i];
    auto at = std::lower_bound(seen.begin(), seen.end(), text);
    if (at != seen.end() && *at == text) return;
    seen.insert(at, std::string(text));
    values_[i].emplace_back(text);
}

// Appends the values that only `later` has, after those already held. The result equals one scan
// only if `later` covers the records that follow these, and both must have been made from the same
// axis, because items are paired by index.
void FieldValues::Merge(const FieldValues& later) {
    for (std::size_t i = 0; i < values_.size(); ++i)
        for (const std::string& value : later.values_[i]) {
            std::vector<std::string>& seen = seenSets_[i];
            auto at = std::lower_bound(seen.begin(), seen.end(), value);
            if (at != seen.end() && *at == value) continue;
            seen.insert(at, value);
            values_[i].push_back(value);
        }
}

void FieldValues::AddTo(BannerAxis& axis) const {
    // The values in the order they were met give the categories each one
    // at a time would have given.
    for (std::size_t i = 0; i < values_.size() && i < axis.Items.size(); ++i)
        for (const std::string& value : values_[i])
            AddCategoryFromData(axis.Items[i], value);
    // Only the axis is brought up to date here. A table that uses it still has cells of the old
    // size until Resize is called.
    axis.Reindex();
}

// Moves categories only, not cells, so it belongs before the counting. Numeric codes are compared
// after ToSingle and text codes as "code=label", so the label decides between equal text codes.
void SortCategoriesByCode(BannerAxis& axis) {
    for (BannerItem& item : axis.Items) {
        if (item.Kind != ItemKind::Variable) continue;
        std::vector<BannerCategory>& cats = item.Categories;
        // Selection sort: the first of equal keys is taken, as the codes
        // were ordered before.
        for (std::size_t p = 0; p + 1 < cats.size(); ++p) {
            std::size_t best = p;
            for (std::size_t q = p + 1; q < cats.size(); ++q) {
                const bool smaller =
                    item.Numeric
                        ? ToSingle(Val(cats[q].Code)) < ToSingle(Val(cats[best].Code))
                        : cats[q].Code + "=" + cats[q].Label < cats[best].Code + "=" + cats[best].Label;
                if (smaller) best = q;
            }
            if (best != p) std::swap(cats[p], cats[best]);
        }
    }
    axis.Reindex();
}

// Reads code weights into one weight per banner column, 1 where none is given. In "WT=(V3, 1=2.5,
// 2=0.5)" the columns of variable 3 with the codes 1 and 2 get 2.5 and 0.5. `given` tells whether
// the text sets such weights, and `tooLarge` gets the first pair whose weight is not finite.
std::vector<double> ParseCodeWeights(std::string_view options, const BannerAxis& banner, bool& given,
                                     std::string* tooLarge) {
    std::vector<double> weights(banner.Positions.size(), 1.0);
    given = false;
    if (tooLarge) tooLarge->clear();
    std::vector<std::string> pairs(weights.size()); // the pair that set each column's weight
    // WT=N anywhere in the text switches code weights off, even if another WT= stands before it.
    if (options.find("WT=N") != std::string_view::npos) return weights;
    const std::size_t wt = options.find("WT=");
    if (wt == std::string_view::npos || wt + 3 >= options.size()) return weights;
    if (options[wt + 3] == ' ' || options[wt + 3] == ',') return weights;
    given = true;
    // Groups that only name the weight variable, as WT=(V3) does, give no
    // code weights: the table is weighted record by record, and its Totals
    // and percentage bases stay those of the unweighted table.
    const bool onlyGroups = options[wt + 3] == '(';
    bool anyPair = false;
    std::size_t pos = wt + 3;
    for (;;) {
        while (pos < options.size() && options[pos] == ' ')
            ++pos;
        if (pos >= options.size() || options[pos] != '(') break;
        // The group runs to its ")" (kept: it ends the last weight), or to
        // the end of the text.
        std::size_t close = options.find(')', pos);
        // The closing ")" stays in the group because the search for a weight's end needs a
        // character to stop at. In a group that is never closed, a last weight without a separator
        // after it finds no end and is dropped.
        const std::string_view group =
            close == std::string_view::npos ? options.substr(pos + 1) : options.substr(pos + 1, close - pos);
        // The position moves past the group before its content is examined, so each `continue`
        // below goes on to the next group and the loop always advances.
        pos = close == std::string_view::npos ? options.size() : close + 1;
        const std::size_t v = group.find('V');
        if (v == std::string_view::npos) continue;
        const std::size_t numberEnd = group.find_first_of(", ", v + 1);
        if (numberEnd == std::string_view::npos) continue;
        // A number no variable has names none.
        const double number = Val(group.substr(v + 1, numberEnd - v - 1));
        // Written as a negated comparison so that a value that is not a number is turned away too.
        // The limit keeps the conversion to int within its range.
        if (!(std::abs(number) <= 1e9)) continue;
        const int variable = static_cast<int>(number);
        if (variable == 0) continue;
        // The banner item of the variable and its first column.
        int item = -1, firstColumn = 0;
        // The categories of the items passed over add up to the first column, in the same order
        // Reindex uses. With items of 3 and 1 categories ahead, the variable starts at column 4.
        for (std::size_t i = 0, column = 0; i < banner.Items.size(); ++i) {
            if (banner.Items[i].Kind == ItemKind::Variable && banner.Items[i].Variable == variable) {
                item = static_cast<int>(i);
                firstColumn = static_cast<int>(column);
                break;
            }
            column += banner.Items[i].Categories.size();
        }
        // Reading starts again at the separator after the variable number; each turn below skips
        // commas and blanks, then takes one code=weight pair.
        std::size_t k = numberEnd;
        bool stop = false;
        for (;;) {
            while (k < group.size() && (group[k] == ',' || group[k] == ' '))
                ++k;
            if (k >= group.size() || group[k] == ')') break;
            // The search for "=" runs to the end of the group, so text without one cannot be a
            // pair. That ends this group and, through `stop`, all groups after it; weights already
            // set are kept.
            const std::size_t equals = group.find('=', k);
            if (equals == std::string_view::npos) {
                stop = true; // a pair without "=" ends the reading
                break;
            }
            anyPair = true;
            const std::string code(group.substr(k, equals - k));
            std::size_t end = group.find_first_of(", )", equals + 1);
            if (end == std::string_view::npos) break; // the group ends first: pair dropped
            const std::string_view weightText = group.substr(equals + 1, end - equals - 1);
            const double weight = Val(weightText);
            // The position is moved on before the test for an unknown variable. Pairs of a
            // variable that is not in the banner are thus read through without effect, yet they
            // still count as pairs for `given`.
            k = end;
            if (item < 0) continue;
            const BannerItem& it = banner.Items[static_cast<std::size_t>(item)];
            // Numeric codes compare by value, so "01" finds the category 1. Only the first
            // matching category takes the weight, and a later pair for the same column replaces an
            // earlier one.
            for (std::size_t c = 0; c < it.Categories.size(); ++c) {
                const bool match =
                    it.Numeric ? Val(it.Categories[c].Code) == Val(code) : it.Categories[c].Code == code;
                if (match) {
                    const std::size_t column = static_cast<std::size_t>(firstColumn) + c;
                    weights[column] = ToSingle(weight);
                    pairs[column] =
                        "V" + std::to_string(variable) + " " + code + "=" + std::string(weightText);
                    break;
                }
            }
        }
        if (stop) break;
    }
    if (onlyGroups && !anyPair) given = false;
    // Only the first offending column is reported, with the pair that set its weight last, in the
    // form "V3 1=2.5".
    if (tooLarge)
        for (std::size_t c = 0; c < weights.size() && tooLarge->empty(); ++c)
            if (!std::isfinite(weights[c])) *tooLarge = pairs[c];
    return weights;
}

namespace {

// Each variable item's codes, found without going through the list.
std::vector<CodeLookup> LookupsOf(const BannerAxis& axis) {
    // Total and Mean items get a lookup as well, although it is not searched, so that the index of
    // an item is also the index of its lookup. The stored value k is the category's place within
    // its item, not its position on the axis.
    std::vector<CodeLookup> into;
    for (const BannerItem& item : axis.Items) {
        into.emplace_back(item.Numeric ? CodeMatching::Numeric : CodeMatching::Text);
        for (std::size_t k = 0; k < item.Categories.size(); ++k)
            into.back().Add(item.Categories[k].Code, k);
    }
    return into;
}

} // namespace

// --- Data pass --------------------------------------------------------------------

BannerTabulator::BannerTabulator(BannerTable& table) : t_(table) {
    // Works out, per item, its first position and the position of the Mean that averages it, or
    // -1. For a variable with 3 categories, a Mean and a Total, the first positions are 0, 3 and
    // 4, and the variable's mean position is 3. If several Mean items follow one variable, the
    // first is used. The positions are fixed here, so the axes must not change while records are
    // counted.
    auto firsts = [](const BannerAxis& axis, std::vector<int>& first, std::vector<int>& meanOf) {
        int position = 0;
        int lastVariable = -1;
        first.assign(axis.Items.size(), 0);
        meanOf.assign(axis.Items.size(), -1);
        for (std::size_t i = 0; i < axis.Items.size(); ++i) {
            first[i] = position;
            if (axis.Items[i].Kind == ItemKind::Variable) lastVariable = static_cast<int>(i);
            // A Mean item averages the last variable item before it.
            if (axis.Items[i].Kind == ItemKind::Mean && lastVariable >= 0 &&
                meanOf[static_cast<std::size_t>(lastVariable)] < 0)
                meanOf[static_cast<std::size_t>(lastVariable)] = position;
            position += static_cast<int>(axis.Items[i].Categories.size());
        }
    };
    firsts(t_.Banner, bannerFirst_, bannerMeanOf_);
    firsts(t_.Stub, stubFirst_, stubMeanOf_);
    rows_ = t_.Cells.size();
    for (const int meanOf : bannerMeanOf_)
        anyMeans_ = anyMeans_ || meanOf >= 0;
    for (const int meanOf : stubMeanOf_)
        anyMeans_ = anyMeans_ || meanOf >= 0;
    // Counts gather in one flat array stored column by column, with column c starting at c *
    // rows_. A record touches few columns but often several rows of each, and those then lie close
    // together.
    counts_.assign(rows_ * (t_.Cells.empty() ? 0 : t_.Cells.front().size()), 0.0);
    bannerMatches_.resize(t_.Banner.Items.size());
    stubMatches_.resize(t_.Stub.Items.size());
    bannerCodes_ = LookupsOf(t_.Banner);
    stubCodes_ = LookupsOf(t_.Stub);
    // Fields of one or two bytes get a table from raw content to category: -2 means not looked up
    // yet, -1 means no category. The entries are 16 bits wide, so items with 32000 or more
    // categories go without the table.
    auto caches = [](const BannerAxis& axis, std::vector<std::vector<std::vector<int16_t>>>& into) {
        for (const BannerItem& item : axis.Items) {
            into.emplace_back();
            for (const DataField& field : item.Fields) {
                const bool small = field.width >= 1 && field.width <= 2 && item.Categories.size() < 32000;
                into.back().emplace_back(small ? std::size_t{1} << (8 * field.width) : 0, int16_t{-2});
            }
        }
    };
    caches(t_.Banner, bannerCache_);
    caches(t_.Stub, stubCache_);
}

// Finds the positions a record takes within one item. A Total or Mean item takes every record. A
// variable item gives one match per field that has a category, so a group of fields can match
// several times, even in the same category, and each match is counted. The matched text is a view
// into the record and is valid only as long as the record is.
void BannerTabulator::MatchItem(const BannerAxis& axis, const std::vector<CodeLookup>& codes,
                                std::vector<std::vector<std::vector<int16_t>>>& cache, int i, int first,
                                std::string_view record, std::vector<Match>& into) const {
    into.clear();
    const BannerItem& item = axis.Items[static_cast<std::size_t>(i)];
    if (item.Kind != ItemKind::Variable) {
        into.push_back({first, {}, false});
        return;
    }
    const CodeLookup& lookup = codes[static_cast<std::size_t>(i)];
    std::vector<std::vector<int16_t>>& fieldCaches = cache[static_cast<std::size_t>(i)];
    for (std::size_t f = 0; f < item.Fields.size(); ++f) {
        const std::string_view raw = CutField(record, item.Fields[f]);
        const std::string_view text = TrimBlanks(raw);
        std::vector<int16_t>& known = fieldCaches[f];
        int k = -1;
        if (!known.empty() && raw.size() == static_cast<std::size_t>(item.Fields[f].width)) {
            std::size_t key = static_cast<unsigned char>(raw[0]);
            if (raw.size() == 2) key = key << 8 | static_cast<unsigned char>(raw[1]);
            // The first time a content turns up it is looked up and the answer stored, including
            // the answer that no category fits, so codes without a category are not searched again
            // either.
            if (known[key] == -2) {
                const std::optional<std::size_t> found = lookup.Find(text);
                known[key] = found ? static_cast<int16_t>(*found) : int16_t{-1};
            }
            k = known[key];
        } else if (const std::optional<std::size_t> found = lookup.Find(text)) {
            k = static_cast<int>(*found);
        }
        if (k >= 0) into.push_back({first + k, text, item.Categories[static_cast<std::size_t>(k)].Net});
    }
}

// Counts one record: all matches of both axes are collected first, then every banner match is
// paired with every stub match. The weight is the record's own if `weighted`, else the column's
// code weight, else 1. Counts stay in counts_ until Finish, while mean moments go directly into
// the table.
void BannerTabulator::AddRecord(std::string_view record, double recordWeight, bool weighted) {
    const std::size_t bannerItems = t_.Banner.Items.size();
    const std::size_t stubItems = t_.Stub.Items.size();
    for (std::size_t b = 0; b < bannerItems; ++b)
        MatchItem(t_.Banner, bannerCodes_, bannerCache_, static_cast<int>(b), bannerFirst_[b], record,
                  bannerMatches_[b]);
    for (std::size_t s = 0; s < stubItems; ++s)
        MatchItem(t_.Stub, stubCodes_, stubCache_, static_cast<int>(s), stubFirst_[s], record,
                  stubMatches_[s]);

    // -1 stands for a weight not known yet. Without a record weight, the first banner match that
    // counts supplies it, and a record with no banner match at all is taken as 1.
    double caseWeight = weighted ? recordWeight : -1;
    // Without Mean items there are no moments to keep, so the row positions can be gathered once
    // and reused for each column.
    if (!anyMeans_) {
        // Counts only: the record's rows once, then each of its columns.
        rowsMet_.clear();
        for (std::size_t s = 0; s < stubItems; ++s)
            for (const Match& sm : stubMatches_[s])
                rowsMet_.push_back(sm.Position);
        for (std::size_t b = 0; b < bannerItems; ++b)
            for (const Match& bm : bannerMatches_[b]) {
                const double w = weighted         ? recordWeight
                                 : t_.CodeWeights ? t_.ColumnWeights[static_cast<std::size_t>(bm.Position)]
                                                  : 1.0;
                if (caseWeight < 0) caseWeight = w;
                double* column = counts_.data() + static_cast<std::size_t>(bm.Position) * rows_;
                for (const int row : rowsMet_)
                    column[row] += w;
            }
        ++t_.RecordCount;
        t_.WeightedRecordCount += caseWeight < 0 ? 1.0 : caseWeight;
        return;
    }
    for (std::size_t b = 0; b < bannerItems; ++b) {
        const BannerItem& bItem = t_.Banner.Items[b];
        for (const Match& bm : bannerMatches_[b]) {
            const double w = weighted         ? recordWeight
                             : t_.CodeWeights ? t_.ColumnWeights[static_cast<std::size_t>(bm.Position)]
                                              : 1.0;
            if (caseWeight < 0) caseWeight = w;
            double* column = counts_.data() + static_cast<std::size_t>(bm.Position) * rows_;
            // A banner variable with a mean sends its value to the mean column of each row it is
            // counted in, and a stub variable likewise to the mean row of each column. Where a
            // mean row and a mean column cross, nothing is summed.
            const int meanColumn = bannerMeanOf_[b];
            for (std::size_t s = 0; s < stubItems; ++s) {
                const BannerItem& sItem = t_.Stub.Items[s];
                if (meanColumn < 0 && stubMeanOf_[s] < 0) {
                    // No mean to keep: counts only.
                    for (const Match& sm : stubMatches_[s])
                        column[sm.Position] += w;
                    continue;
                }
                for (const Match& sm : stubMatches_[s]) {
                    column[sm.Position] += w;
                    // The mean column of the banner variable, in this row.
                    if (meanColumn >= 0 && sItem.Kind != ItemKind::Mean) {
                        MeanMoments& m = t_.Cells[static_cast<std::size_t>(sm.Position)]
                                                 [static_cast<std::size_t>(meanColumn)]
                                                     .Moments;
                        // Text codes have no average. The mark makes FinishMoments leave the cell
                        // alone, so it cannot pass for a mean of 0.
                        if (!bItem.Numeric) {
                            m.Unavailable = true;
                        } else if (!bm.Field.empty()) {
                            // The value averaged is the field's own text, not the category's
                            // number. A value of 4 with weight 2 adds 2 to N, 8 to Sum and 32 to
                            // Squares.
                            const double x = Val(bm.Field);
                            m.N += w;
                            m.Sum += x * w;
                            m.Squares += x * x * w;
                        }
                    }
                    // The mean row of the stub variable, in this column; NET
                    // categories stay out of it.
                    if (const int meanRow = stubMeanOf_[s];
                        meanRow >= 0 && !sm.Net && bItem.Kind != ItemKind::Mean) {
                        MeanMoments& m =
                            t_.Cells[static_cast<std::size_t>(meanRow)][static_cast<std::size_t>(bm.Position)]
                                .Moments;
                        if (!sItem.Numeric) {
                            m.Unavailable = true;
                        } else if (!sm.Field.empty()) {
                            const double x = Val(sm.Field);
                            m.N += w;
                            m.Sum += x * w;
                            m.Squares += x * x * w;
                        }
                    }
                }
            }
        }
    }
    ++t_.RecordCount;
    // The record's own weight: its weight variable's, or the code weight it
    // first counted with, or 1.
    t_.WeightedRecordCount += caseWeight < 0 ? 1.0 : caseWeight;
}

// Any counts still held are handed over at the end of the object's life. The table has to outlive
// the tabulator and keep its rows and columns until then, because Finish walks the size taken at
// construction.
BannerTabulator::~BannerTabulator() {
    Finish();
}

// Until this has run, the table's counts lack the records added since the last call. Each count is
// set to 0 as it is handed over, so a repeated call does not add it twice, and more records may
// follow. The early return also avoids a division by zero rows.
void BannerTabulator::Finish() {
    if (rows_ == 0) return;
    const std::size_t columns = counts_.size() / rows_;
    for (std::size_t c = 0; c < columns; ++c)
        for (std::size_t r = 0; r < rows_; ++r) {
            double& count = counts_[c * rows_ + r];
            t_.Cells[r][c].Count += count;
            count = 0;
        }
}

// --- One scan by texts ------------------------------------------------------------

TextTally::TextTally(const BannerTable& table, std::size_t mostCells)
    : stubValues_(table.Stub), bannerValues_(table.Banner), stub_(AxisOf(table.Stub)),
      banner_(AxisOf(table.Banner)), mostCells_(mostCells) {}

// Prepares the tally of one axis before its categories are known. Each distinct text of an item
// gets a number within the item and a global number across the axis; OfGlobal leads back from the
// global number to the pair of item and text.
TextTally::Axis TextTally::AxisOf(const BannerAxis& axis) {
    Axis a;
    for (std::size_t i = 0; i < axis.Items.size(); ++i) {
        const BannerItem& item = axis.Items[i];
        a.Ids.emplace_back();
        a.Texts.emplace_back();
        a.Global.emplace_back();
        if (item.Kind != ItemKind::Variable) {
            Slot total;
            total.Item = static_cast<int>(i);
            // A Total or Mean has no text, so it gets its global number at once, with -1 in place
            // of a text. Each record then counts in it without a lookup.
            total.Fixed = static_cast<int>(a.OfGlobal.size());
            a.Global.back().push_back(total.Fixed);
            a.OfGlobal.emplace_back(static_cast<int>(i), -1);
            a.Slots.push_back(std::move(total));
            continue;
        }
        for (std::size_t f = 0; f < item.Fields.size(); ++f) {
            Slot slot;
            slot.Item = static_cast<int>(i);
            slot.Field = static_cast<int>(f);
            slot.Where = item.Fields[f];
            // Narrow fields map their raw content directly to a global number, with -1 for content
            // not met so far.
            if (slot.Where.width >= 1 && slot.Where.width <= 2)
                slot.Raw.assign(std::size_t{1} << (8 * slot.Where.width), -1);
            a.Slots.push_back(std::move(slot));
        }
    }
    return a;
}

// Takes a content the slot's raw table does not know. The texts belong to the item, not the field,
// so the same text in two fields of a group shares one number, as do "1 " and " 1" once trimmed. A
// blank field gets a number too; AddValue ignores it, so it adds no category.
int TextTally::SlowId(Axis& a, Slot& slot, std::string_view raw, FieldValues& values) {
    const auto i = static_cast<std::size_t>(slot.Item);
    const std::string_view text = TrimBlanks(raw);
    std::unordered_map<std::string, int>& ids = a.Ids[i];
    auto found = ids.find(std::string(text));
    if (found == ids.end()) {
        const int id = static_cast<int>(a.Texts[i].size());
        found = ids.emplace(std::string(text), id).first;
        a.Texts[i].emplace_back(text);
        a.Global[i].push_back(static_cast<int>(a.OfGlobal.size()));
        a.OfGlobal.emplace_back(static_cast<int>(i), id);
        // The values in the order they are first met, as a scan of their own collects them.
        values.AddValue(i, text);
    }
    const int global = a.Global[i][static_cast<std::size_t>(found->second)];
    // Storing the number under the raw bytes lets Collect answer the next record with this content
    // by itself.
    if (!slot.Raw.empty() && raw.size() == static_cast<std::size_t>(slot.Where.width)) {
        std::size_t key = static_cast<unsigned char>(raw[0]);
        if (raw.size() == 2) key = key << 8 | static_cast<unsigned char>(raw[1]);
        slot.Raw[key] = global;
    }
    return global;
}

// Yields one global number per slot, so a group whose fields hold the same text lists that number
// more than once and is counted that often.
void TextTally::Collect(Axis& a, std::string_view record, std::vector<int>& into, FieldValues& values) {
    into.clear();
    for (Slot& slot : a.Slots) {
        if (slot.Fixed >= 0) {
            into.push_back(slot.Fixed);
            continue;
        }
        const std::string_view raw = CutField(record, slot.Where);
        if (!slot.Raw.empty() && raw.size() == static_cast<std::size_t>(slot.Where.width)) {
            std::size_t key = static_cast<unsigned char>(raw[0]);
            if (raw.size() == 2) key = key << 8 | static_cast<unsigned char>(raw[1]);
            if (const int32_t known = slot.Raw[key]; known >= 0) {
                into.push_back(known);
                continue;
            }
        }
        into.push_back(SlowId(a, slot, raw, values));
    }
}

// The texts are collected before anything else, since they may enlarge the axes that the checks
// below measure. Records and values go on being gathered after an overflow; only the cell counts
// are given up.
void TextTally::AddRecord(std::string_view record, double recordWeight, bool weighted) {
    Collect(stub_, record, stubIds_, stubValues_);
    Collect(banner_, record, bannerIds_, bannerValues_);
    const double w = weighted ? recordWeight : 1.0;
    ++recordCount_;
    weightedCount_ += w;
    if (overflowed_) return;
    const std::size_t stubTexts = stub_.OfGlobal.size();
    // The limit applies to the product of the distinct texts on both axes: 300 stub texts and 40
    // banner texts need 12000 cells. Once exceeded, the counts are released and not started again.
    if (stubTexts * banner_.OfGlobal.size() > mostCells_) {
        overflowed_ = true;
        counts_.clear();
        counts_.shrink_to_fit();
        stride_ = columns_ = 0;
        return;
    }
    // A new text may lie outside the present array. As columns lie one after another, a longer
    // stride moves the start of each column, so they are copied one by one: with 20 stub texts the
    // stride becomes 36 and column 2 starts at 72.
    if (stubTexts > stride_ || banner_.OfGlobal.size() > columns_) {
        // Room for a few more texts, so the layout changes seldom.
        const std::size_t stride = stubTexts + 16, columns = banner_.OfGlobal.size() + 16;
        std::vector<double> wider(stride * columns, 0.0);
        for (std::size_t c = 0; c < columns_; ++c)
            std::copy_n(counts_.begin() + static_cast<std::ptrdiff_t>(c * stride_), stride_,
                        wider.begin() + static_cast<std::ptrdiff_t>(c * stride));
        counts_ = std::move(wider);
        stride_ = stride;
        columns_ = columns;
    }
    for (const int b : bannerIds_) {
        double* column = counts_.data() + static_cast<std::size_t>(b) * stride_;
        for (const int id : stubIds_)
            column[id] += w;
    }
}

// Translates each global number into a position on the final axis. That axis must have the same
// items in the same order as the one the tally was made from; only the categories may differ. A
// text without a category gives -1 and is left out of the counts.
std::vector<int> TextTally::PositionsOf(const Axis& a, const BannerAxis& final) {
    const std::vector<CodeLookup> lookups = LookupsOf(final);
    std::vector<int> first(final.Items.size(), 0);
    for (std::size_t i = 0, position = 0; i < final.Items.size(); ++i) {
        first[i] = static_cast<int>(position);
        position += final.Items[i].Categories.size();
    }
    std::vector<int> positions;
    for (const auto& [item, text] : a.OfGlobal) {
        const auto i = static_cast<std::size_t>(item);
        if (text < 0) {
            positions.push_back(first[i]);
            continue;
        }
        const std::optional<std::size_t> k = lookups[i].Find(a.Texts[i][static_cast<std::size_t>(text)]);
        positions.push_back(k ? first[i] + static_cast<int>(*k) : -1);
    }
    return positions;
}

// Adds the tally to a table that already has its final axes and size. A false result means that
// nothing was added. After an overflow stride_ and columns_ are 0, so only the record totals would
// be added.
bool TextTally::AddTo(BannerTable& table, bool weighted) const {
    const std::vector<int> rows = PositionsOf(stub_, table.Stub);
    const std::vector<int> columns = PositionsOf(banner_, table.Banner);
    if (weighted) {
        // Detects two texts that fall on the same position, as "1" and "01" may under a numeric
        // code. Whole counts add up the same in any order, but fractional weights summed per text
        // and joined later can round differently from a sum taken record by record.
        auto shared = [](const std::vector<int>& positions, int count) {
            std::vector<char> met(static_cast<std::size_t>(count), 0);
            for (const int p : positions)
                if (p >= 0 && met[static_cast<std::size_t>(p)]++) return true;
            return false;
        };
        if (shared(rows, table.Rows()) || shared(columns, table.Columns())) return false;
    }
    // The bounds also cover a tally without records: its Total items already have numbers, while
    // no counts exist yet.
    for (std::size_t b = 0; b < columns.size() && b < columns_; ++b) {
        const int c = columns[b];
        if (c < 0) continue;
        const double* column = counts_.data() + b * stride_;
        for (std::size_t id = 0; id < rows.size() && id < stride_; ++id)
            if (const int r = rows[id]; r >= 0) table.Count(r, c) += column[id];
    }
    table.RecordCount += recordCount_;
    table.WeightedRecordCount += weightedCount_;
    return true;
}

// --- Cell values --------------------------------------------------------------------

CellValue BannerCells::CountValue(int r, int c) const {
    // A count is not a share of anything, so its base is the constant kCountBase and not a figure
    // from the table.
    return {t_.Count(r, c), kCountBase};
}

CellValue BannerCells::RowPercent(int r, int c, bool recordCountBase) const {
    // The base is the Total column, or, with bases by variable or code weights, the sum over the
    // columns of the cell's own item. Counts of 30 and 20 in one item give the first a base of 50
    // and 60 percent. With recordCountBase the number of records takes the place of that sum. A
    // base of 0 gives 0 percent.
    CellValue v;
    if (o_.PercentBaseByVariable || t_.CodeWeights) {
        if (recordCountBase) {
            v.Base = static_cast<double>(t_.RecordCount);
        } else {
            int from = c;
            // A Mean column has no categories to sum, so it takes the base of the item in the
            // column before it.
            if (t_.ColumnKind(c) == ItemKind::Mean && c > 0) from = c - 1;
            const auto [first, last] = t_.ColumnBlock(from);
            for (int k = first; k <= last; ++k)
                v.Base += t_.Count(r, k);
        }
    } else {
        v.Base = t_.Count(r, t_.TotalColumn());
    }
    v.Value = v.Base != 0 ? t_.Count(r, c) / v.Base * 100 : 0;
    return v;
}

CellValue BannerCells::ColumnPercent(int r, int c, bool recordCountBase) const {
    // The counterpart along the stub, except that code weights alone do not switch it to the
    // item's own rows. NET rows stay out of the base but are still measured against it: rows of 40
    // and 10 with a NET row of 50 have the base 50, so the NET row shows 100 percent.
    CellValue v;
    if (o_.PercentBaseByVariable) {
        if (recordCountBase) {
            v.Base = static_cast<double>(t_.RecordCount);
        } else {
            int from = r;
            if (t_.RowKind(r) == ItemKind::Mean && r > 0) from = r - 1;
            const auto [first, last] = t_.RowBlock(from);
            for (int k = first; k <= last; ++k)
                if (!t_.RowExcludedFromBase[static_cast<std::size_t>(k)]) v.Base += t_.Count(k, c);
        }
    } else {
        v.Base = t_.Count(t_.TotalRow(), c);
    }
    v.Value = v.Base != 0 ? t_.Count(r, c) / v.Base * 100 : 0;
    return v;
}

CellValue BannerCells::TotalPercent(int r, int c) const {
    // The base is the corner of the Total row and Total column, or, by variable or with code
    // weights, all cells where the row's item meets the column's item. NET rows are left out of
    // that sum, so their cases are not counted twice.
    CellValue v;
    if (!t_.CodeWeights && !o_.PercentBaseByVariable) {
        v.Base = t_.Count(t_.TotalRow(), t_.TotalColumn());
    } else {
        const auto [r0, r1] = t_.RowBlock(r);
        const auto [c0, c1] = t_.ColumnBlock(c);
        for (int i = r0; i <= r1; ++i)
            if (!t_.RowExcludedFromBase[static_cast<std::size_t>(i)])
                for (int k = c0; k <= c1; ++k)
                    v.Base += t_.Count(i, k);
    }
    v.Value = v.Base != 0 ? t_.Count(r, c) / v.Base * 100 : 0;
    return v;
}

CellValue BannerCells::Index(int r, int c) const {
    // Compares the cell's row percentage with the column's share of the whole; 100 means the row
    // is spread like the base. A cell of 30 with a row base of 50, a column base of 100 and a
    // whole of 200 has 60 percent against 50 percent, an index of 120.
    CellValue v;
    const auto [r0, r1] = t_.RowBlock(r);
    const auto [c0, c1] = t_.ColumnBlock(c);
    double block = 0;
    for (int i = r0; i <= r1; ++i)
        for (int k = c0; k <= c1; ++k)
            block += t_.Count(i, k);
    v.Base = kCountBase;
    // This tests the cells where the two items meet, before `block` may be replaced by the table's
    // total, so an empty meeting of items gives 0 even in a filled table.
    if (block == 0) return v;
    if (!o_.PercentBaseByVariable) block = t_.Count(t_.TotalRow(), t_.TotalColumn());
    double rowBase = 0, columnBase = 0;
    if (o_.PercentBaseByVariable) {
        for (int k = c0; k <= c1; ++k)
            rowBase += t_.Count(r, k);
        for (int i = r0; i <= r1; ++i)
            columnBase += t_.Count(i, c);
    } else {
        rowBase = t_.Count(r, t_.TotalColumn());
        columnBase = t_.Count(t_.TotalRow(), c);
    }
    const double rowPercent = rowBase > 0 ? t_.Count(r, c) / rowBase * 100 : 0;
    const double share = block != 0 ? columnBase / block * 100 : 0;
    v.Value = share > 0 ? rowPercent / share * 100 : 0;
    return v;
}

// --- Empty rows and columns, totals, sorting -------------------------------------------

void RemoveEmptyColumns(BannerTable& t) {
    // The index moves on only when a column is kept; after a removal the next column has slid into
    // its place. A sum of 0 or below counts as empty, which negative weights can bring about for a
    // Total too.
    for (int c = 0; c < t.Columns();) {
        double sum = 0;
        for (int r = 0; r < t.Rows(); ++r)
            sum += t.Count(r, c);
        if (sum > 0) {
            ++c;
            continue;
        }
        // The position is copied before anything is erased, as it is needed for both the category
        // and its item. Label, weight and cells of the column must all go before Reindex, or later
        // columns would carry a neighbour's data.
        const AxisPosition p = t.Banner.Positions[static_cast<std::size_t>(c)];
        BannerItem& item = t.Banner.Items[static_cast<std::size_t>(p.Item)];
        item.Categories.erase(item.Categories.begin() + p.Category);
        std::vector<double>& w = t.ColumnWeights;
        // The weights may be fewer than the columns, for example when none were set, hence the
        // check.
        if (static_cast<std::size_t>(c) < w.size()) w.erase(w.begin() + c);
        if (item.Categories.empty()) t.Banner.Items.erase(t.Banner.Items.begin() + p.Item);
        for (auto& row : t.Cells)
            row.erase(row.begin() + c);
        t.Banner.Reindex();
    }
}

void RemoveEmptyRows(BannerTable& t) {
    // Works like the removal of columns, with the base flag erased along with the row. Run after
    // counting is finished, since a tabulator relies on the table's old size.
    for (int r = 0; r < t.Rows();) {
        double sum = 0;
        for (int c = 0; c < t.Columns(); ++c)
            sum += t.Count(r, c);
        if (sum > 0) {
            ++r;
            continue;
        }
        const AxisPosition p = t.Stub.Positions[static_cast<std::size_t>(r)];
        BannerItem& item = t.Stub.Items[static_cast<std::size_t>(p.Item)];
        item.Categories.erase(item.Categories.begin() + p.Category);
        if (item.Categories.empty()) t.Stub.Items.erase(t.Stub.Items.begin() + p.Item);
        t.Cells.erase(t.Cells.begin() + r);
        t.RowExcludedFromBase.erase(t.RowExcludedFromBase.begin() + r);
        t.Stub.Reindex();
    }
}

namespace {

// The row (column) next to a Total: the one after it with TP=F, the one
// before it otherwise, kept inside the table.
int Adjacent(int index, int count, bool totalFirst) {
    // The result is held inside the table, so a Total at the very edge on its own side yields its
    // own index. With 5 rows and totals first, row 4 gives 4.
    if (totalFirst) return std::min(index + 1, count - 1);
    return index > 0 ? index - 1 : index;
}

} // namespace

void AdjustTotals(BannerTable& t, const BannerOptions& o) {
    // Replaces Total counts by the base of the item beside them, so the printed Total agrees with
    // what the percentages are taken from. The corner cells, where a Total row meets a Total
    // column, are settled afterwards because the first pass writes to them too.
    BannerCells cells(t, o);
    const bool first = o.TotalFirst != 0;
    if (t.CodeWeights || o.TotalAdjustment) {
        for (int r = 0; r < t.Rows(); ++r)
            for (int c = 0; c < t.Columns(); ++c) {
                // Total rows are left as counted when code weights apply; only the Total columns
                // are rebuilt then. In a corner cell the column's value is written last and stays.
                if (!t.CodeWeights && t.RowKind(r) == ItemKind::Total)
                    t.Count(r, c) = cells.ColumnPercent(Adjacent(r, t.Rows(), first), c, false).Base;
                if (t.ColumnKind(c) == ItemKind::Total)
                    t.Count(r, c) = cells.RowPercent(r, Adjacent(c, t.Columns(), first), false).Base;
            }
    }
    for (int c = 0; c < t.Columns(); ++c)
        for (int r = 0; r < t.Rows(); ++r) {
            if (t.RowKind(r) != ItemKind::Total || t.ColumnKind(c) != ItemKind::Total) continue;
            // 2 puts the plain number of records in the corner and 1 the row base of the
            // neighbouring column. With other values only corners outside the last row and last
            // column change, taking the column base of the item beside them.
            if (o.TotalTotalBase == 2) {
                t.Count(r, c) = static_cast<double>(t.RecordCount);
            } else if (o.TotalTotalBase == 1) {
                t.Count(r, c) = cells.RowPercent(r, Adjacent(c, t.Columns(), first), false).Base;
            } else if (r < t.Rows() - 1 && c < t.Columns() - 1) {
                // The option is switched on in a copy, so the caller's choice of bases stays as it
                // was.
                BannerOptions byVariable = o;
                byVariable.PercentBaseByVariable = 1;
                t.Count(r, c) =
                    BannerCells(t, byVariable).ColumnPercent(Adjacent(r, t.Rows(), first), c, false).Base;
            }
        }
}

void SortStubRows(BannerTable& t, const BannerOptions& o) {
    // Sorts the rows within each stub item by their count in the first column, ascending for 1 and
    // descending for 2. Rows do not leave their item, and the table's last row does not move.
    if (o.SortStub != 1 && o.SortStub != 2) return;
    const int last = t.Rows() - 1;
    for (int s = 0; s < last;) {
        int e = s;
        while (e + 1 < last && t.RowItem(e + 1) == t.RowItem(s))
            ++e;
        // The item that reaches into the last row is left unsorted, and as no item follows it the
        // work ends here.
        if (e + 1 == last && t.RowItem(last) == t.RowItem(s)) break;
        // The last SortStubFixedRows rows of each item keep their place. For an item on rows 2 to
        // 6 with one fixed row, rows 2 to 5 are sorted. If no more than one row remains to sort,
        // the loop does nothing.
        const int end = e - std::max(0, o.SortStubFixedRows);
        BannerItem& item = t.Stub.Items[static_cast<std::size_t>(t.RowItem(s))];
        for (int p = s; p < end; ++p) {
            int best = p;
            for (int q = p + 1; q <= end; ++q) {
                const double value = t.Count(q, 0), bestValue = t.Count(best, 0);
                // The strict comparison picks the first of equal counts, so a row is not swapped
                // for another with the same count.
                if (o.SortStub == 1 ? value < bestValue : value > bestValue) best = q;
            }
            if (best == p) continue;
            // Cells, base flag and category are swapped together, or labels and counts would part.
            // Positions needs no new index, as the item keeps its number of categories.
            std::swap(t.Cells[static_cast<std::size_t>(p)], t.Cells[static_cast<std::size_t>(best)]);
            std::swap(t.RowExcludedFromBase[static_cast<std::size_t>(p)],
                      t.RowExcludedFromBase[static_cast<std::size_t>(best)]);
            std::swap(item.Categories[static_cast<std::size_t>(p - s)],
                      item.Categories[static_cast<std::size_t>(best - s)]);
        }
        s = e + 1;
    }
}

void RebuildTotalColumnMeans(BannerTable& t, const BannerOptions& o) {
    // With code weights, a Total column counts with its own column weight and not with those of
    // the variable's columns. Its moments in the mean rows are therefore summed again from the
    // columns of the item beside it. This has to come before FinishMeans, which derives the mean
    // from these sums.
    if (!t.CodeWeights) return;
    for (int r = 0; r < t.Rows(); ++r) {
        if (t.RowKind(r) != ItemKind::Mean) continue;
        for (int c = 0; c < t.Columns(); ++c) {
            if (t.ColumnKind(c) != ItemKind::Total) continue;
            MeanMoments& m = t.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].Moments;
            auto add = [&](int k) {
                const MeanMoments& from =
                    t.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)].Moments;
                m.N += from.N;
                m.Sum += from.Sum;
                m.Squares += from.Squares;
            };
            // A Total with no variable on its side (the first column under
            // TP=L, the last under TP=F) keeps the moments it was counted
            // with rather than printing none.
            const bool after = o.TotalFirst && c + 1 < t.Columns();
            if (!after && c == 0) continue;
            // Cleared first, as the sums replace what was counted and are not added to it.
            m.N = m.Sum = m.Squares = 0;
            if (after) {
                // Runs over the whole item next to the Total, away from it: forwards when the
                // Total stands first, backwards otherwise.
                for (int k = c + 1; k < t.Columns() && t.ColumnItem(k) == t.ColumnItem(c + 1); ++k)
                    add(k);
            } else {
                for (int k = c - 1; k >= 0 && t.ColumnItem(k) == t.ColumnItem(c - 1); --k)
                    add(k);
            }
        }
    }
}

// --- Means -------------------------------------------------------------------------

void FinishMoments(MeanMoments& m, double finitePopulation) {
    // A cell without weight or with text codes keeps its statistics as they were. Otherwise, for
    // the values 2, 4 and 6, N is 3, Sum 12 and Squares 56, so the mean is 4, the variance (56 -
    // 48) / 2 = 4 and the deviation 2.
    if (m.N == 0 || m.Unavailable) return;
    m.Mean = m.Sum / m.N;
    // One case has no spread, and N - 1 would make the division below one by zero.
    if (m.N == 1) {
        m.StdDev = 0;
        m.StdError = 0;
        return;
    }
    const double variance = (m.Squares - m.Sum * m.Sum / m.N) / (m.N - 1);
    // Rounding can turn a spread of nothing into a tiny negative number, and a weighted N below 1
    // makes the divisor negative. The negated test catches these, and a result that is not a
    // number, before the square root.
    if (!(variance > 0)) {
        m.StdDev = 0;
        m.StdError = 0;
        return;
    }
    m.StdDev = std::sqrt(variance);
    // The standard error of a mean is s / sqrt(n); a finite population of N
    // shrinks it by sqrt(1 - n / N). A sample larger than the population
    // has no real correction: the standard error is then 0.
    double correction = 1;
    // In the example above, a population of 12 gives 1 - 3 / 12 = 0.75 and a standard error of
    // sqrt(4 * 0.75 / 3) = 1, against about 1.15 without the correction. A population of 0 or less
    // means no correction.
    if (finitePopulation > 0) correction = std::max(0.0, 1 - m.N / finitePopulation);
    m.StdError = std::sqrt(variance * correction / m.N);
}

void FinishMeans(BannerTable& t, const BannerOptions& o) {
    // Comes after the moments are complete, including the rebuilt Total columns. Sums changed
    // later do not reach Mean, StdDev and StdError unless this runs again.
    for (int r = 0; r < t.Rows(); ++r)
        for (int c = 0; c < t.Columns(); ++c)
            if (t.RowKind(r) == ItemKind::Mean || t.ColumnKind(c) == ItemKind::Mean)
                FinishMoments(t.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].Moments,
                              o.FinitePopulation);
}
