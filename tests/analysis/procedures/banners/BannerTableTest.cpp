// The banner table's model: code weights, the data pass (weights, the
// weighted number of cases, multiple-response items), categories from the
// data and in code order, empty columns, the stub sort and the index.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/procedures/banners/BannerTable.h"

namespace {

BannerItem Variable(int number, bool numeric, const std::string& labels, std::vector<int> starts) {
    BannerItem item;
    item.Variable = number;
    item.Numeric = numeric;
    item.Heading = "V" + std::to_string(number);
    for (int start : starts)
        item.Fields.push_back(DataField{start, 1});
    item.Categories = CategoriesOfLabels(labels, numeric);
    return item;
}

BannerItem Total() {
    BannerItem item;
    item.Kind = ItemKind::Total;
    item.Heading = "Total";
    item.Categories.push_back({});
    return item;
}

BannerAxis Axis(std::vector<BannerItem> items) {
    BannerAxis axis;
    axis.Items = std::move(items);
    axis.Reindex();
    return axis;
}

std::vector<std::string> Codes(const BannerItem& item) {
    std::vector<std::string> codes;
    for (const BannerCategory& c : item.Categories)
        codes.push_back(c.Code);
    return codes;
}

} // namespace

TEST(BannerTableTest, CodeWeightsByColumn) {
    const BannerAxis banner =
        Axis({Variable(5, true, "1=Male^^2=Female^^", {1}), Variable(7, false, "01=A^^3=B^^", {2}), Total()});
    struct Case {
        const char* options;
        bool given;
        std::vector<double> weights;
    } cases[] = {
        {"PF=N WT=(V5 1=2)", true, {2, 1, 1, 1, 1}},
        {"WT=N", false, {1, 1, 1, 1, 1}},
        {"PF=NC", false, {1, 1, 1, 1, 1}},
        {"WT=(V9 1=2)", true, {1, 1, 1, 1, 1}},           // V9 is not on the banner
        {"WT=(V3)(V5 2=0.5)", true, {1, 0.5, 1, 1, 1}},   // (V3) names the weight variable
        {"WT=(V5 01=3)(V7 3=2)", true, {3, 1, 1, 2, 1}},  // numeric codes match by value
        {"WT=(V7 1=4)", true, {1, 1, 1, 1, 1}},           // text codes match as written
        {"WT=(V5 1=2 2)(V7 3=2)", true, {2, 1, 1, 1, 1}}, // a pair without "=" ends the reading
        // A number no variable has names none (and is no int).
        {"WT=(V99999999999 1=2)(V5 2=3)", true, {1, 3, 1, 1, 1}},
        {"WT=(V-1E300 1=2)(V5 2=3)", true, {1, 3, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        bool given = false;
        EXPECT_EQ(ParseCodeWeights(c.options, banner, given), c.weights) << c.options;
        EXPECT_EQ(given, c.given) << c.options;
    }
}

TEST(BannerTableTest, DataPassWeightsAndCasesCount) {
    // Banner: V1 (column 1) and the closing Total; stub: an MR group of the
    // fields in columns 2 and 3, then the closing Total.
    BannerTable t;
    t.Banner = Axis({Variable(1, true, "1=A^^2=B^^", {1}), Total()});
    t.Stub = Axis({Variable(2, true, "1=Yes^^2=No^^", {2, 3}), Total()});
    t.ColumnWeights = {1, 1, 1};
    t.Resize();
    BannerTabulator tab(t);
    tab.AddRecord("111", 3, true); // the same code in both fields counts twice
    tab.AddRecord("199", 1, true); // matches no stub category: still one case of weight 1
    tab.AddRecord("212", 2, true);
    tab.AddRecord("9  ", 5, true); // matches no banner category
    tab.Finish();
    EXPECT_EQ(t.Count(0, 0), 6); // Yes, A
    EXPECT_EQ(t.Count(0, 1), 2); // Yes, B
    EXPECT_EQ(t.Count(1, 1), 2); // No, B
    EXPECT_EQ(t.Count(2, 0), 4); // Total row, A: every record that matched A
    EXPECT_EQ(t.Count(2, 2), 11);
    EXPECT_EQ(t.RecordCount, 4);
    // Each record adds its own weight, matched or not.
    EXPECT_EQ(t.WeightedRecordCount, 11);

    // Code weights without a weight variable: a record counts with its
    // column's weight and adds it once to the number of cases.
    BannerTable w;
    w.Banner = Axis({Variable(1, true, "1=A^^2=B^^", {1}), Total()});
    w.Stub = Axis({Variable(2, true, "1=Yes^^", {2}), Total()});
    w.ColumnWeights = {2, 1, 1};
    w.CodeWeights = true;
    w.Resize();
    BannerTabulator codes(w);
    codes.AddRecord("11", 1, false);
    codes.AddRecord("17", 1, false);
    codes.AddRecord("x1", 1, false);
    codes.Finish();
    EXPECT_EQ(w.Count(0, 0), 2);
    EXPECT_EQ(w.WeightedRecordCount, 2 + 2 + 1);
}

TEST(BannerTableTest, CategoriesFromTheDataAndInCodeOrder) {
    struct Case {
        bool numeric;
        const char* labels;
        std::vector<std::string> data;
        std::vector<std::string> codes;
    } cases[] = {
        {true, "1=Yes^^2=No^^", {"1", "2", "9", "3"}, {"1", "2", "3", "9"}},
        {true, "", {"10", "2", "10"}, {"2", "10"}},
        {false, "", {"b", "A", "a"}, {"A", "a", "b"}},
        {true, "2=Two^^", {"02", " ", ""}, {"2"}},
        // An existing order is kept; each new code goes before the first greater one.
        {true, "5=Five^^1=One^^", {"3"}, {"3", "5", "1"}},
    };
    for (const Case& c : cases) {
        BannerItem item = Variable(1, c.numeric, c.labels, {1});
        for (const std::string& value : c.data)
            AddCategoryFromData(item, value);
        EXPECT_EQ(Codes(item), c.codes) << c.labels;
    }
    BannerAxis numeric = Axis({Variable(1, true, "9=a^^10=b^^2=c^^", {1})});
    BannerAxis text = Axis({Variable(1, false, "9=a^^10=b^^2=c^^", {1})});
    SortCategoriesByCode(numeric);
    SortCategoriesByCode(text);
    EXPECT_EQ(Codes(numeric.Items[0]), (std::vector<std::string>{"2", "9", "10"}));
    EXPECT_EQ(Codes(text.Items[0]), (std::vector<std::string>{"10", "2", "9"}));
}

TEST(BannerTableTest, EmptyColumnsAndTheStubSort) {
    auto table = [](const std::vector<double>& column1) {
        BannerTable t;
        t.Banner = Axis({Variable(1, true, "1=A^^2=B^^", {1}), Variable(2, true, "1=C^^", {2}), Total()});
        std::string labels;
        for (std::size_t k = 0; k < column1.size(); ++k)
            labels += std::to_string(k + 1) + "=R" + std::to_string(k + 1) + "^^";
        t.Stub = Axis({Variable(3, true, labels, {3}), Total()});
        t.Resize();
        for (std::size_t r = 0; r < column1.size(); ++r) {
            t.Count(static_cast<int>(r), 0) = column1[r];
            t.Count(static_cast<int>(r), 3) = column1[r];
        }
        t.Count(static_cast<int>(column1.size()), 3) = 1;
        return t;
    };
    // Column B and the whole item of C never occur: both go, A and the Total stay.
    BannerTable empty = table({1, 2});
    RemoveEmptyColumns(empty);
    ASSERT_EQ(empty.Columns(), 2);
    EXPECT_EQ(empty.Banner.Items.size(), 2u);
    EXPECT_EQ(empty.Banner.CategoryAt(0).Label, "A");
    EXPECT_EQ(empty.ColumnKind(1), ItemKind::Total);

    struct Case {
        std::vector<double> counts;
        const char* ss;
        std::vector<std::string> labels;
    } cases[] = {
        {{5, 3, 3, 9}, "SS=A", {"R2", "R3", "R1", "R4"}},
        // Descending by selection: 9, 5, then the two 3s in swapped order.
        {{5, 3, 3, 9}, "SS=D", {"R4", "R1", "R3", "R2"}},
        // Selection order: 2, 2, 1 gives 1, then the second 2, then the first.
        {{2, 2, 1}, "SS=A", {"R3", "R2", "R1"}},
        // The last two rows of the item stay in place.
        {{5, 3, 9, 1}, "SS=A2", {"R2", "R1", "R3", "R4"}},
        {{5, 3, 9, 1}, "SS=N", {"R1", "R2", "R3", "R4"}},
    };
    for (const Case& c : cases) {
        BannerTable t = table(c.counts);
        BannerOptions o;
        ParseBannerOptions(c.ss, o, false);
        SortStubRows(t, o);
        std::vector<std::string> labels;
        for (std::size_t r = 0; r < c.counts.size(); ++r)
            labels.push_back(t.Stub.CategoryAt(static_cast<int>(r)).Label);
        EXPECT_EQ(labels, c.labels) << c.ss;
        // The counts moved with their labels.
        for (std::size_t r = 0; r < c.counts.size(); ++r)
            EXPECT_EQ(t.Count(static_cast<int>(r), 0), c.counts[std::stoul(labels[r].substr(1)) - 1]);
    }
}

TEST(BannerTableTest, IndexIsTheRowShareOverTheColumnShare) {
    BannerTable t;
    t.Banner = Axis({Variable(1, true, "1=A^^2=B^^", {1}), Total()});
    t.Stub = Axis({Variable(2, true, "1=X^^2=Y^^", {2}), Total()});
    t.Resize();
    const double counts[3][3] = {{10, 30, 40}, {10, 50, 60}, {20, 80, 100}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.Count(r, c) = counts[r][c];
    BannerOptions o;
    const BannerCells cells(t, o);
    // X: 25 % of its row in A, while A holds 20 % of all: index 125.
    EXPECT_DOUBLE_EQ(cells.Index(0, 0).Value, 125);
    EXPECT_NEAR(cells.Index(1, 0).Value, 100.0 / 6 / 20 * 100, 1e-9);
    EXPECT_DOUBLE_EQ(cells.ColumnPercent(0, 1, false).Value, 30.0 / 80 * 100);
    EXPECT_DOUBLE_EQ(cells.RowPercent(0, 1, false).Value, 75);
    EXPECT_DOUBLE_EQ(cells.TotalPercent(1, 1).Value, 50);
}

namespace {

struct Counted {
    std::vector<std::vector<std::string>> BannerCodes, StubCodes;
    std::vector<std::vector<double>> Cells;
    int64_t Records = 0;
    double Weighted = 0;
};

Counted CountedOf(const BannerTable& t) {
    Counted c;
    for (const BannerItem& item : t.Banner.Items)
        c.BannerCodes.push_back(Codes(item));
    for (const BannerItem& item : t.Stub.Items)
        c.StubCodes.push_back(Codes(item));
    for (int r = 0; r < t.Rows(); ++r) {
        c.Cells.emplace_back();
        for (int col = 0; col < t.Columns(); ++col)
            c.Cells.back().push_back(t.Count(r, col));
    }
    c.Records = t.RecordCount;
    c.Weighted = t.WeightedRecordCount;
    return c;
}

} // namespace

// Categories from the data and the counts in one scan by texts give what the
// scan for the values and the counting pass after it give, to the last bit
// of every weighted sum; where two texts of an item share a category under
// weights that are no whole numbers, the counts are left to the counting pass.
TEST(BannerTableTest, CountsByTextsAreTheCountsOfTheSecondPass) {
    struct Record {
        const char* text;
        double weight;
    };
    const std::vector<Record> records = {
        {"1121", 0.1}, {"2 3 ", 0.7}, {"1311", 0.3}, {"9212", 1.9}, {"2 1x", 0.2},
        {"1121", 0.1}, {"    ", 2.5}, {"3333", 0.6}, {"1211", 0.1}, {"2x21", 3.3},
    };
    struct Case {
        const char* name;
        bool weighted;
        const char* bannerLabels; // V1 in column 1
        const char* stubLabels;   // an MR group of columns 2 and 3
        bool twoTextsOneCategory;
    } cases[] = {
        {"unweighted", false, "1=A^^2=B^^", "1=Yes^^2=No^^", false},
        {"weighted", true, "1=A^^2=B^^", "1=Yes^^2=No^^", false},
        {"no labels", true, "", "", false},
        // " 3" and "3 " are one trimmed text; "03" is another one for code 3.
        {"blank and letter", false, "", "3=Three^^", false},
    };
    for (const Case& c : cases) {
        BannerTable labels;
        labels.Banner = Axis({Variable(1, true, c.bannerLabels, {1}), Total()});
        labels.Stub = Axis({Variable(2, true, c.stubLabels, {2, 3}), Variable(4, false, "", {4}), Total()});

        // The values first, then the counts, in two parts added in file
        // order, as a split pass reads them.
        BannerTable classic = labels;
        FieldValues bannerValues(classic.Banner), stubValues(classic.Stub);
        for (const Record& r : records) {
            bannerValues.AddRecord(r.text);
            stubValues.AddRecord(r.text);
        }
        bannerValues.AddTo(classic.Banner);
        stubValues.AddTo(classic.Stub);
        classic.ColumnWeights.assign(classic.Banner.Positions.size(), 1.0);
        classic.Resize();
        BannerTable later = classic;
        for (std::size_t i = 0; i < records.size(); ++i) {
            BannerTabulator tab(i < 4 ? classic : later);
            tab.AddRecord(records[i].text, records[i].weight, c.weighted);
        }
        for (int r = 0; r < classic.Rows(); ++r)
            for (int col = 0; col < classic.Columns(); ++col)
                classic.Count(r, col) += later.Count(r, col);
        classic.RecordCount += later.RecordCount;
        classic.WeightedRecordCount += later.WeightedRecordCount;

        // The same records in the same parts.
        BannerTable oneScan = labels;
        std::vector<TextTally> parts(2, TextTally(oneScan, 1 << 19));
        for (std::size_t i = 0; i < records.size(); ++i)
            parts[i < 4 ? 0 : 1].AddRecord(records[i].text, records[i].weight, c.weighted);
        parts[0].BannerValues().Merge(parts[1].BannerValues());
        parts[0].StubValues().Merge(parts[1].StubValues());
        parts[0].BannerValues().AddTo(oneScan.Banner);
        parts[0].StubValues().AddTo(oneScan.Stub);
        oneScan.Resize();
        for (const TextTally& part : parts) {
            EXPECT_FALSE(part.Overflowed()) << c.name;
            ASSERT_TRUE(part.AddTo(oneScan, c.weighted)) << c.name;
        }
        const Counted a = CountedOf(classic), b = CountedOf(oneScan);
        EXPECT_EQ(b.BannerCodes, a.BannerCodes) << c.name;
        EXPECT_EQ(b.StubCodes, a.StubCodes) << c.name;
        EXPECT_EQ(b.Cells, a.Cells) << c.name;
        EXPECT_EQ(b.Records, a.Records) << c.name;
        EXPECT_EQ(b.Weighted, a.Weighted) << c.name;
    }

    // "1" and "01" both fall into category 1: under weights they are left to
    // the counting pass; unweighted, whole counts add up in any order.
    BannerTable shared;
    shared.Banner = Axis({Variable(1, true, "1=A^^", {1}), Total()});
    BannerItem wide = Variable(2, true, "1=One^^", {});
    wide.Fields.push_back(DataField{2, 2});
    shared.Stub = Axis({wide, Total()});
    shared.Resize();
    for (const bool weighted : {true, false}) {
        TextTally tally(shared, 1 << 19);
        tally.AddRecord("1 1", 0.1, weighted);
        tally.AddRecord("101", 0.2, weighted);
        EXPECT_EQ(tally.AddTo(shared, weighted), !weighted);
        // Nothing added under weights.
        EXPECT_EQ(shared.Count(0, 0), weighted ? 0 : 2);
        EXPECT_EQ(shared.RecordCount, weighted ? 0 : 2);
    }

    // More texts than the cells allowed: counted by the pass of its own.
    TextTally small(shared, 4);
    for (const char* text : {"1 1", "102", "103", "104"})
        small.AddRecord(text, 1, false);
    EXPECT_TRUE(small.Overflowed());
}
