// FREQUENCIES run through its run context on the Sat study: the tables of
// one variable against R and PSPP, t-tests, multiple-response groups, the
// passes of a command sharing one scan, the graph file, and the ways a pass
// ends early.

#include <gtest/gtest.h>

#include "FrequencyFixture.h"
#include "analysis/procedures/frequencies/Frequencies.h"
#include "analysis/procedures/frequencies/FrequencyScan.h"
#include "base/SafeFile.h"

namespace {

using FrequenciesProcedure = FrequencyFixture;

TEST_F(FrequenciesProcedure, UnweightedTableAgreesWithR) {
    // Rscript -e 'q <- c(1,2,1,3,NA,2,1,4,2,1); print(table(q)); print(round(100*prop.table(table(q)),4))
    //   print(round(cumsum(100*prop.table(table(q))),4)); cat(mean(q, na.rm=TRUE), sd(q, na.rm=TRUE))'
    //   4 3 1 1;  44.4444 33.3333 11.1111 11.1111;  44.4444 77.7778 88.8889 100;  1.888889 1.054093
    List({2});
    EXPECT_EQ(Run(" TF=E PN=Y CP=Y DP=1 ME=S M1=2 PB=R CC=D"), "");
    for (const char* line : {
             "\\pard \\tql\\tx720 \\tqr\\tx5710 \\tqr\\tx7150 \\tqr\\tx8590 ",
             "\\tab \\ul Is the service good?\\tab Number\\tab Percent\\tab Cumulative\\ulnone \\par ",
             "\\tab Yes\\tab 4\\tab 44.4\\tab 44.4\\par ",
             "\\tab No\\tab 3\\tab 33.3\\tab 77.8\\par ",
             "\\tab Maybe\\tab 1\\tab 11.1\\tab 88.9\\par ",
             "\\tab \\ul 4\\tab 1\\tab 11.1\\tab 100.0\\ulnone \\par ", // the last row carries the underline
             "\\tab Total\\tab 9\\tab 100.0\\tab 100.0\\par ",
             "\\par \\tab Mean = 1.89\\par \\tab SD = 1.05\\par ",
             "\\par \\tab Missing Cases = 1\\par \\tab Response Percent = 90.0\\par ",
             "Satisfaction survey",
         })
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    EXPECT_EQ(procedure->TOCEntry, "Frequencies: Is the service good?\t 1");
    // The only variable: the list is used up.
    EXPECT_EQ(procedure->List2Count, 0);
    EXPECT_EQ(procedure->List2Index, 999);
}

TEST_F(FrequenciesProcedure, WeightedTableAgreesWithPspp) {
    // pspp a.sps: DATA LIST LIST /q (F1) w (F8.2). (q and w of the Sat study) WEIGHT BY w.
    //   FREQUENCIES /VARIABLES=q /STATISTICS=MEAN STDDEV.
    //   N Valid 11.00 Missing 1.00 Mean 2.00 Std Dev 1.26
    //   Valid,1,5.50,45.8%,50.0%,50.0%   ,2,2.50,20.8%,22.7%,72.7%   ,3,.50,4.2%,4.5%,77.3%
    //   ,4,2.50,20.8%,22.7%,100.0%   Missing,.,1.00,8.3%   Total,,12.00,100.0%
    List({2});
    procedure->WeightVariable = "3";
    settings.WeightOption = "(V3)";
    settings.FractionalCounts = -1;
    EXPECT_EQ(Run(" TF=E PN=Y CP=Y DP=1 ME=S M1=2 PB=R CC=D"), "");
    for (const char* line : {
             "\\tab Yes\\tab 5.5\\tab 50.0\\tab 50.0\\par ",
             "\\tab No\\tab 2.5\\tab 22.7\\tab 72.7\\par ",
             "\\tab Maybe\\tab 0.5\\tab 4.5\\tab 77.3\\par ",
             "\\tab \\ul 4\\tab 2.5\\tab 22.7\\tab 100.0\\ulnone \\par ",
             "\\tab Total\\tab 11.0\\tab 100.0\\tab 100.0\\par ",
             "\\tab Mean = 2.00\\par \\tab SD = 1.26\\par ",
             "\\tab Missing Cases = 1\\par \\tab Response Percent = 91.7\\par ",
         })
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;

    // Percents of all records (PSPP's Percent column): 45.8 20.8 4.2 20.8,
    // the Total's percent 91.7 (one record of weight 1 is missing).
    EXPECT_EQ(Run(" TF=E PN=Y DP=1 CC=D"), "");
    for (const char* line : {"\\tab Yes\\tab 5.5\\tab 45.8\\par ", "\\tab No\\tab 2.5\\tab 20.8\\par ",
                             "\\tab Maybe\\tab 0.5\\tab 4.2\\par ", "\\tab Total\\tab 11.0\\tab 91.7\\par "})
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    EXPECT_FALSE(Has("Response Percent"));
}

TEST_F(FrequenciesProcedure, ConfidenceIntervalsOfThePercentShown) {
    // hw <- function(cnt, n, lvl) { p <- cnt/n; qt(1-(1-lvl)/2, n-1)*100*sqrt(p*(1-p)/(n-1)) + 100/(2*n) }
    // Rscript: cat(sprintf("%.4f", c(hw(5.5,11,.95), hw(2.5,11,.95),
    // hw(.5,11,.95))))  39.7754 34.0731 19.2222
    //          cat(sprintf("%.4f", c(hw(4,10,.95), hw(3,10,.95), hw(1,10,.95))))      41.9409 39.5550 27.6216
    // Weighted, percents of the 11 valid cases: n = 11, df = 10.
    List({2});
    procedure->WeightVariable = "3";
    EXPECT_EQ(Run(" TF=E PN=N DP=1 CI=95 PB=R CC=D"), "");
    for (const char* line :
         {"\\tab \\ul Is the service good?\\tab Percent\\tab 95% CI\\ulnone \\par ",
          "\\tab Yes\\tab 50.0\\tab +/- 39.8\\par ", "\\tab No\\tab 22.7\\tab +/- 34.1\\par ",
          "\\tab Maybe\\tab 4.5\\tab +/- 19.2\\par "})
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    // Unweighted, percents of all 10 records: n = 10, df = 9.
    procedure->WeightVariable.clear();
    EXPECT_EQ(Run(" TF=E PN=N DP=1 CI=95 CC=D"), "");
    for (const char* line :
         {"\\tab Yes\\tab 40.0\\tab +/- 41.9\\par ", "\\tab No\\tab 30.0\\tab +/- 39.6\\par ",
          "\\tab Maybe\\tab 10.0\\tab +/- 27.6\\par "})
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    // Cumulative percents leave no room for intervals.
    EXPECT_EQ(Run(" TF=E DP=1 CI=95 CP=Y"), "");
    EXPECT_FALSE(Has("% CI"));
}

TEST_F(FrequenciesProcedure, TTestsBetweenGroupPercents) {
    // 50, 30 and 20 records of 100, CT=.05, df 99 (R: tt(50,30,100,99) 2.294157 0.023894;
    // tt(50,20,100,99) 3.841106 0.000216; tt(30,20,100,99) 1.428571 0.156275).
    std::vector<std::string> records;
    for (int i = 0; i < 100; ++i)
        records.push_back("  1" + std::string(i < 50 ? "1" : i < 80 ? "2" : "3") + "1.0  NNOslo    ");
    Data(records);
    List({2});
    EXPECT_EQ(Run(" TF=E CT=.05"), "");
    EXPECT_TRUE(Has("T-tests between group percents - (Values of p are for a two-tailed test.)\\par "));
    EXPECT_TRUE(
        Has("\\ul Note: Statistics are printed only if p is less than or equal to.05\\tab \\ulnone \\par "));
    EXPECT_TRUE(Has("\\ul t\\ulnone (99)=2.294, \\ul p\\ulnone =.024\\tab 1 = Yes\\par \\tab 2 = No\\par "));
    EXPECT_TRUE(
        Has("\\ul t\\ulnone (99)=3.841, \\ul p\\ulnone =.000\\tab 1 = Yes\\par \\tab 3 = Maybe\\par "));
    EXPECT_FALSE(Has("2 = No\\par \\tab 3 = Maybe")) << "t 1.429 is not significant at .05";
    EXPECT_FALSE(Has("No Significant Differences"));

    // All counts equal: nothing to list.
    records.clear();
    for (int i = 0; i < 30; ++i)
        records.push_back("  1" + std::to_string(1 + i % 3) + "1.0  NNOslo    ");
    Data(records);
    EXPECT_EQ(Run(" TF=N CT=1"), "");
    EXPECT_TRUE(Has("\\par --- No Significant Differences ---\\par "));
}

TEST_F(FrequenciesProcedure, MultipleResponseGroupInCodeMode) {
    // a1 <- c(1,3,NA,1,2,NA,4,3,2,NA); a2 <- c(2,NA,NA,1,NA,NA,2,1,3,NA); lab <- c(a1,a2)
    // lab <- lab[lab %in% 1:3]; table(lab) -> 4 4 3; answered <- sum((a1 %in% 1:3) | (a2 %in% 1:3)) -> 7
    // round(100*table(lab)/10,1) -> 40 40 30; weighted.mean(c(1,2,3), c(4,4,3)) -> 1.909091
    settings.GraphWordPercent = "Share";
    List({4, 5, 2});
    EXPECT_EQ(Run(" MR=(V4-V5) TF=E PN=Y DP=1 ME=Y M1=2"), "");
    for (const char* line : {
             "\\tab Price\\tab 4\\tab 40.0\\par ",
             "\\tab Quality\\tab 4\\tab 40.0\\par ",
             "\\tab \\ul Service\\tab 3\\tab 30.0\\ulnone \\par ",
             "\\tab Total\\tab 11\\par ", // a base of cases: no percent in the Total row
             "\\tab Mean = 1.91\\par ",
             "\\tab Number of Cases =10\\par ",
             "\\tab Number of Responses =11\\par ",
             "\\tab Average Number Of Responses Per Case = 1.1\\par ",
             "\\tab Number Of Cases With At Least One Response =7\\par ",
             "\\tab Response Percent = 70.0\\par ",
         })
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    EXPECT_FALSE(Has("Missing Cases"));
    // The group took two items of the list; Q is next.
    EXPECT_EQ(procedure->List2Count, 1);
    EXPECT_EQ(procedure->List2Index, -999);
    EXPECT_EQ(procedure->VariableList2, "2");
    EXPECT_EQ(procedure->ProcedureVarList, "2");
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0][0], "Pie Chart of A1+");
    EXPECT_EQ(blocks[1][6], "Percent") << "group percent bars are titled Percent";
    EXPECT_EQ(blocks[0][12], "36.4\t36.4\t27.3") << "the pie divides by the responses";

    EXPECT_EQ(NextPass(), "");
    EXPECT_TRUE(Has("\\tab \\ul Is the service good?")) << "Q gets a table of its own";
    EXPECT_EQ(procedure->List2Index, 999);

    // Over responses the percents add up to 100.
    List({4, 5});
    EXPECT_EQ(Run(" MR=(V4,V5) TF=E PN=Y DP=1 PB=R"), "");
    EXPECT_TRUE(Has("\\tab Price\\tab 4\\tab 36.4\\par "));
    EXPECT_TRUE(Has("\\tab Total\\tab 11\\tab 100.0\\par "));
}

