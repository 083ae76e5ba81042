#include <gtest/gtest.h>

#include "analysis/procedures/crosstabs/CrosstabCategories.h"
#include "analysis/procedures/crosstabs/CrosstabCounter.h"
#include "analysis/procedures/crosstabs/CrosstabsFormatting.h"

namespace {

std::vector<std::string> Codes(const CategoryList& list) {
    std::vector<std::string> codes;
    for (const auto& c : list.Items())
        codes.push_back(c.Code);
    return codes;
}

CategoryList Numeric(std::initializer_list<const char*> codes) {
    CategoryList list(true);
    for (const char* code : codes)
        list.Add(code, "");
    return list;
}

CategoryList Text(std::initializer_list<const char*> codes) {
    CategoryList list(false);
    for (const char* code : codes)
        list.Add(code, "");
    return list;
}

} // namespace

TEST(CrosstabCategories, ValueLabelItems) {
    const auto items = ValueLabelItems("1=Yes;extra^^ 2 =No ^^bad^^^^=Not answered^^3=Last", false);
    ASSERT_EQ(items.size(), 3u); // "bad" and the empty item are passed over, "3=Last" has no marker
    EXPECT_EQ(items[0].Code, "1");
    EXPECT_EQ(items[0].Label, "Yes");
    EXPECT_EQ(items[1].Code, "2");
    EXPECT_EQ(items[1].Label, "No "); // row and column labels keep their blanks
    EXPECT_EQ(items[2].Code, "");
    EXPECT_EQ(items[2].Label, "Not answered");
    EXPECT_EQ(ValueLabelItems("2 =No ^^", true)[0].Label, "No"); // control labels lose trailing blanks
    // A ";" before the "=" leaves no code: the item is passed over.
    EXPECT_TRUE(ValueLabelItems("1;x=Yes^^", false).empty());
}

TEST(CrosstabCategories, NumericValuesMatchByValueTextsByExactText) {
    struct Case {
        bool numeric;
        std::vector<const char*> codes;
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {true, {"1", "2"}, "01", 0},       // 01 matches the label code 1
        {true, {"1.5"}, "1.50", 0},        // and 1.50 matches 1.5
        {true, {"1", "2"}, "12A", -1},     // a letter makes the field blank: missing
        {true, {"1", ""}, "12A", 1},       // unless a category has an empty code
        {true, {"1", ""}, "1e3", 1},       // a small exponent letter is no number
        {true, {"1000"}, "1E3", 0},        // a capital one is
        {true, {"", "1"}, "", 0},          // an empty code collects the blanks
        {true, {"0"}, "", -1},             // and only an empty code does
        {false, {"ABC"}, "abc", -1},       // text codes are exact
        {false, {"abc", "abc"}, "abc", 0}, // the first of equal codes wins
        {false, {""}, "", 0},
    };
    for (const auto& c : cases) {
        CategoryList list(c.numeric);
        for (const char* code : c.codes)
            list.Add(code, "");
        EXPECT_EQ(list.Match(c.value), c.expected) << c.value;
    }
}

TEST(CrosstabCategories, ValuesFoundInTheDataBecomeCategories) {
    CategoryList numbers = Numeric({"1"});
    EXPECT_EQ(numbers.MatchOrAdd("007"), 1);
    EXPECT_EQ(numbers.MatchOrAdd("7"), 1);
    EXPECT_EQ(numbers.MatchOrAdd("1.50"), 2);
    EXPECT_EQ(numbers.MatchOrAdd("-2"), 3);
    EXPECT_EQ(numbers.MatchOrAdd(""), -1);
    EXPECT_EQ(numbers.MatchOrAdd("x"), -1);
    EXPECT_EQ(Codes(numbers), (std::vector<std::string>{"1", "7", "1.5", "-2"}));
    EXPECT_EQ(numbers[1].Label, "");
    // Control variables keep a blank field as a category with an empty code.
    CategoryList control = Numeric({});
    EXPECT_EQ(control.MatchOrAdd("3", true), 0);
    EXPECT_EQ(control.MatchOrAdd("", true), 1);
    EXPECT_EQ(control.MatchOrAdd("03", true), 0);
    EXPECT_EQ(control.MatchOrAdd("1", true), 2);
    EXPECT_EQ(Codes(control), (std::vector<std::string>{"3", "", "1"}));
}

