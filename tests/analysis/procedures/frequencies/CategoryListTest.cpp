// Category lists from value labels and data: the label entries, the
// matching rule of numeric and text variables, counting tallied texts with
// weights and missing values, the sort and the zero removal; and the field
// tally that feeds them.

#include "analysis/procedures/CategoryList.h"

#include <gtest/gtest.h>

#include "analysis/procedures/FieldTally.h"

namespace {

// The codes in list order, so that a comparison checks the order of the categories as well as
// their presence.
std::vector<std::string> Codes(const std::vector<Category>& categories) {
    std::vector<std::string> codes;
    for (const Category& c : categories)
        codes.push_back(c.Code);
    return codes;
}

std::vector<double> Counts(const std::vector<Category>& categories) {
    std::vector<double> counts;
    for (const Category& c : categories)
        counts.push_back(c.Count);
    return counts;
}

// Tallies the fields (each weighing 1 unless given) the way a data pass does.
std::vector<TalliedText> Tally(const std::vector<std::pair<std::string, double>>& fields, int width = 8) {
    // Fields are added as given, without being cut to the width, so callers pass none longer than
    // it.
    FieldTally tally(width);
    for (const auto& [field, weight] : fields)
        tally.Add(field, weight);
    return tally.Texts();
}

TEST(CategoryList, ValueLabelEntries) {
    // The text is cut at each ^^. The pieces "no equals", the empty one and the single blank have
    // no = and give no entry, while "=Blank" gives one with an empty code. That leaves four
    // entries.
    const auto entries =
        ReadValueLabelEntries("1=Yes^^ 2 = No ^^3=Maybe;unsure^^no equals^^^^ ^^=Blank^^4=Last");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Code, "1");
    EXPECT_EQ(entries[0].Label, "Yes");
    EXPECT_EQ(entries[1].Code, "2 ") << "blanks before the = stay part of the code";
    EXPECT_EQ(entries[1].Label, "No");
    EXPECT_EQ(entries[2].Label, "Maybe") << "cut before the ;";
    EXPECT_EQ(entries[3].Code, "");
    EXPECT_EQ(entries[3].Label, "Blank");
    // "4=Last" has no marker after it: no entry.
}

TEST(CategoryList, MatchingRules) {
    struct Case {
        const char* field;
        const char* code;
        CodeMatching matching;
        bool matches;
    };
    // A blank field matches only a blank code under numeric matching: it is not 0, although a
    // letter is read as 0. Text matching compares the characters exactly, trailing blanks
    // included.
    const Case cases[] = {
        {"01", "1", CodeMatching::Numeric, true}, {" 1.0", "1", CodeMatching::Numeric, true},
        {"1", "1 ", CodeMatching::Numeric, true}, {"", "", CodeMatching::Numeric, true},
        {"", "0", CodeMatching::Numeric, false},  {"0", "", CodeMatching::Numeric, false},
        {"x", "0", CodeMatching::Numeric, true}, // letters read as 0
        {"A", "a", CodeMatching::Text, false},    {"a", "a", CodeMatching::Text, true},
        {"1", "1 ", CodeMatching::Text, false},   {"", "", CodeMatching::Text, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeMatches(c.field, c.code, c.matching), c.matches) << c.field << " / " << c.code;
        // The same case goes through a lookup holding just this code, so the direct comparison and
        // the lookup are held to one rule.
        CodeLookup lookup(c.matching);
        lookup.Add(c.code, 0);
        EXPECT_EQ(lookup.Find(c.field).has_value(), c.matches) << c.field << " / " << c.code;
    }
    // The first code that matches wins.
    CodeLookup lookup(CodeMatching::Numeric);
    lookup.Add("1", 0);
    lookup.Add("01", 1);
    lookup.Add("2", 2);
    // 1.0 equals both "1" and "01" as a number; the answer is 0, the index given with the code
    // that was added first.
    EXPECT_EQ(lookup.Find("1.0"), 0u);
    EXPECT_EQ(lookup.Find("2"), 2u);
    EXPECT_FALSE(lookup.Find("3"));
}