TEST_F(FrequenciesProcedure, MultipleResponseSummaryOfThreeRecords) {
    // Codes {1,2}, {3} and none: Cases 3, Responses 3, ValidCases 2, NoResponse 1, rp 66.7.
    Data({"  1 1.012NNOslo    ", "  2 1.03 NNOslo    ", "  3 1.0  NNOslo    "});
    List({4, 5});
    EXPECT_EQ(Run(" MR=Y TF=E PN=Y DP=1"), "");
    for (const char* line :
         {"\\tab Number of Cases =3\\par ", "\\tab Number of Responses =3\\par ",
          "\\tab Average Number Of Responses Per Case = 1.0\\par ",
          "\\tab Number Of Cases With At Least One Response =2\\par ", "\\tab Response Percent = 66.7\\par "})
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    // MR=Y became the group of the remaining variables (the silent Options
    // check then put the items in the order of its rows).
    EXPECT_NE(procedure->ProcedureOptions.find("MR=(4,5)"), std::string::npos) << procedure->ProcedureOptions;
    EXPECT_EQ(procedure->List2Index, 999);
}

TEST_F(FrequenciesProcedure, DichotomyGroupsAndTheirMarkAcrossPasses) {
    // D1 is Y in 5 records, D2 in 3; 6 records use either: R sum(d1=="Y"), sum(d2=="Y"),
    // sum(d1=="Y"|d2=="Y") -> 5 3 6.
    List({6, 7, 4, 5});
    EXPECT_EQ(Run(" MR=(V6-V7)(V4-V5) MX=Y TF=E PN=Y DP=1 ME=Y"), "");
    for (const char* line :
         {"\\tab Uses e-mail\\tab 5\\tab 50.0\\par ", "\\tab \\ul D2\\tab 3\\tab 30.0\\ulnone \\par ",
          "\\tab Number Of Cases With At Least One Response =6\\par "})
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    EXPECT_FALSE(Has("Mean =")) << "codes of a dichotomy group are variables, not numbers";
    EXPECT_EQ(procedure->TOCEntry, "Multiple Response: V6 - V7\t 1");
    EXPECT_EQ(procedure->ProcedureTitle, "Multiple Response: (#)");

    // The second group of the command is read with the same MX: no field of
    // A1 or A2 is "Y".
    procedure->ProcedureTitle.clear();
    EXPECT_EQ(NextPass(), "");
    EXPECT_TRUE(Has("\\tab Number of Responses =0\\par ")) << rtf;
    EXPECT_EQ(procedure->List2Index, 999);
}