TEST(CrosstabCategories, SortsOrderNumbersByValueAndTextsByCharacterCodes) {
    std::vector<int> order;
    CategoryList numbers = Numeric({"100", "2", "10"});
    numbers.Sort(order);
    EXPECT_EQ(Codes(numbers), (std::vector<std::string>{"2", "10", "100"}));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
    CategoryList texts = Text({"2", "100", "10", "b", "B", "a"});
    texts.Sort(order);
    EXPECT_EQ(Codes(texts), (std::vector<std::string>{"10", "100", "2", "B", "a", "b"}));
    // Control categories: the lowest first, numeric codes written canonically,
    // an empty code kept empty so that blank fields still find it.
    CategoryList controls = Numeric({"10", "9", "-1", "1.50", ""});
    controls.SortSelecting(order);
    EXPECT_EQ(Codes(controls), (std::vector<std::string>{"-1", "", "1.5", "9", "10"}));
    EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1, 0}));
    EXPECT_EQ(controls.Match("1.50"), 2);
    EXPECT_EQ(controls.Match(""), 1);
    CategoryList textControls = Text({"b", "B", "a"});
    textControls.SortSelecting(order);
    EXPECT_EQ(Codes(textControls), (std::vector<std::string>{"B", "a", "b"}));
}

TEST(CrosstabCategories, DisplayLabelFollowsTheLabelingOption) {
    CrosstabVariable v;
    v.Name = "GENDER";
    v.Question = "Gender of respondent";
    v.OriginalNumber = 12;
    EXPECT_EQ(DisplayLabelOf(v, Labeling::Expanded), "Gender of respondent");
    EXPECT_EQ(DisplayLabelOf(v, Labeling::Normal), "GENDER");
    EXPECT_EQ(DisplayLabelOf(v, Labeling::Compressed), "V12");
    EXPECT_EQ(DisplayLabelOf(v, Labeling::Unset), "Gender of respondent");
    v.Question.clear();
    EXPECT_EQ(DisplayLabelOf(v, Labeling::Expanded), "GENDER");
    v.Name.clear();
    EXPECT_EQ(DisplayLabelOf(v, Labeling::Normal), "V12");
}

TEST(CrosstabCategories, CanonicalNumberText) {
    EXPECT_EQ(CanonicalNumberText("007"), "7");
    EXPECT_EQ(CanonicalNumberText("1.50"), "1.5");
    EXPECT_EQ(CanonicalNumberText("-2"), "-2");
    EXPECT_EQ(CanonicalNumberText("0.5"), ".5");
    EXPECT_EQ(CanonicalNumberText("+3"), "3");
}

TEST(CrosstabFormatting, ListFields) {
    const ListField f = GetListField(",12,7,3,", 2);
    EXPECT_EQ(f.Text, "7");
    EXPECT_EQ(f.Start, 4);
    EXPECT_EQ(f.End, 6);
    const std::string list = ",12,7,3,";
    EXPECT_EQ(list.substr(0, static_cast<size_t>(f.Start)) + list.substr(static_cast<size_t>(f.End)),
              ",12,3,");
    const ListField first = GetListField(",12,", 0);
    EXPECT_EQ(first.Text, "");
    EXPECT_EQ(first.Start, 0);
    EXPECT_EQ(first.End, 1);
    EXPECT_EQ(GetListField("12,14,", 0).Text, "12");
    EXPECT_EQ(GetListField("12,14,", 1).Text, "14");
    const ListField beyond = GetListField("12,14,", 5);
    EXPECT_EQ(beyond.Text, "");
    EXPECT_EQ(beyond.Start, 0);
    EXPECT_EQ(beyond.End, 0);
}

TEST(CrosstabFormatting, FixedDecimals) {
    EXPECT_EQ(FormatFixedDecimals(3.0f, 0), "3.0");
    EXPECT_EQ(FormatFixedDecimals(0.5f, 2), "0.50");
    EXPECT_EQ(FormatFixedDecimals(1234567.25f, 2), "1234567.25");
    EXPECT_EQ(FormatFixedDecimals(-0.12345f, 3), "-0.123");
    EXPECT_EQ(FormatFixedDecimals(0.0123f, 3), "0.012");
}

namespace {

CrosstabVariable Field(int start, int width, bool numeric) {
    CrosstabVariable v;
    v.StartColumn = start;
    v.Width = width;
    v.Numeric = numeric;
    return v;
}

} // namespace

