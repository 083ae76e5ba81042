#include "utilities/datafiles/Aggregation.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "DataFilesFixture.h"
#include "base/Paths.h"
#include "support/TempDir.h"

namespace {

// G (A1, column 1), X (N5.2, columns 2-6), Y (N3, columns 7-9). Groups are
// runs of equal keys: A A | B B B | A.
const std::vector<std::string> kRecords = {
    "A  3.5 10", "A  7.0 20", "B 1.25 30", "B    9   ", "B    *  5", "A 12.5  7",
};

std::unique_ptr<CodebookTables> InputCodebook() {
    return MakeCodebook({{"G", "A1", 1, "Group"}, {"X", "N5.2", 2, "Score"}, {"Y", "N3", 7, ""}});
}

struct Aggregated {
    AggregateOutcome outcome;
    std::vector<std::string> lines;
};

Aggregated Aggregate(const TempDir& dir, AggregateKind kind, const std::string& statements,
                     const std::vector<std::string>& records = kRecords, int grouping = 1) {
    AggregateRequest request;
    request.InputDataPath = dir.Write("in.dat", Lines(records));
    request.NewDataPath = dir.File("out.dat");
    request.NewCodebookPath = dir.File("out");
    request.GroupingVariable = grouping;
    request.Kind = kind;
    request.StatementText = statements;
    TaskControl control;
    Aggregated result;
    result.outcome = RunAggregation(*InputCodebook(), request, control);
    result.lines = ReadLines(request.NewDataPath);
    return result;
}

// Figures from R (Rscript):
//   d <- data.frame(g=c("A","A","B","B","B","A"), x=c(3.5,7,1.25,9,NA,12.5), y=c(10,20,30,NA,5,7))
//   d$run <- cumsum(c(TRUE, d$g[-1] != d$g[-nrow(d)]))
//   aggregate(cbind(x=d$x) ~ run, d, function(v) c(mean(v), sd(v), median(v)), na.action=na.pass)
//     run 1: 5.25 2.47487373415292 5.25; run 3: 12.5 NA 12.5
//   b <- c(1.25, 9); c(mean(b), sd(b), median(b))   # run 2 without its "*": 5.125 5.48007755419574 5.125
//   aggregate(y ~ run, d, function(v) 100*mean(!is.na(v)), na.action=na.pass)   # 100 66.6666666666667 100
//   table(d$run)   # 2 3 1
TEST(Aggregation, TrueAggregationWritesOneRecordPerRunOfKeys) {
    TempDir dir;
    const Aggregated a =
        Aggregate(dir, AggregateKind::True, "2\t5\tN8.3\r\n2, 14 N8.4\r\n3 18 6.1\r\n1 17 N3\r\n2 6 N6.2");
    ASSERT_TRUE(a.outcome.Ok) << a.outcome.Message;
    EXPECT_EQ(a.outcome.Groups, 3);
    EXPECT_EQ(a.lines, (std::vector<std::string>{
                           "A   5.250  2.4749 100.0  2  5.25",
                           "B   5.125  5.4801  66.7  3  5.13",
                           "A  12.500         100.0  1 12.50",
                       }));
    const CodebookTables& cb = *a.outcome.NewCodebook;
    ASSERT_EQ(cb.VarCount, 6);
    EXPECT_EQ(cb.VarNames[1], "G");
    EXPECT_EQ(cb.VarStartColumns[1], 1);
    EXPECT_EQ(cb.VarNames[2], "X_Mean");
    EXPECT_EQ(cb.VarQuestions[2], "Score_Mean");
    EXPECT_EQ(cb.VarFormats[2], "N8.3");
    EXPECT_EQ(cb.VarStartColumns[2], 2);
    EXPECT_EQ(cb.VarNames[3], "X_Unbiased SD");
    EXPECT_EQ(cb.VarStartColumns[3], 10);
    // A variable without a question names the statistic and the number.
    EXPECT_EQ(cb.VarQuestions[4], "Response Percent_V3");
    EXPECT_EQ(cb.VarFormats[4], "N6.1");
    EXPECT_EQ(cb.VarNames[5], "G_Valid Cases");
    EXPECT_EQ(cb.VarMissingAllowedFlags[6], -1);

    // The codebook on disk reads back through the study module.
    auto back = std::make_unique<CodebookTables>();
    std::string message;
    ASSERT_TRUE(LoadCodebook(dir.File("out.cod"), *back, message)) << message;
    EXPECT_EQ(back->VarCount, 6);
    EXPECT_EQ(back->VarStartColumns[6], 27);
    EXPECT_EQ(back->VarFormats[6], "N6.2");
}

// Groups of tens of thousands of values, read and kept in several pieces.
// Figures from R (Rscript):
//   i <- 0:70000; x <- ((i*37) %% 1000)/100; x[i %% 97 == 0] <- NA; v <- x[!is.na(x)]
//   c(mean(v), sd(v), median(v), min(v), max(v), 100*length(v)/length(x), length(x))
//     4.9949466649 2.8867929383 4.99 0 9.99 98.9685861631 70001
//   i <- 0:39999; y <- (i %% 500)/10; y[i %% 101 == 5] <- NA; w <- y[!is.na(y)]
//   c(mean(w), sd(w), median(w), min(w), max(w), 100*length(w)/length(y), length(y))
//     24.9490203010 14.4339739808 24.9 0 49.9 99.01 40000
TEST(Aggregation, LargeGroupsAgreeWithR) {
    std::vector<std::string> records;
    char field[32];
    for (int i = 0; i <= 70000; ++i) {
        // Late in the group, values written with one decimal where the
        // second is 0: the same numbers, in another form.
        const int hundredths = (i * 37) % 1000;
        if (i > 66000 && hundredths % 10 == 0)
            std::snprintf(field, sizeof field, "%5.1f", hundredths / 100.0);
        else
            std::snprintf(field, sizeof field, "%5.2f", hundredths / 100.0);
        records.push_back(i % 97 == 0 ? "A    *" : std::string("A") + field);
    }
    for (int i = 0; i < 40000; ++i) {
        std::snprintf(field, sizeof field, "%5.2f", (i % 500) / 10.0);
        records.push_back(i % 101 == 5 ? "B    *" : std::string("B") + field);
    }
    TempDir dir;
    const Aggregated a = Aggregate(dir, AggregateKind::True,
                                   "2 5 N10.5\r\n2 14 N10.5\r\n2 6 N6.2\r\n2 1 N5.2\r\n2 2 N5.2\r\n"
                                   "2 18 N8.4\r\n1 17 N6",
                                   records);
    ASSERT_TRUE(a.outcome.Ok) << a.outcome.Message;
    EXPECT_EQ(a.outcome.Records, 110001);
    EXPECT_EQ(a.lines, (std::vector<std::string>{
                           "A   4.99495   2.88679  4.99 0.00 9.99 98.9686 70001",
                           "B  24.94902  14.43397 24.90 0.0049.90 99.0100 40000",
                       }));
}

// The decimals a numeric format names only speed up the reading: fields that
// another format wrote, or formats with odd decimals, give the same values.
TEST(Aggregation, FieldsReadAlikeWhateverDecimalsTheFormatNames) {
    const std::vector<std::string> records = {"A  3.50", "A 7.125", "A   -2.", "A    12",
                                              "A    .5", "B  1e2 ", "B   *  ", "B 0.001"};
    std::vector<std::string> first;
    for (const char* format : {"N6.2", "N6", "N6.3", "N6.9", "N6.99999999999", "N6.-1"}) {
        TempDir dir;
        AggregateRequest request;
        request.InputDataPath = dir.Write("in.dat", Lines(records));
        request.NewDataPath = dir.File("out.dat");
        request.NewCodebookPath = dir.File("out");
        request.GroupingVariable = 1;
        request.StatementText = "2 4 N12.6\r\n2 14 N12.6\r\n2 1 N8.3\r\n2 17 N2";
        TaskControl control;
        const AggregateOutcome outcome =
            RunAggregation(*MakeCodebook({{"G", "A1", 1, ""}, {"X", format, 2, ""}}), request, control);
        ASSERT_TRUE(outcome.Ok) << format << ": " << outcome.Message;
        const std::vector<std::string> lines = ReadLines(request.NewDataPath);
        if (first.empty()) first = lines;
        EXPECT_EQ(lines, first) << format;
    }
    // R: x <- c(3.5, 7.125, -2, 12, .5); print(c(sum(x), sd(x), min(x)), digits=10)
    //      21.125000000  5.522963426 -2.000000000
    //    y <- c(100, 0.001); print(c(sum(y), sd(y), min(y)), digits=10)
    //      100.00100000  70.70997101   0.00100000
    EXPECT_EQ(first, (std::vector<std::string>{"A   21.125000    5.522963  -2.000 5",
                                               "B  100.001000   70.709971    .001 2"}));
}

TEST(Aggregation, CompositionalAppendsGroupResultsToEveryRecord) {
    TempDir dir;
    // A short record is padded to the codebook's record length before the
    // results, so they stand where the new codebook says.
    std::vector<std::string> records = kRecords;
    records[3] = "B    9";
    const Aggregated a = Aggregate(dir, AggregateKind::Compositional, "3 4 N4\r\n", records);
    ASSERT_TRUE(a.outcome.Ok) << a.outcome.Message;
    EXPECT_EQ(a.lines, (std::vector<std::string>{
                           "A  3.5 10  30",
                           "A  7.0 20  30",
                           "B 1.25 30  35",
                           "B    9     35",
                           "B    *  5  35",
                           "A 12.5  7   7",
                       }));
    const CodebookTables& cb = *a.outcome.NewCodebook;
    ASSERT_EQ(cb.VarCount, 4);
    EXPECT_EQ(cb.VarNames[4], "Y_Sum");
    EXPECT_EQ(cb.VarStartColumns[4], 10);
}

TEST(Aggregation, LeadingBlankKeysFormTheFirstGroup) {
    TempDir dir;
    const Aggregated a =
        Aggregate(dir, AggregateKind::True, "1 17 N2\r\n", {"   1   ", "   2   ", "A  3   ", "A  4   "});
    ASSERT_TRUE(a.outcome.Ok) << a.outcome.Message;
    EXPECT_EQ(a.lines, (std::vector<std::string>{"  2", "A 2"}));
}

TEST(Aggregation, StatementsAreCheckedBeforeAnyFileIsWritten) {
    struct Case {
        std::string statements;
        std::string message;
        size_t caret;
    };
    const std::vector<Case> cases = {
        {"", "Invalid aggregate statement.", 2},      {"2 5 N6\r\n\r\n", "Invalid aggregate statement.", 10},
        {"2 5", "Invalid aggregate statement.", 5},   {"9 5 N6", "Invalid variable number", 8},
        {"1 5 N6", "Variable 1 is alpha format.", 8}, {"2 19 N6", "Invalid statistic number.", 9},
        {"2 5 A5", "Invalid variable format.", 8},    {"2 5 N25", "Invalid variable format.", 9},
        {"2 5 N5.5", "Invalid variable format.", 10},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const Aggregated a = Aggregate(dir, AggregateKind::True, c.statements);
        EXPECT_FALSE(a.outcome.Ok) << c.statements;
        EXPECT_EQ(a.outcome.Message, c.message) << c.statements;
        EXPECT_EQ(a.outcome.Caret, c.caret) << c.statements;
        EXPECT_FALSE(PathExists(dir.File("out.dat"))) << c.statements;
        EXPECT_FALSE(PathExists(dir.File("out.cod"))) << c.statements;
    }
    // Formats that pass: "N5.4" keeps its decimals, "N5." has none.
    auto input = InputCodebook();
    const AggregateStatements ok =
        ParseAggregateStatements("2 5 N5.4\r\n2 5 n5.\r\n2 5 8.2", *input, 1, AggregateKind::True);
    ASSERT_TRUE(ok.Ok) << ok.Message;
    EXPECT_EQ(ok.Statements[0].Format, "N5.4");
    EXPECT_EQ(ok.Statements[1].Format, "N5");
    EXPECT_EQ(ok.Statements[1].Decimals, -1);
    EXPECT_EQ(ok.Statements[2].Format, "N8.2");
    // A variable without a name names the statistic and its number.
    input->VarNames[2].clear();
    EXPECT_EQ(ParseAggregateStatements("2 5 N6", *input, 1, AggregateKind::True).Statements[0].Name,
              "Mean_V2");
}

TEST(Aggregation, TooManyGroupsAndSameFileLeaveNothingBehind) {
    TempDir dir;
    std::vector<std::string> records;
    for (int i = 0; i < 4001; ++i)
        records.push_back(i % 2 == 0 ? "A  1.0  1" : "B  1.0  1");
    Aggregated a = Aggregate(dir, AggregateKind::True, "2 17 N4", records);
    EXPECT_FALSE(a.outcome.Ok);
    EXPECT_EQ(a.outcome.Message, "Too many groups (Max.=4000)");
    EXPECT_FALSE(PathExists(dir.File("out.dat")));
    records.pop_back();
    a = Aggregate(dir, AggregateKind::True, "2 17 N4", records);
    EXPECT_TRUE(a.outcome.Ok) << a.outcome.Message;
    EXPECT_EQ(a.lines.size(), 4000u);

    // The input named as the new data file: refused, the input kept.
    AggregateRequest request;
    request.InputDataPath = dir.Write("same.dat", Lines(kRecords));
    request.NewDataPath = request.InputDataPath;
    request.NewCodebookPath = dir.File("same2");
    request.GroupingVariable = 1;
    request.StatementText = "2 5 N6";
    TaskControl control;
    const AggregateOutcome same = RunAggregation(*InputCodebook(), request, control);
    EXPECT_FALSE(same.Ok);
    EXPECT_EQ(ReadText(request.InputDataPath), Lines(kRecords));
}

TEST(Aggregation, EmptyInputGivesEmptyDataAndTheCodebook) {
    TempDir dir;
    const Aggregated a = Aggregate(dir, AggregateKind::Compositional, "2 5 N6", {});
    ASSERT_TRUE(a.outcome.Ok) << a.outcome.Message;
    EXPECT_TRUE(a.lines.empty());
    EXPECT_EQ(a.outcome.NewCodebook->VarCount, 4);
}

// Groups stay runs of equal keys, but a key that comes back after another
// is told: the file was not in the grouping variable's order.
TEST(Aggregation, AKeyThatComesBackIsTold) {
    TempDir dir;
    // kRecords: A A | B B B | A: "A" comes back once.
    Aggregated a = Aggregate(dir, AggregateKind::True, "1 17 N3");
    ASSERT_TRUE(a.outcome.Ok) << a.outcome.Message;
    EXPECT_EQ(a.outcome.Groups, 3);
    EXPECT_EQ(a.lines, (std::vector<std::string>{"A  2", "B  3", "A  1"}));
    EXPECT_EQ(a.outcome.ReturningGroups, 1);
    EXPECT_EQ(a.outcome.FirstReturningKey, "A");
    EXPECT_EQ(
        a.outcome.OrderNote,
        "The data file is not in order of the grouping variable: \"A\" comes back after other values, so "
        "its records form more than one group (3 groups in all, 1 of them for a value seen before).\r\n"
        "Sort the data file by the grouping variable to have one group per value.");
    // Four keys in turn, twice over: four groups come back.
    a = Aggregate(dir, AggregateKind::True, "1 17 N3", {"N", "S", "E", "W", "N", "S", "E", "W"});
    EXPECT_EQ(a.outcome.Groups, 8);
    EXPECT_EQ(a.outcome.ReturningGroups, 4);
    EXPECT_EQ(a.outcome.FirstReturningKey, "N");
    // In order: nothing to tell.
    a = Aggregate(dir, AggregateKind::True, "1 17 N3", {"A", "A", "B", "C", "C"});
    EXPECT_EQ(a.outcome.Groups, 3);
    EXPECT_EQ(a.outcome.ReturningGroups, 0);
    EXPECT_EQ(a.outcome.OrderNote, "");
}

TEST(Aggregation, EachStatisticSuggestsItsFormat) {
    struct Case {
        int statistic;
        const char* format;
        const char* suggested;
    };
    // Precision 2.
    for (const Case& c : std::vector<Case>{
             {1, "N3", "N3"},    {2, "N5.2", "N5.2"}, {3, "N3", "N3"},    {4, "N3", "N16"},
             {5, "N3", "N6.2"},  {5, "N3.1", "N3.1"}, {6, "N4", "N7.2"},  {7, "N3", "N3"},
             {8, "N3", "N16"},   {9, "N3", "N6.2"},   {10, "N3", "N6.2"}, {11, "N3", "N6.2"},
             {12, "N3", "N6.2"}, {13, "N3", "N16"},   {14, "N3", "N16"},  {15, "N3", "N5.2"},
             {16, "N9", "N5.2"}, {17, "A1", "N6"},    {18, "N3", "N6.2"},
         })
        EXPECT_EQ(SuggestedAggregateFormat(c.statistic, c.format, 2), c.suggested) << c.statistic;
    EXPECT_EQ(SuggestedAggregateFormat(5, "N3", 0), "N4.0");
    EXPECT_EQ(SuggestedAggregateFormat(18, "N3", 3), "N7.3");
}

} // namespace