TEST_F(FrequenciesProcedure, PassesOfACommandShareOneScan) {
    List({2, 8, 1});
    EXPECT_EQ(Run(" TF=E PN=Y CC=D"), "");
    EXPECT_EQ(FrequencyScans().ScansMade(), 1);
    EXPECT_FALSE(FrequencyScans().Empty());
    EXPECT_EQ(NextPass(), "");
    // Codes from the data reach the document escaped.
    EXPECT_TRUE(Has("\\tab Oslo\\tab 5\\tab 50\\par ")) << rtf;
    EXPECT_TRUE(Has("\\tab \\{Ann\\}\\tab 1\\tab 10\\par "));
    EXPECT_TRUE(Has("\\tab \\ul Troms\\'f8\\tab 1\\tab 10\\ulnone \\par "));
    EXPECT_TRUE(Has("\\tab \\ul City \\{of\\} residence"));
    EXPECT_EQ(FrequencyScans().ScansMade(), 1) << "the second pass reads no data";

    // A data file changed between passes is read again.
    Data({"  1 1.0  NNOslo    ", "  2 1.0  NNOslo    "});
    EXPECT_EQ(NextPass(), "");
    EXPECT_EQ(FrequencyScans().ScansMade(), 2);
    EXPECT_TRUE(Has("\\tab \\ul 2\\tab 1\\tab 50\\ulnone \\par ")) << rtf;
    // The last pass lets the scan go.
    EXPECT_TRUE(FrequencyScans().Empty());
    EXPECT_EQ(NextPass(), "done");
}

