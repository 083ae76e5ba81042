// The data pass of a table of means: which records reach which cell, with
// which weight; blank and non-numeric criterion fields; empty columns.

#include <gtest/gtest.h>

#include "analysis/procedures/banners/BannerMeans.h"

namespace {

BannerItem Variable(const std::string& heading, int start, std::vector<BannerCategory> categories) {
    BannerItem item;
    item.Kind = ItemKind::Variable;
    item.Heading = heading;
    item.Fields = {DataField{start, 1}};
    item.Categories = std::move(categories);
    return item;
}

BannerItem Total() {
    BannerItem item;
    item.Kind = ItemKind::Total;
    item.Heading = "Total";
    item.Categories = {BannerCategory{"1", "", false, 1}};
    return item;
}

// Banner: a variable in column 1 with codes 1, 2, 3, then a Total column
// (and the closing Total, a base only). Stub: a score in column 2, Total.
BannerTable Axes() {
    BannerTable t;
    t.Banner.Items = {
        Variable("Group", 1, {{"1", "A", false, 1}, {"2", "B", false, 2}, {"3", "C", false, 3}}), Total(),
        Total()};
    t.Stub.Items = {Variable("Score", 2, {}), Total(), Total()};
    t.Banner.Reindex();
    t.Stub.Reindex();
    return t;
}

} // namespace

TEST(BannerMeansTest, WeightedCellsAndEmptyColumns) {
    const BannerTable axes = Axes();
    BannerMeansTable t = MeansTableOf(axes);
    ASSERT_EQ(t.Stub.size(), 2u);    // Score and the Total entry
    ASSERT_EQ(t.Columns.size(), 4u); // A, B, C and Total; the closing Total is left out
    struct Record {
        const char* text;
        double weight;
    } records[] = {{"14", 1}, {"16", 0.5}, {"2 ", 1}, {"27", 2}, {"4x", 1}};
    for (const Record& r : records)
        AddMeansRecord(t, axes.Banner, r.text, r.weight, true);
    RemoveEmptyMeansColumns(t);
    // Column C had no record: gone; the Total column stays.
    ASSERT_EQ(t.Columns.size(), 3u);
    EXPECT_TRUE(t.Columns[2].Total);
    struct Expected {
        std::size_t column;
        double count, mean, variance;
    } expected[] = {
        // R: x <- c(4,6); w <- c(1,.5); m <- weighted.mean(x,w); sum(w*(x-m)^2)/(sum(w)-1)
        //    1.5 4.666666667 2.666666667
        {0, 1.5, 4.666666667, 2.666666667},
        // One value of weight 2 (the blank field adds nothing): no spread.
        {1, 2, 7, 0},
        // R: x <- c(4,6,7); w <- c(1,.5,2): 3.5 6.0 2.4 (the "x" field adds nothing)
        {2, 3.5, 6.0, 2.4},
    };
    for (const Expected& e : expected) {
        const CellMoments& m = t.Cells[0][e.column];
        EXPECT_DOUBLE_EQ(m.Count(), e.count) << e.column;
        EXPECT_NEAR(m.Mean().value_or(-1), e.mean, 1e-9) << e.column;
        EXPECT_NEAR(m.Variance(), e.variance, 1e-9) << e.column;
    }
    // The Total entry counts records, blank criteria included, with their weights.
    EXPECT_DOUBLE_EQ(t.Cells[1][0].Count(), 1.5);
    EXPECT_DOUBLE_EQ(t.Cells[1][1].Count(), 3);
    EXPECT_DOUBLE_EQ(t.Cells[1][2].Count(), 5.5);
    EXPECT_DOUBLE_EQ(t.WeightedRecordCount, 5.5);
    EXPECT_EQ(t.RecordCount, 5);
}

TEST(BannerMeansTest, PartsAddUpToOnePass) {
    const BannerTable axes = Axes();
    BannerMeansTable whole = MeansTableOf(axes), first = whole, second = whole;
    const char* records[] = {"14", "16", "27", "25", "33"};
    for (int i = 0; i < 5; ++i) {
        AddMeansRecord(whole, axes.Banner, records[i], 1, false);
        AddMeansRecord(i < 2 ? first : second, axes.Banner, records[i], 1, false);
    }
    MergeMeansTable(first, second);
    EXPECT_EQ(first.RecordCount, whole.RecordCount);
    for (std::size_t c = 0; c < whole.Columns.size(); ++c) {
        EXPECT_DOUBLE_EQ(first.Cells[0][c].Count(), whole.Cells[0][c].Count());
        EXPECT_NEAR(first.Cells[0][c].Mean().value_or(0), whole.Cells[0][c].Mean().value_or(0), 1e-12);
        EXPECT_NEAR(first.Cells[0][c].Variance(), whole.Cells[0][c].Variance(), 1e-12);
    }
}