TEST(CrosstabCounter, CountsWeightsAndMissingCases) {
    // Records: row in column 1, column in columns 2-3 (numeric).
    CategoryList rows(true);
    rows.Add("1", "Yes");
    rows.Add("2", "No");
    CategoryList columns(true);
    columns.Add("1", "A");
    CrosstabCounter counter(Field(1, 1, true), Field(2, 2, true), {}, rows, columns, {}, true, 100);
    counter.AddRecord("101", 1, true);
    counter.AddRecord("1 1", 2.5, true);
    counter.AddRecord("2 2", 1, true);
    counter.AddRecord("207", 1, true);
    counter.AddRecord("2", 1, true);    // blank column: missing
    counter.AddRecord("3 1", 1, true);  // 3 becomes a row category (CC=D)
    counter.AddRecord("1 2", 4, false); // a weight that is no number: missing, weight 1
    counter.AddRecord("x 1", 1, true);  // not numeric: missing
    EXPECT_EQ(Codes(counter.Columns()), (std::vector<std::string>{"1", "2", "7"}));
    EXPECT_EQ(Codes(counter.Rows()), (std::vector<std::string>{"1", "2", "3"}));
    const CrosstabCounts counts = counter.Counts(-1, 0);
    ASSERT_EQ(counts.Rows, 3);
    ASSERT_EQ(counts.Columns, 3);
    EXPECT_EQ(counts.At(0, 0), 3.5);
    EXPECT_EQ(counts.At(1, 1), 1);
    EXPECT_EQ(counts.At(1, 2), 1);
    EXPECT_EQ(counts.At(2, 0), 1);
    EXPECT_EQ(counts.Missing, 3);
}

TEST(CrosstabCounter, ValuesSeenBeforeCountAsTheirFirstReading) {
    // Row in column 1, column in columns 2-3. Each value is met first and
    // then again, when it is known; the counts are those of every record
    // read the long way.
    CategoryList rows(true);
    rows.Add("1", "Yes");
    rows.Add("2", "No");
    CategoryList columns(true);
    columns.Add("1", "A");
    CrosstabCounter counter(Field(1, 1, true), Field(2, 2, true), {}, rows, columns, {}, true, 100);
    const struct {
        const char* line;
        double weight;
        bool weightIsNumber;
    } records[] = {
        {"1 1", 1, true},  {"1 1", 2, true},   // row 1, column 1
        {"2 1", 1, true},  {"2 1", 0.5, true}, // row 2, column 1
        {"1 1", 7, false},                     // known values, a weight that is no number: missing
        {"1x1", 1, true},  {"1x1", 3, true},   // no column: missing, and again
        {"1", 1, true},                        // the record ends before the column: missing
        {"3 1", 1, true},  {"3 1", 1, true},   // a new row past the first capacity
        {"121", 4, true},  {"112", 1, true},   // columns 21 and 12 (bytes the other way round)
        {"112", 1, true},  {"121", 0.25, true}, {"3 1", 1, false},
    };
    for (const auto& r : records)
        counter.AddRecord(r.line, r.weight, r.weightIsNumber);
    EXPECT_EQ(Codes(counter.Rows()), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Codes(counter.Columns()), (std::vector<std::string>{"1", "21", "12"}));
    const CrosstabCounts counts = counter.Counts(-1, 0);
    ASSERT_EQ(counts.Rows, 3);
    ASSERT_EQ(counts.Columns, 3);
    EXPECT_EQ(counts.Cells, (std::vector<double>{3, 4.25, 2, 1.5, 0, 0, 2, 0, 0}));
    EXPECT_EQ(counts.Missing, 1 + 1 + 3 + 1 + 1);
}

TEST(CrosstabCounter, LabelsOnlyLeaveUnlabelledValuesMissing) {
    CategoryList rows(false);
    rows.Add("a", "");
    CategoryList columns(false);
    columns.Add("x", "");
    CrosstabCounter counter(Field(1, 1, false), Field(2, 1, false), {}, rows, columns, {}, false, 100);
    counter.AddRecord("ax", 1, true);
    counter.AddRecord("ay", 1, true);
    counter.AddRecord("bx", 2, true);
    EXPECT_EQ(counter.Rows().Count(), 1);
    EXPECT_EQ(counter.Columns().Count(), 1);
    EXPECT_EQ(counter.Counts(-1, 0).At(0, 0), 1);
    EXPECT_EQ(counter.Counts(-1, 0).Missing, 3);
}