TEST(CategoryList, LabelsOnlyAndFromData) {
    // Labels 1=Yes and 2=No, data 1, 2, 3 and a blank.
    const auto texts = Tally({{"1", 1}, {"2", 1}, {"3", 1}, {" ", 1}}, 1);
    // With labels only, the text 3 finds no category and counts as missing along with the blank: 4
    // in total, 2 missing, 2 valid.
    CategoryList labels(CodeMatching::Numeric, CategoryCreation::FromLabels, 3000);
    labels.AddValueLabels("1=Yes^^2=No^^");
    labels.CountTally(texts);
    EXPECT_EQ(Codes(labels.Categories()), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Counts(labels.Categories()), (std::vector<double>{1, 1}));
    EXPECT_EQ(labels.Total, 4);
    EXPECT_EQ(labels.Missing, 2);
    EXPECT_EQ(labels.Valid(), 2);

    // Here the unlabelled 3 becomes a category of its own with an empty label, placed after the
    // labelled ones, so only the blank is left as missing.
    CategoryList data(CodeMatching::Numeric, CategoryCreation::FromLabelsAndData, 3000);
    data.AddValueLabels("1=Yes^^2=No^^");
    data.CountTally(texts);
    EXPECT_EQ(Codes(data.Categories()), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(data.Categories()[2].Label, "");
    EXPECT_EQ(data.Missing, 1);

    // Numeric: 01 and " 1" count as 1; text: "A" is not "a".
    CategoryList numeric(CodeMatching::Numeric, CategoryCreation::FromLabels, 3000);
    numeric.AddValueLabels("1=Yes^^");
    // Two different texts reach the same category, and their weights add up: 1 + 2.5 = 3.5.
    numeric.CountTally(Tally({{"01", 1}, {" 1", 2.5}}));
    EXPECT_EQ(numeric.Categories()[0].Count, 3.5);
    CategoryList text(CodeMatching::Text, CategoryCreation::FromLabelsAndData, 3000);
    text.AddValueLabels("a=Low^^");
    text.CountTally(Tally({{"A", 1}}));
    EXPECT_EQ(Codes(text.Categories()), (std::vector<std::string>{"a", "A"}));
    // The labelled category stays in the list with a count of 0 although no data matched it;
    // dropping such categories is a separate step, RemoveEmptyCategories.
    EXPECT_EQ(text.Categories()[0].Count, 0);
}

TEST(CategoryList, TooManyCategoriesAreReportedNotDropped) {
    CategoryList list(CodeMatching::Text, CategoryCreation::FromLabelsAndData, 3);
    list.AddValueLabels("a=A^^");
    // The label's a with b and c makes three categories, which just fills the limit. The d of the
    // next call is the fourth and sets the overflow, so counts and categories carry over from one
    // CountTally call to the next.
    list.CountTally(Tally({{"b", 1}, {"c", 1}}));
    EXPECT_FALSE(list.Overflowed());
    list.CountTally(Tally({{"d", 1}}));
    EXPECT_TRUE(list.Overflowed());
    // Without a limit the list grows as far as the data go.
    CategoryList open(CodeMatching::Text, CategoryCreation::FromLabelsAndData, static_cast<std::size_t>(-1));
    std::vector<std::pair<std::string, double>> fields;
    for (int i = 0; i < 5000; ++i)
        fields.emplace_back("v" + std::to_string(i), 1);
    open.CountTally(Tally(fields));
    EXPECT_EQ(open.Categories().size(), 5000u);
    EXPECT_FALSE(open.Overflowed());
}

TEST(CategoryList, SortAndZeroRemoval) {
    auto make = [](std::vector<std::pair<std::string, double>> items) {
        std::vector<Category> c;
        for (auto& [code, count] : items)
            c.push_back({code, "", count});
        return c;
    };
    // Codes 10, 9, 2: numeric ascending 2, 9, 10; as text 10, 2, 9.
    auto numeric = make({{"10", 1}, {"9", 1}, {"2", 1}});
    // The arguments after the matching are descending order, how many categories at the end stay
    // in place, and the stop check, where nullptr means none.
    ASSERT_TRUE(SortCategories(numeric, CategorySortKey::Code, CodeMatching::Numeric, false, 0, nullptr));
    EXPECT_EQ(Codes(numeric), (std::vector<std::string>{"2", "9", "10"}));
    auto text = make({{"10", 1}, {"9", 1}, {"2", 1}});
    ASSERT_TRUE(SortCategories(text, CategorySortKey::Code, CodeMatching::Text, false, 0, nullptr));
    EXPECT_EQ(Codes(text), (std::vector<std::string>{"10", "2", "9"}));
    // ST=F SO=D2 on five categories: the first three by count, highest first;
    // the last two stay.
    auto counts = make({{"a", 1}, {"b", 5}, {"c", 3}, {"d", 9}, {"e", 7}});
    // Only a 1, b 5 and c 3 are sorted, giving b, c, a. d and e keep their places at the end
    // although their counts of 9 and 7 are the highest.
    ASSERT_TRUE(SortCategories(counts, CategorySortKey::Count, CodeMatching::Text, true, 2, nullptr));
    EXPECT_EQ(Codes(counts), (std::vector<std::string>{"b", "c", "a", "d", "e"}));
    // A kept count past the list sorts nothing.
    auto kept = make({{"b", 1}, {"a", 2}});
    ASSERT_TRUE(SortCategories(kept, CategorySortKey::Code, CodeMatching::Text, false, 5, nullptr));
    EXPECT_EQ(Codes(kept), (std::vector<std::string>{"b", "a"}));
    // Equal keys keep their order here; a stop ends the sort.
    auto equal = make({{"x", 2}, {"y", 2}, {"z", 1}});
    ASSERT_TRUE(SortCategories(equal, CategorySortKey::Count, CodeMatching::Text, false, 0, nullptr));
    EXPECT_EQ(Codes(equal), (std::vector<std::string>{"z", "x", "y"}));
    // The stop is reported by the false result; the order in which the list is left is not
    // checked, so callers should not count on it.
    EXPECT_FALSE(
        SortCategories(equal, CategorySortKey::Count, CodeMatching::Text, true, 0, [] { return true; }));

    // Labels 1 to 5 with data only in 2 and 4: two remain.
    auto zero = make({{"1", 0}, {"2", 3}, {"3", 0}, {"4", 1}, {"5", -0.0}});
    // The count of -0.0 for code 5 compares equal to zero, so that category goes too.
    RemoveEmptyCategories(zero);
    EXPECT_EQ(Codes(zero), (std::vector<std::string>{"2", "4"}));
}

TEST(FieldTally, DistinctTextsInOrderOfFirstAppearance) {
    for (int width : {1, 2, 5, 12}) {
        SCOPED_TRACE(width);
        FieldTally tally(width);
        // This text fills the whole width, so each round also tallies a field with no room to
        // spare; at width 1 it is a single z.
        const std::string wide(static_cast<std::size_t>(width), 'z');
        const std::vector<std::pair<std::string, double>> fields = {{"2", 1}, {" ", 1},  {"1", 2}, {"2", 0.5},
                                                                    {"", 1},  {wide, 1}, {"1", 1}};
        // The fields are cut to the width before they are added, as a field read from a record
        // could not be longer.
        for (const auto& [f, w] : fields)
            tally.Add(std::string_view(f).substr(0, static_cast<std::size_t>(width)), w);
        const std::vector<TalliedText> texts = tally.Texts();
        // " " and "" trim alike and are one text.
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[0].Text, "2");
        // The text 2 comes twice, with weights 1 and 0.5: the weights add to 1.5, while Records
        // counts 2 appearances whatever they weigh.
        EXPECT_EQ(texts[0].Weight, 1.5);
        EXPECT_EQ(texts[0].Records, 2);
        EXPECT_EQ(texts[1].Text, "");
        EXPECT_EQ(texts[1].Weight, 2);
        EXPECT_EQ(texts[2].Text, "1");
        EXPECT_EQ(texts[2].Weight, 3);
        EXPECT_EQ(tally.TotalRecords(), 7);
        EXPECT_DOUBLE_EQ(tally.TotalWeight(), 7.5);
    }
    // Many distinct wide texts.
    FieldTally many(6);
    for (int i = 0; i < 100000; ++i)
        many.Add(std::to_string(i % 20000), 1);
    // The numbers 0 to 19999 come round five times in 100000 additions, so the first text, "0",
    // has 5 records. The longest has five characters and fits the width of 6.
    EXPECT_EQ(many.DistinctCount(), 20000u);
    EXPECT_EQ(many.Texts().front().Records, 5);
}

TEST(CategoryCodes, NumbersAndWeights) {
    EXPECT_EQ(ReadNumberText(" 2.5 "), 2.5);
    EXPECT_EQ(ReadNumberText("-.5"), -0.5);
    // A zero that was read must differ from no value at all, so callers have to test whether there
    // is a result and not whether it is nonzero.
    EXPECT_EQ(ReadNumberText("0"), 0.0);
    // Letters give no value here, unlike in numeric code matching, where x matches the code 0.
    EXPECT_FALSE(ReadNumberText("abc"));
    EXPECT_FALSE(ReadNumberText("V12"));
    EXPECT_FALSE(ReadNumberText(""));
    // A blank weight counts the case once, while a text that is no number gives no weight and
    // leaves the decision to the caller.
    EXPECT_EQ(CaseWeightOf("   "), 1.0);
    EXPECT_EQ(CaseWeightOf("1.5"), 1.5);
    EXPECT_FALSE(CaseWeightOf("x"));
}

} // namespace