TEST(BannerMeansTest, StubSortByOverallMeans) {
    BannerTable axes = Axes();
    // Total first, then criteria whose means are 5, 3 and 4.
    axes.Stub.Items = {Total(), Variable("Five", 2, {}), Variable("Three", 3, {}), Variable("Four", 4, {}),
                       Total()};
    axes.Stub.Reindex();
    struct Case {
        bool descending;
        std::vector<std::string> order;
    } cases[] = {
        {false, {"Total", "Three", "Four", "Five"}},
        {true, {"Total", "Five", "Four", "Three"}},
    };
    for (const Case& c : cases) {
        BannerMeansTable t = MeansTableOf(axes);
        for (const char* r : {"1534", "2534"})
            AddMeansRecord(t, axes.Banner, r, 1, false);
        SortMeansStub(t, c.descending);
        std::vector<std::string> order;
        for (const MeansStubEntry& e : t.Stub)
            order.push_back(e.Label);
        EXPECT_EQ(order, c.order);
        // The cells move with their entries: the first criterion's column A mean.
        EXPECT_DOUBLE_EQ(t.Cells[1][0].Mean().value_or(0), c.descending ? 5 : 3);
    }
}

TEST(BannerMeansTest, ColumnSortByCodeOrFrequency) {
    BannerTable axes = Axes();
    // Codes 10, 9 and 2; the Total column stays last.
    axes.Banner.Items[0].Categories = {
        {"10", "Ten", false, 10}, {"9", "Nine", false, 9}, {"2", "Two", false, 2}};
    axes.Banner.Items[0].Fields = {DataField{1, 2}};
    axes.Stub.Items = {Variable("Score", 3, {}), Total()};
    axes.Banner.Reindex();
    axes.Stub.Reindex();
    struct Case {
        bool byFrequency, descending;
        std::vector<std::string> codes;
    } cases[] = {
        {false, false, {"2", "9", "10", "1"}},
        {false, true, {"10", "9", "2", "1"}},
        // Counts in the first stub entry: 10 once, 9 three times, 2 twice.
        {true, true, {"9", "2", "10", "1"}},
        {true, false, {"10", "2", "9", "1"}},
    };
    for (const Case& c : cases) {
        BannerMeansTable t = MeansTableOf(axes);
        for (const char* r : {"101", " 92", " 93", " 94", " 25", " 26"})
            AddMeansRecord(t, axes.Banner, r, 1, false);
        SortMeansColumns(t, axes.Banner, c.byFrequency, c.descending);
        std::vector<std::string> codes;
        for (const MeansColumn& col : t.Columns)
            codes.push_back(axes.Banner.Items[static_cast<std::size_t>(col.Item)]
                                .Categories[static_cast<std::size_t>(col.Category)]
                                .Code);
        EXPECT_EQ(codes, c.codes) << c.byFrequency << c.descending;
        // The cells move with their columns: code 9's mean is 3.
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == "9") {
                EXPECT_DOUBLE_EQ(t.Cells[0][i].Mean().value_or(0), 3);
            }
    }
}

// TA=Y: a Total column before a banner variable holds that variable's
// cells put together, so a record in none of its categories drops out.
TEST(BannerMeansTest, TotalAdjustedToTheNextVariable) {
    BannerTable axes = Axes();
    axes.Banner.Items = {Total(), Variable("Group", 1, {{"1", "A", false, 1}, {"2", "B", false, 2}}),
                         Total()};
    axes.Banner.Reindex();
    BannerMeansTable t = MeansTableOf(axes);
    ASSERT_EQ(t.Columns.size(), 3u);
    ASSERT_TRUE(t.Columns[0].Total);
    // Code 3 is no category of the group.
    for (const char* r : {"14", "26", "19", "35"})
        AddMeansRecord(t, axes.Banner, r, 1, false);
    EXPECT_DOUBLE_EQ(t.Cells[0][0].Count(), 4);
    AdjustMeansTotals(t);
    // R: x <- c(4, 6, 9); mean(x) 6.333333; var(x) 6.333333
    EXPECT_DOUBLE_EQ(t.Cells[0][0].Count(), 3);
    EXPECT_NEAR(t.Cells[0][0].Mean().value_or(0), 6.333333333, 1e-9);
    EXPECT_NEAR(t.Cells[0][0].Variance(), 6.333333333, 1e-9);
    EXPECT_DOUBLE_EQ(t.Cells[0][0].Minimum(), 4);
    EXPECT_DOUBLE_EQ(t.Cells[0][0].Maximum(), 9);
    EXPECT_DOUBLE_EQ(t.ColumnCounts[0], 3);
    // The group's own columns are as counted.
    EXPECT_DOUBLE_EQ(t.Cells[0][1].Count(), 2);
    EXPECT_DOUBLE_EQ(t.Cells[0][2].Count(), 1);
}
