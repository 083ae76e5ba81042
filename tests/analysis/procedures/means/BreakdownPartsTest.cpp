// The pieces of the breakdown: its option keys, subgroup entries and their
// matching, the criterion's missing values, the subgroup sort, the number
// pictures and the division points of the box-and-whisker charts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/procedures/means/BreakdownCharts.h"
#include "analysis/procedures/means/BreakdownGroups.h"
#include "analysis/procedures/means/BreakdownOptions.h"
#include "analysis/procedures/means/BreakdownTable.h"
#include "base/NumberText.h"

namespace {

TEST(BreakdownOptionsTest, KeysAcceptOnlyTheirValues) {
    // This object is also the base for the table of cases below, so most fields get a value other
    // than the one a case tries to set. A refused value then shows up as the earlier setting
    // surviving.
    BreakdownOptions o;
    // The last argument stands for LocalZoom. With false, ZF=80 is parsed past and Zoom stays 0;
    // the zoomed object further down passes true and gets the fraction.
    ApplyBreakdownOptionText(o,
                             "ST=F SO=D DP=3 LB=N PC=Y PM=Y PB=R BL=2 CC=D PP=Y L1=250 LW=2 EW=Y CS=.1 "
                             "LJ=C ES=Y ZF=80",
                             false);
    EXPECT_EQ(o.Sort, BreakdownSort::ByFrequency);
    EXPECT_TRUE(o.Descending);
    EXPECT_EQ(o.DecimalPlaces, 3);
    EXPECT_EQ(o.Labeling, Labeling::Normal);
    EXPECT_TRUE(o.PrintCodes && o.PrintMissing && o.ResponseBase && o.FromData && o.PercentSign);
    EXPECT_EQ(o.BlankLines, 2);
    EXPECT_EQ(o.MaxSubgroups, 250);
    EXPECT_EQ(o.LabelWidth, 2);
    EXPECT_TRUE(o.ExactWidth && o.ExtraSpacing);
    // The text gives .1 without a leading zero. The comparison allows a tiny difference because
    // 0.1 has no exact binary form.
    EXPECT_NEAR(o.ColumnSpacing, 0.1, 1e-12);
    EXPECT_EQ(o.Justification, "c");
    EXPECT_EQ(o.Zoom, 0) << "ZF counts only with LocalZoom";

    // Each case pairs an option text with a check on the result. In "LJ=X LJ=L" neither value is
    // taken: X is no valid choice, and the second LJ does not make up for the first, so "c" stays.
    struct {
        const char* text;
        bool (*holds)(const BreakdownOptions&);
    } const cases[] = {
        // Only the first character of a digit key counts.
        {"DP=10", [](const BreakdownOptions& x) { return x.DecimalPlaces == 1; }},
        {"DP=7", [](const BreakdownOptions& x) { return x.DecimalPlaces == 3; }},
        // A place that is no digit, or blank lines beyond 5, change nothing.
        {"DP=x BL=6", [](const BreakdownOptions& x) { return x.DecimalPlaces == 3 && x.BlankLines == 2; }},
        {"LJ=X LJ=L", [](const BreakdownOptions& x) { return x.Justification == "c"; }},
        {"SO=", [](const BreakdownOptions& x) { return x.Descending; }},
        {"ST=X", [](const BreakdownOptions& x) { return x.Sort == BreakdownSort::ByFrequency; }},
        {"L1=99", [](const BreakdownOptions& x) { return x.MaxSubgroups == 250; }},
        {"L1=9500", [](const BreakdownOptions& x) { return x.MaxSubgroups == 9500; }},
        {"LW=11 CS=0", [](const BreakdownOptions& x) { return x.LabelWidth == 2 && x.ColumnSpacing > 0; }},
        // ES is looked for as an item, not inside YES.
        {"PB=YES ES=N", [](const BreakdownOptions& x) { return !x.ExtraSpacing && x.ResponseBase; }},
        {"LB=V", [](const BreakdownOptions& x) { return x.Labeling == Labeling::Compressed; }},
        {"LB=L", [](const BreakdownOptions& x) { return x.Labeling == Labeling::Expanded; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one text's changes from reaching the next; "DP=10"
        // would otherwise leave 1 where "DP=7" expects 3.
        BreakdownOptions copy = o;
        ApplyBreakdownOptionText(copy, c.text, false);
        EXPECT_TRUE(c.holds(copy)) << c.text;
    }
    BreakdownOptions zoomed;
    ApplyBreakdownOptionText(zoomed, "ZF=80", true);
    EXPECT_DOUBLE_EQ(zoomed.Zoom, 0.8);
    // A zoom out of range is neither clamped nor reset to 0: the 0.8 set by the call before stays.
    ApplyBreakdownOptionText(zoomed, "ZF=300", true);
    EXPECT_DOUBLE_EQ(zoomed.Zoom, 0.8);
}

TEST(BreakdownGroupsTest, EntriesFromValueLabels) {
    // Entries end at "^^". The text from the semicolon on is cut along with the blank before it,
    // the blank piece and "note", which has no "=", are dropped, and "4=West" is left out because
    // no "^^" closes it.
    EXPECT_EQ(SubgroupEntries("1=North^^2=South ; old^^  ^^note^^3=East^^4=West"),
              (std::vector<std::string>{"1=North", "2=South", "3=East"}));
    EXPECT_EQ(SubgroupEntries(""), std::vector<std::string>{});
    EXPECT_EQ(EntryLabel("1=North"), "North");
    // The label starts after the first "=", so a later "=" belongs to it. Entries made from the
    // data rely on this to show their code.
    EXPECT_EQ(EntryLabel("7=7=No label"), "7=No label");
    EXPECT_EQ(EntryLabel("plain"), "plain");
}

TEST(BreakdownGroupsTest, MatchingRules) {
    // With alpha false the codes compare as numbers, so "05" finds 5, yet a blank value matches
    // only an entry with an empty code and never counts as 0. With alpha true the text must agree
    // in case, while blanks around the entry's code are ignored.
    struct {
        const char* entry;
        const char* value;
        bool alpha;
        bool match;
    } const cases[] = {
        {"5=Five", "5", false, true},   {"5=Five", "05", false, true}, {"5=Five", "6", false, false},
        {"=Missing", "", false, true},  {"5=Five", "", false, false},  {"=Blank", "7", false, false},
        {"1-3=Low", "1", false, true},  {"a=Alpha", "a", true, true},  {"a=Alpha", "A", true, false},
        {" a =Alpha", "a", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EntryMatches(c.entry, c.value, c.alpha), c.match) << c.entry << " / " << c.value;
}

TEST(BreakdownGroupsTest, SubgroupsMadeFromData) {
    SubgroupVariable v;
    v.Groups.push_back({"1=One", {}, {}, {}});
    // The group was pushed straight into Groups, so the lookups are reset before the first search.
    // The variable d below starts empty and needs no such call.
    ResetLookups(v);
    SubgroupRules labels;
    labels.MaxSubgroups = 2;
    int index = -1;
    EXPECT_EQ(FindSubgroup(v, "01", labels, index), FindResult::Found);
    EXPECT_EQ(index, 0);
    // From labels: an unlabelled value goes nowhere, a blank one makes "=Missing".
    EXPECT_EQ(FindSubgroup(v, "7", labels, index), FindResult::Skipped);
    EXPECT_EQ(FindSubgroup(v, "", labels, index), FindResult::Found);
    EXPECT_EQ(v.Groups.back().Entry, "=Missing");
    // The second blank finds the "=Missing" entry made by the first instead of adding another,
    // which the size of 2 confirms. The limit of 2 is reached by then, but it bars only new
    // entries.
    EXPECT_EQ(FindSubgroup(v, "", labels, index), FindResult::Found);
    EXPECT_EQ(v.Groups.size(), 2u);

    SubgroupRules data;
    data.FromData = true;
    data.MaxSubgroups = 4;
    data.NoValueLabel = "No label";
    SubgroupVariable d;
    EXPECT_EQ(FindSubgroup(d, "7", data, index), FindResult::Found);
    // Without PrintCodes the code is written twice, so that the label after the first "=" reads
    // "7=No label" and still tells which value it is. With PrintCodes on, as for 8 below, the
    // label needs no code of its own.
    EXPECT_EQ(d.Groups.back().Entry, "7=7=No label");
    data.PrintCodes = true;
    EXPECT_EQ(FindSubgroup(d, "8", data, index), FindResult::Found);
    EXPECT_EQ(d.Groups.back().Entry, "8=No label");
    data.NoValueLabel.clear();
    data.PrintCodes = false;
    EXPECT_EQ(FindSubgroup(d, "9", data, index), FindResult::Found);
    // With no text for unlabelled values the code itself serves as the label.
    EXPECT_EQ(d.Groups.back().Entry, "9=9");
    // The entries 7, 8 and 9 already fill a limit of 3, so the new value 10 is refused with Full.
    data.MaxSubgroups = 3;
    EXPECT_EQ(FindSubgroup(d, "10", data, index), FindResult::Full);
    EXPECT_EQ(TooManySubgroupsMessage(1),
              "Error - Too Many Value Labels In Subgroup 1Can't Perform Breakdown");
}

TEST(BreakdownGroupsTest, CriterionValues) {
    // An empty optional means a missing case, which differs from a valid zero: "$5" counts as a
    // number and reads as 0, while blanks and text starting with a letter are missing.
    struct {
        const char* field;
        std::optional<double> value;
    } const cases[] = {
        {"  12", 12},
        {"abc", std::nullopt},
        {"    ", std::nullopt},
        {"", std::nullopt},
        {"$5", 0},
        {"-3.5", -3.5},
        {"+2", 2},
        {"x1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CriterionValue(c.field), c.value) << '"' << c.field << '"';
    // Every number a field can hold reads as Val reads it.
    for (const char* text : {"12.34",
                             "-0.5",
                             "007",
                             "1 2",
                             "1e3",
                             "-0",
                             "0.1",
                             "123456789.123456",
                             "9007199254740993",
                             "1.",
                             ".5",
                             "+.25",
                             "99.995",
                             "1-2",
                             "3,5",
                             " 49.82 ",
                             "  0.00",
                             "000000000000000.5",
                             "123456789012345",
                             "1.2.3",
                             "12  ",
                             " 7 8"}) {
        const std::optional<double> value = CriterionValue(text);
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(value) << text;
        // The comparison is exact, so rounding has to agree with Val too: 9007199254740993 is 2^53
        // + 1, which a double cannot hold.
        EXPECT_EQ(*value, Val(text)) << text;
        // Equality treats -0 and 0 as the same, so the sign of "-0" needs its own check.
        EXPECT_EQ(std::signbit(*value), std::signbit(Val(text))) << text;
    }
}

TEST(BreakdownGroupsTest, SortByCodeAndFrequency) {
    const auto make = [](std::vector<std::pair<const char*, double>> entries, bool alpha) {
        SubgroupVariable v;
        v.Alphanumeric = alpha;
        for (const auto& [entry, count] : entries) {
            Subgroup g;
            g.Entry = entry;
            // One value of 1 with the count as its weight gives the subgroup its frequency; a
            // count of 0 would leave the moments untouched.
            if (count > 0) g.Moments.Add(1, count);
            v.Groups.push_back(std::move(g));
        }
        return v;
    };
    const auto order = [](const SubgroupVariable& v) {
        std::string out;
        for (const Subgroup& g : v.Groups)
            out += g.Entry + ";";
        return out;
    };
    SubgroupVariable numeric = make({{"10=Ten", 1}, {"=Missing", 2}, {"2=Two", 3}}, false);
    // The flags are by frequency, then descending. Numeric codes put 2 before 10, and the empty
    // code of "=Missing" comes first.
    SortSubgroups(numeric, false, false);
    EXPECT_EQ(order(numeric), "=Missing;2=Two;10=Ten;");
    SubgroupVariable alpha = make({{"10=Ten", 1}, {"=Missing", 2}, {"2=Two", 3}}, true);
    // As text, "10" sorts before "2", and "=Missing" goes last, as "=" follows the digits in
    // ASCII.
    SortSubgroups(alpha, false, false);
    EXPECT_EQ(order(alpha), "10=Ten;2=Two;=Missing;");
    SortSubgroups(alpha, false, true);
    EXPECT_EQ(order(alpha), "=Missing;2=Two;10=Ten;");
    SubgroupVariable counts = make({{"a=A", 2}, {"b=B", 5}, {"c=C", 2}, {"d=D", 1}}, true);
    SortSubgroups(counts, true, true);
    EXPECT_EQ(order(counts), "b=B;a=A;c=C;d=D;") << "equal counts keep their order";
    // Ascending is not the descending order reversed: a and c, both with count 2, stay in the
    // order a, c, where a plain reversal would give c, a.
    SortSubgroups(counts, true, false);
    EXPECT_EQ(order(counts), "d=D;a=A;c=C;b=B;");
}

TEST(BreakdownTableTest, Pictures) {
    // The mean pictures are all 13 characters wide, so each further decimal takes one place from
    // the whole digits.
    EXPECT_EQ(BreakdownMeanPicture(0), "############0");
    EXPECT_EQ(BreakdownMeanPicture(1), "##########0.0");
    EXPECT_EQ(BreakdownMeanPicture(2), "#########0.#0");
    EXPECT_EQ(BreakdownMeanPicture(5), "######0.####0");
    EXPECT_EQ(Format(3.14159, BreakdownMeanPicture(2)), "3.14");
    EXPECT_EQ(Format(0.2, BreakdownMeanPicture(0)), "0");
    EXPECT_EQ(BreakdownCountPicture(false), "######0");
    EXPECT_EQ(BreakdownCountPicture(true), "######0.0");
}

TEST(BreakdownChartsTest, DivisionPointsAgreeWithR) {
    const std::vector<float> five = {1, 2, 3, 4, 9};
    const std::vector<float> four = {1, 2, 3, 4};
    std::vector<float> ten;
    for (int i = 1; i <= 10; ++i)
        ten.push_back(1.5f * static_cast<float>(i));
    // R: median(c(1,2,3,4,9)); median(c(1,2,3,4))  -> 3, 2.5
    EXPECT_EQ(DivisionPoint(2, 1, five), 3);
    EXPECT_EQ(DivisionPoint(2, 1, four), 2.5);
    // R: quantile(1.5*(1:10), 0.25, type = 4)  -> 3.75
    EXPECT_DOUBLE_EQ(*DivisionPoint(4, 1, ten), 3.75);
    // R: quantile(c(1,2,3,4,9), 0.75, type = 4)  -> 3.75
    EXPECT_DOUBLE_EQ(*DivisionPoint(4, 3, five), 3.75);
    // Positions outside the values take the nearest end; no values, no point.
    EXPECT_EQ(DivisionPoint(4, 1, {7, 8}), 7);
    // Position 2 * 4 / 4 = 2 is the last value itself, whereas the first quarter above falls at
    // 0.5, before the first value.
    EXPECT_EQ(DivisionPoint(4, 4, {7, 8}), 8);
    EXPECT_FALSE(DivisionPoint(4, 1, {}));
}

TEST(BreakdownChartsTest, BoxElements) {
    CellMoments m;
    std::vector<float> values;
    for (double x : {4, 6, 8, 10, 12}) {
        // The moments and the list must hold the same cases, since BoxElements takes both: the
        // quartiles and median need the single values, the mean and band the moments.
        m.Add(x);
        values.push_back(static_cast<float>(x));
    }
    // R: x <- c(4,6,8,10,12); mean(x) + qt(0.975, 4) * sd(x)  -> 16.77989
    const std::vector<std::string> e = BoxElements("L,4:1,2:1,4:3,H,M,U2.5", m, values);
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0], " 4 ");
    EXPECT_EQ(e[1], " 4.5 "); // R: quantile(x, .25, type = 4) -> 4.5
    EXPECT_EQ(e[2], " 8 ");
    EXPECT_EQ(e[3], " 9.5 "); // R: quantile(x, .75, type = 4) -> 9.5
    EXPECT_EQ(e[4], " 12 ");
    EXPECT_EQ(e[5], " 8 ");
    EXPECT_NEAR(Val(e[6]), 16.77989, 1e-3);
    // A list of fewer items leaves the rest empty; a case alone has no band.
    CellMoments one;
    one.Add(5);
    const std::vector<std::string> short_ = BoxElements("M,U2.5", one, {5});
    EXPECT_EQ(short_[0], " 5 ");
    // One case leaves no degrees of freedom for a t value, so the band is written as 0 and not
    // left empty.
    EXPECT_EQ(short_[1], " 0 ");
    EXPECT_EQ(short_[2], "");
}

} // namespace
