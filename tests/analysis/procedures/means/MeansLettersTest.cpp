// The banner tables of means' helpers: column letters and the pooled t-test
// letters of a cell (against R), the total code of a code list, the code
// weights of WT= groups, and the stub and category orders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/procedures/means/MeansCodeLists.h"
#include "analysis/procedures/means/MeansLetters.h"
#include "analysis/procedures/means/MeansSort.h"

namespace {

// Checks the means helpers with small inputs whose results can be worked out by hand or in R. The
// letter tests build a list of columns, turn it into letters with ColumnLetters, and hand the same
// list and letters to CellLetters, so both must keep the same order and length. The code list and
// sort tests call their helpers directly on literal lists, labels and counts. Inputs give a
// standard deviation, which is squared here because a column stores a variance.
LetterColumn Column(int variable, double count, double mean, double sd, bool hidden = false) {
    LetterColumn c;
    c.Variable = variable;
    c.Count = count;
    c.Mean = mean;
    c.Variance = sd * sd;
    c.Hidden = hidden;
    return c;
}

TEST(MeansLettersTest, LettersRunPerBannerVariable) {
    std::vector<LetterColumn> columns;
    for (int i = 0; i < 3; ++i)
        columns.push_back(Column(1, 10, 1, 1));
    // These 28 columns take indexes 3 to 30, so index 28 is the 26th of its variable and index 29
    // the first past Z.
    for (int i = 0; i < 28; ++i)
        columns.push_back(Column(2, 10, 1, 1));
    const std::vector<std::string> letters = ColumnLetters(columns);
    EXPECT_EQ(letters[0], "A");
    EXPECT_EQ(letters[2], "C");
    EXPECT_EQ(letters[3], "A");
    EXPECT_EQ(letters[28], "Z");
    // Past Z two letters, never "[" "\" "]" or their lower-case "{" "|" "}".
    EXPECT_EQ(letters[29], "AA");
    EXPECT_EQ(letters[30], "AB");
}

TEST(MeansLettersTest, CellLettersAgreeWithRPooledTTest) {
    // R: 2*pt(-5, 98) -> 2.513578e-06 (means 10/12, SD 2/2, n 50/50)
    // R: 2*pt(-abs(10-10.8)/sqrt(4*(1/50+1/50)), 98) -> 0.04826777
    // R: 2*pt(-abs(10-10.5)/sqrt(4*(1/50+1/50)), 98) -> 0.2142763
    // R: f <- function(a,b) 2*pt(-abs(a-b)/sqrt(4*(1/50+1/50)),98); f(12,10.8); f(12,10.5); f(10.8,10.5)
    //    -> 0.003423264 0.0002993231 0.4550515
    const std::vector<LetterColumn> columns = {
        Column(1, 50, 10, 2),       Column(1, 50, 12, 2), Column(1, 50, 10.8, 2),
        Column(1, 50, 10.5, 2),     Column(1, 1, 30, 0), // one case: no test either way
        Column(1, 50, 40, 2, true),                      // hidden: lettered, never tested
        Column(2, 50, 99, 2),                            // another banner variable
    };
    const std::vector<std::string> letters = ColumnLetters(columns);
    const LetterLevels levels = OrderedLevels(0.01f, 0.05f); // given the wrong way round
    EXPECT_FLOAT_EQ(levels.Lower, 0.05f);
    EXPECT_FLOAT_EQ(levels.Upper, 0.01f);
    // Column B differs at p about 0.0000025, below .01, so it is upper case; C at 0.048 passes
    // only .05 and is lower case; D at 0.21 gets no letter.
    EXPECT_EQ(CellLetters(columns, 0, letters, levels), "Bc");
    // The same difference is lettered in both cells, whichever mean is higher: A's cell names B
    // and here B's cell names A.
    EXPECT_EQ(CellLetters(columns, 1, letters, levels), "ACD");
    EXPECT_EQ(CellLetters(columns, 2, letters, levels), "aB");
    EXPECT_EQ(CellLetters(columns, 3, letters, levels), "B");
    EXPECT_EQ(CellLetters(columns, 4, letters, levels), "");
    EXPECT_EQ(CellLetters(columns, 5, letters, levels), "");
    // The only column of its variable has nothing to be compared with, however far its mean lies
    // from the others.
    EXPECT_EQ(CellLetters(columns, 6, letters, levels), "");
    EXPECT_EQ(SignificanceNote(levels),
              "Significance Tests Between Columns:   Lower case: p<.05   Upper case: p<.01");

    // With only C1 every letter is lower case; with no level none is given.
    EXPECT_EQ(CellLetters(columns, 0, letters, OrderedLevels(0.05f, 0)), "bc");
    EXPECT_EQ(CellLetters(columns, 0, letters, OrderedLevels(0, 0)), "");
}

TEST(MeansCodeListsTest, TotalCodeMoves) {
    struct {
        bool front;
        const char* list;
        const char* after;
    } const cases[] = {
        {true, "5,0,7,0", "0,5,7"}, {false, "5,0,7", "5,7,0"},
        {false, "5,7", "5,7,0"},    {true, "0", ""},
        {false, "0,0", ""},         {true, "", "0,"},
        {false, "", ",0"},          {true, "00, 0", "0,00, 0"},
    };
    for (const auto& c : cases) {
        std::string list = c.list;
        // The list is edited in place, so each case works on its own copy. Items equal to exactly
        // "0" are dropped and one is put at the chosen end: "5,0,7,0" becomes "0,5,7", while "00"
        // and " 0" stay as other codes.
        MoveTotalCode(c.front, list);
        EXPECT_EQ(list, c.after) << c.list << (c.front ? " front" : " end");
    }
}

TEST(MeansCodeListsTest, CodeWeights) {
    struct {
        const char* options;
        int variable;
        const char* code;
        // An empty optional means that no weight was found for that variable and code, which is
        // distinct from a weight of 1.
        std::optional<double> weight;
    } const cases[] = {
        {"WT=(V5 1=2, 2=0.5) (V7 1=3)", 5, "2", 0.5},
        {"WT=(V5 1=2, 2=0.5) (V7 1=3)", 7, "1", 3},
        {"WT=(V5 1=2, 2=0.5) (V7 1=3)", 7, "2", std::nullopt},
        {"WT=(V5 1=2, 2=0.5) (V7 1=3)", 9, "1", std::nullopt},
        {"WT=(V5 1=2,2=3)", 5, "2", 3},
        {"WT=(V5 12=4, 2=1)", 5, "2", 1},
        {"WT=(V5 1=2 2=3)", 5, "1", 22},
        {"DP=2 WT=N WT=(V5 1=2)", 5, "1", std::nullopt},
        {"DP=2", 5, "1", std::nullopt},
        {"WT=(V5 1=2),(V7 1=3)", 7, "1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetCodeWeight(c.options, c.variable, c.code), c.weight) << c.options << " V" << c.variable;
}

TEST(MeansSortTest, StubAndCategoryOrders) {
    using Order = std::vector<std::size_t>;
    // The result lists old row positions in their new order: 3, 4, 5 stand at positions 1, 2, 0.
    // The last argument turns the order round.
    EXPECT_EQ(StubOrder({5, 3, 4}, {"a", "b", "c"}, "Total", false), (Order{1, 2, 0}));
    EXPECT_EQ(StubOrder({5, 3, 4}, {"a", "b", "c"}, "Total", true), (Order{0, 2, 1}));
    // Rows labelled "Total" keep their places, and only the rows between them are sorted.
    EXPECT_EQ(StubOrder({9, 5, 3, 4, 0}, {"Total", "a", "b", "c", "Total"}, "Total", false),
              (Order{0, 2, 3, 1, 4}));
    // Equal counts keep their given order, also when sorting downwards.
    EXPECT_EQ(StubOrder({4, 4, 1}, {"a", "b", "c"}, "Total", true), (Order{0, 1, 2}));

    EXPECT_EQ(CategoryOrder({"10=Ten", "9=Nine", "2=Two"}, {1, 1, 1}, CategoryKey::Code, false, false),
              (Order{2, 1, 0}));
    EXPECT_EQ(CategoryOrder({"B=b", "A=a", "C=c"}, {1, 1, 1}, CategoryKey::Code, true, false),
              (Order{1, 0, 2}));
    // With codes compared as text "10" comes before "9"; compared as numbers, as in the first
    // case, 9 comes before 10.
    EXPECT_EQ(CategoryOrder({"9=Nine", "10=Ten"}, {1, 1}, CategoryKey::Code, true, false), (Order{1, 0}));
    EXPECT_EQ(CategoryOrder({"1=a", "2=b", "3=c"}, {2.5, 7, 1}, CategoryKey::Frequency, false, true),
              (Order{1, 0, 2}));
}

} // namespace