TEST(CrosstabCounter, ControlCategoriesSplitTheCountsAndMatchByValue) {
    // Row col 1, column col 2, control cols 3-6 (numeric), second control col 7 (text).
    CategoryList control(true);
    control.Add("1.5", "Half");
    CrosstabCounter counter(Field(1, 1, true), Field(2, 1, true), {Field(3, 4, true), Field(7, 1, false)},
                            CategoryList(true), CategoryList(true), {control, CategoryList(false)}, true,
                            100);
    counter.AddRecord("111.50a", 1, true);
    counter.AddRecord("12 1.5b", 1, true);
    counter.AddRecord("21    a", 1, true);
    counter.AddRecord("2  3  a", 1, true); // missing column, control 3
    counter.AddRecord("1101  ", 1, true);
    const CategoryList& first = counter.ControlCategories(0);
    EXPECT_EQ(Codes(first), (std::vector<std::string>{"1.5", "", "3", "01"}));
    EXPECT_EQ(Codes(counter.ControlCategories(1)), (std::vector<std::string>{"a", "b", ""}));
    const CrosstabCounts half = counter.Counts(0, 0);
    EXPECT_EQ(half.At(0, 0), 1); // rows 1,2 and columns 1,2 by first appearance
    EXPECT_EQ(half.At(0, 1), 1);
    EXPECT_EQ(half.Missing, 0);
    EXPECT_EQ(counter.Counts(0, 1).At(1, 0), 1);
    EXPECT_EQ(counter.Counts(0, 2).Missing, 1);
    EXPECT_EQ(counter.Counts(0, 3).At(0, 0), 1);
    // The second control variable counts every record again.
    EXPECT_EQ(counter.Counts(1, 0).At(0, 0) + counter.Counts(1, 0).At(1, 0), 2);
    EXPECT_EQ(counter.Counts(1, 0).Missing, 1);
    EXPECT_EQ(counter.Counts(1, 1).At(0, 1), 1);
    EXPECT_EQ(counter.Counts(1, 2).At(0, 0), 1);
}

TEST(CrosstabCounter, TheCategoryLimitStopsTheTable) {
    CrosstabCounter counter(Field(1, 3, true), Field(4, 1, true), {}, CategoryList(true), CategoryList(true),
                            {}, true, 100);
    for (int v = 0; v < 100; ++v) {
        std::string line = std::to_string(v);
        line.resize(3, ' ');
        counter.AddRecord(line + "1", 1, true);
    }
    EXPECT_FALSE(counter.TooManyCategories());
    counter.AddRecord("1001", 1, true);
    EXPECT_TRUE(counter.TooManyCategories());
}

TEST(CrosstabCounter, ShortLinesAndWideFieldsReadAsBlanks) {
    CrosstabCounter counter(Field(1, 12, false), Field(13, 2, true), {}, CategoryList(false),
                            CategoryList(true), {}, true, 100);
    counter.AddRecord("long text   1", 1, true);
    counter.AddRecord("long text    1", 1, true);
    counter.AddRecord("long text", 1, true); // no column field at all: missing
    counter.AddRecord("long text  x 1", 1, true);
    EXPECT_EQ(Codes(counter.Rows()), (std::vector<std::string>{"long text", "long text  x"}));
    EXPECT_EQ(counter.Counts(-1, 0).At(0, 0), 2);
    EXPECT_EQ(counter.Counts(-1, 0).At(1, 0), 1);
    EXPECT_EQ(counter.Counts(-1, 0).Missing, 1);
}

namespace {

struct Line {
    std::string text;
    double weight;
    bool weightIsNumber;
};

// Everything a table is made of: the category codes and every count.
std::vector<std::string> Tally(const CrosstabCounter& counter) {
    std::vector<std::string> out;
    out.push_back("too many " + std::to_string(counter.TooManyCategories()));
    if (counter.TooManyCategories()) return out;
    auto add = [&](const std::string& what, const CrosstabCounts& counts) {
        std::string line = what + " missing " + std::to_string(counts.Missing) + ":";
        for (double cell : counts.Cells)
            line += " " + std::to_string(cell);
        out.push_back(line);
    };
    for (const std::string& code : Codes(counter.Rows()))
        out.push_back("row " + code);
    for (const std::string& code : Codes(counter.Columns()))
        out.push_back("column " + code);
    add("whole", counter.Counts(-1, 0));
    for (int c = 0; c < counter.ControlCount(); ++c)
        for (int k = 0; k < counter.ControlCategories(c).Count(); ++k) {
            out.push_back("control " + std::to_string(c) + " " + counter.ControlCategories(c)[k].Code);
            add("table " + std::to_string(c) + "/" + std::to_string(k), counter.Counts(c, k));
        }
    return out;
}

} // namespace