TEST_F(FrequenciesProcedure, ChartsFollowTheSettingsBlockByBlock) {
    settings.GraphVerHorBoth = 2;
    settings.GraphPctCntBoth = 2;
    settings.GraphUse3D = -1;
    settings.GraphVBarChartLabeling = 1;
    settings.GraphHBarChartLabeling = 5;
    settings.GraphPieChartLabeling = 3;
    List({2});
    EXPECT_EQ(Run(" TF=N DP=1 CC=D"), "");
    EXPECT_EQ(rtf.find("\\tab"), std::string::npos) << "TF=N writes no table";
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    const std::vector<std::vector<std::string>> expected = {
        {"Pie Chart of Q", " 2 ", " 0 ", " 0 ", "Is the service good?", "", "", " 0 ", " 1 ", " 4 ",
         "Yes\tNo\tMaybe\t4", "44.4%\t33.3%\t11.1%\t11.1%", "44.4\t33.3\t11.1\t11.1", ".."},
        {"Vertical Bar Chart of Q (Percents)", " 4 ", " 0 ", " 1 ", "", "Is the service good?", "Percent",
         " 1 ", " 1 ", " 4 ", "\t\t\t", "Yes (40.0%)\tNo (30.0%)\tMaybe (10.0%)\t4 (10.0%)",
         "40.0\t30.0\t10.0\t10.0", ".."},
        {"Horizontal Bar Chart of Q (Percents)", " 4 ", " 1 ", " 1 ", "", "Percent", "Is the service good?",
         " 2 ", " 1 ", " 4 ", "\t\t\t", "(n=4) Yes\t(n=3) No\t(n=1) Maybe\t(n=1) 4", "40.0\t30.0\t10.0\t10.0",
         ".."},
        {"Vertical Bar Chart of Q (Counts)", " 4 ", " 0 ", " 0 ", "", "Is the service good?", "Count", " 1 ",
         " 1 ", " 4 ", "\t\t\t", "Yes (40%)\tNo (30%)\tMaybe (10%)\t4 (10%)", "4\t3\t1\t1", ".."},
        {"Horizontal Bar Chart of Q (Counts)", " 4 ", " 1 ", " 0 ", "", "Count", "Is the service good?",
         " 2 ", " 1 ", " 4 ", "\t\t\t", "(n=4) Yes\t(n=3) No\t(n=1) Maybe\t(n=1) 4", "4\t3\t1\t1", ".."},
    };
    for (std::size_t b = 0; b < expected.size(); ++b)
        EXPECT_EQ(blocks[b], expected[b]) << "block " << b;

    // Weighted, valid count 11: the pie's percents use the unrounded base.
    procedure->WeightVariable = "3";
    settings.GraphVerHorBoth = 0;
    settings.GraphPctCntBoth = 0;
    settings.GraphFavorTitle = -1;
    procedure->ProcedureTitle = "Service: (#)";
    EXPECT_EQ(Run(" TF=N DP=1"), "");
    const auto weighted = Blocks();
    ASSERT_EQ(weighted.size(), 2u);
    EXPECT_EQ(weighted[0][12], "64.7\t29.4\t5.9") << "5.5, 2.5 and .5 of 8.5 labelled";
    EXPECT_EQ(weighted[1][4], "Service: Is the service good?");
    EXPECT_EQ(weighted[1][5], "") << "a favoured title leaves the axis without the label";
}

TEST_F(FrequenciesProcedure, GraphFieldsCannotBreakTheBlocks) {
    Data({"  1 1.0  NNa\tb     ", "  2 1.0  NNa\tb     ", "  3 1.0  NNc       "});
    List({8});
    EXPECT_EQ(Run(" TF=E CC=D"), "");
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size(), 14u);
    EXPECT_EQ(blocks[0][11], "a b\tc");
    EXPECT_TRUE(Has("\\tab a b\\tab 2\\tab 67\\par ")) << "a tab of the data does not move the cells";
}

TEST_F(FrequenciesProcedure, AZoomStaysInItsPass) {
    settings.LocalZoom = 1;
    List({2, 4});
    EXPECT_EQ(Run(" TF=E ZF=50"), "");
    EXPECT_TRUE(Has("\\plain \\f0\\fs10 \\pard")) << rtf;
    EXPECT_EQ(run->Settings.ResultsFontSize, 10.0f);
    EXPECT_EQ(NextPass(), "");
    EXPECT_TRUE(Has("\\plain \\f0\\fs10 \\pard")) << "the second pass zooms from 10 points again";
    EXPECT_EQ(run->Settings.ResultsFontSize, 10.0f);
}

TEST_F(FrequenciesProcedure, StopAndFailuresLeaveNoPartialTable) {
    const std::string results = project.Write("analyst.rtf", "old results");
    const std::string charts = project.Write("analyst.gph", "old charts");
    List({2});
    stopBefore = true;
    EXPECT_EQ(Run(" TF=E"), "");
    EXPECT_EQ(rtf, "old results");
    EXPECT_EQ(graph, "old charts");
    stopBefore = false;

    procedure->DataPath = project.File("Missing.dat");
    EXPECT_NE(Run(" TF=E"), "");
    EXPECT_EQ(rtf, "old results");
    EXPECT_EQ(graph, "old charts");
}

TEST_F(FrequenciesProcedure, TooManyCategoriesEndThePassWithItsMessage) {
    std::string labels;
    for (int i = 1; i <= 2999; ++i)
        labels += std::to_string(i) + "=L" + std::to_string(i) + "^^";
    Data({"  1 1.0  NNx       ", "  2 1.0  NNy       "});
    codebook->VarFormats[8] = "A8";
    codebook->VarResponses[8] = labels;
    List({8});
    project.Write("analyst.gph", "old charts");
    EXPECT_EQ(Run(" TF=E CC=D"), "");
    EXPECT_TRUE(Has(kTooManyValues));
    EXPECT_EQ(graph, "old charts");
    // 3000 labels are too many whatever the data.
    codebook->VarResponses[8] = labels + "3000=L^^";
    EXPECT_EQ(Run(" TF=E"), "");
    EXPECT_TRUE(Has(kTooManyValues));
}

TEST_F(FrequenciesProcedure, OpenEndedCodingIsNotAvailable) {
    List({8, 2});
    EXPECT_EQ(Run(" OE=Y"), "");
    EXPECT_TRUE(Has(kOpenEndedNotAvailable));
    EXPECT_EQ(procedure->PassCount, 0);
}

} // namespace

namespace {

TEST_F(FrequencyFixture, WithoutOptionsATableOfCountsAndPercents) {
    List({2});
    EXPECT_EQ(Run(""), "");
    EXPECT_TRUE(Has("\\tab \\ul Is the service good?\\tab Number\\tab Percent\\ulnone \\par ")) << rtf;
    EXPECT_TRUE(Has("\\tab Yes\\tab 4\\tab 40\\par "));
    EXPECT_TRUE(Has("\\tab Missing Cases = 2\\par ")) << "the unlabelled 4 and the blank";

    // A setting marked "!" becomes a stored default of FREQUENCIES.
    EXPECT_EQ(Run(" CP=Y!"), "");
    EXPECT_NE(run->Settings.DefaultOptions[2].find("CP=Y"), std::string::npos)
        << run->Settings.DefaultOptions[2];
    EXPECT_TRUE(Has("\\tab Number\\tab Percent\\tab Cumulative\\ulnone "));
}

} // namespace