// A pass read in parts counts each part into a copy of the counter and merges
// the copies in file order: for every way of cutting the records into two or
// three runs, the merged counter holds what one counter that read them all
// holds. The records put a value's different spellings ("1", "01", "1.0") and
// new categories on both sides of the cuts.
TEST(CrosstabCounter, MergedPartsCountAsOnePass) {
    // Row col 1-2, column col 3, control cols 4-6 (numeric), second control col 7 (text).
    const std::vector<Line> lines = {
        {"1 2  1a", 1, true}, {"012  1b", 2, true},  {"2 11.0a", 1.5, true},  {"3 x  2 ", 1, true},
        {"1 3   c", 1, true}, {" 12 01a", 1, false}, {"4 1  3b", 0.25, true}, {"2 2  1c", 1, true},
        {"011  2a", 3, true}, {"5 3 1.0", 1, true},  {"  1  1a", 1, true},    {"3 2  4d", 2, true},
    };
    for (const bool fromData : {true, false}) {
        CategoryList rows(true);
        rows.Add("2", "Two");
        CategoryList columns(true);
        columns.Add("3", "Three");
        columns.Add("1", "One");
        CategoryList firstControl(true);
        firstControl.Add("2", "Second");
        const CrosstabCounter fresh(Field(1, 2, true), Field(3, 1, true),
                                    {Field(4, 3, true), Field(7, 1, false)}, rows, columns,
                                    {firstControl, CategoryList(false)}, fromData, 100);
        CrosstabCounter whole = fresh;
        for (const Line& line : lines)
            whole.AddRecord(line.text, line.weight, line.weightIsNumber);
        const std::vector<std::string> expected = Tally(whole);
        if (fromData) {
            ASSERT_EQ(Codes(whole.Rows()), (std::vector<std::string>{"2", "1", "3", "4", "5"}));
        }

        for (size_t a = 0; a <= lines.size(); ++a)
            for (size_t b = a; b <= lines.size(); ++b) {
                std::vector<CrosstabCounter> parts(3, fresh);
                for (size_t i = 0; i < lines.size(); ++i)
                    parts[i < a   ? 0
                          : i < b ? 1
                                  : 2]
                        .AddRecord(lines[i].text, lines[i].weight, lines[i].weightIsNumber);
                parts[0].Merge(parts[1]);
                parts[0].Merge(parts[2]);
                EXPECT_EQ(Tally(parts[0]), expected)
                    << "cut after " << a << " and " << b << ", " << (fromData ? "CC=D" : "CC=L");
            }
    }
}

// The category limit holds for what the parts found together.
TEST(CrosstabCounter, MergedPartsKeepTheCategoryLimit) {
    const CrosstabCounter fresh(Field(1, 1, true), Field(2, 1, true), {}, CategoryList(true),
                                CategoryList(true), {}, true, 3);
    CrosstabCounter first = fresh;
    CrosstabCounter second = fresh;
    for (const char* line : {"11", "21", "12"})
        first.AddRecord(line, 1, true);
    for (const char* line : {"13", "31", "33"})
        second.AddRecord(line, 1, true);
    CrosstabCounter within = first;
    within.Merge(second);
    EXPECT_FALSE(within.TooManyCategories());
    EXPECT_EQ(Codes(within.Rows()), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Codes(within.Columns()), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(within.Counts(-1, 0).At(0, 2), 1);
    EXPECT_EQ(within.Counts(-1, 0).At(2, 2), 1);

    CrosstabCounter third = fresh;
    third.AddRecord("41", 1, true);
    within.Merge(third);
    EXPECT_TRUE(within.TooManyCategories());

    CrosstabCounter over = fresh;
    for (const char* line : {"11", "21", "31", "41"})
        over.AddRecord(line, 1, true);
    ASSERT_TRUE(over.TooManyCategories());
    CrosstabCounter before = first;
    before.Merge(over);
    EXPECT_TRUE(before.TooManyCategories());
}
