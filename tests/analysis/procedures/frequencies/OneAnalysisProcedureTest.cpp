// FREQUENCIES with OA=Y run through its run context on the Sat study: the
// table's rows and heading lines, "---" suppression, hidden columns, Record
// rows, the supplemental heading, panels of a wide table, the t-tests and
// the charts.

#include <gtest/gtest.h>

#include "FrequencyFixture.h"

namespace {

class OneAnalysisProcedure : public FrequencyFixture {
protected:
    // The text between the body tab stops and the end of the table.
    std::string Body() const {
        const std::size_t stops = rtf.rfind("\\tqr\\tx19826 ");
        return stops == std::string::npos ? std::string() : rtf.substr(stops);
    }
};

TEST_F(OneAnalysisProcedure, RowsOfCountsPercentsTotalsAndMeans) {
    // A1: Price 2, Quality 2, Service 2, 4 blank or unlabelled; A2: 2, 2, 1 and 5; of 10 records.
    // R: a1 <- c(1,3,NA,1,2,NA,4,3,2,NA); x <- a1[a1 %in% 1:3]; cat(mean(x), sd(x))  -> 2 0.8944272
    //    a2 <- c(2,NA,NA,1,NA,NA,2,1,3,NA); x <- a2[a2 %in% 1:3]; cat(mean(x), sd(x)) -> 1.8 0.83666
    List({4, 5});
    EXPECT_EQ(Run(" OA=Y PF=NR PT=Y ME=S M1=2 LW=3 CW=.8 CS=.1 SH=\"Base: # cases, # shown\""), "");
    for (const char* line : {
             "Base: 10 cases, # shown\\par ",
             "\\tab Price\\tab Quality\\tab Service\\tab Total\\tab Mean & SD\\tab \\ulnone \\par ",
             "\\tab 2\\tab 2\\tab 2\\tab 6\\tab 2.00\\par Reasons to buy\\tab 20\\tab 20\\tab 20\\tab "
             "60\\tab 0.89\\par ",
             "\\tab 2\\tab 2\\tab 1\\tab 5\\tab 1.80\\par Second reason\\tab 20\\tab 20\\tab 10\\tab 50\\tab "
             "0.84\\par ",
         })
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    // Without codes the last label line carries the underline to the edge.
    EXPECT_TRUE(Has("\\ul \\tab Price\\tab Quality"));
    EXPECT_EQ(procedure->PassCount, 0) << "one pass covers the list";
    EXPECT_EQ(procedure->List2Index, -999);
    EXPECT_EQ(procedure->TOCEntry, "Frequencies\t 1");

    // Percents only: the mean moves to the percents line.
    procedure->ProcedureTitle = "Reasons (#)";
    EXPECT_EQ(Run(" OA=Y PF=R ME=Y MC=F LW=3 CW=.8 CS=.1"), "");
    EXPECT_TRUE(Has("Reasons to buy\\tab 2\\tab 20\\tab 20\\tab 20\\par ")) << rtf;
    EXPECT_EQ(procedure->TOCEntry, "Reasons \t 1");
}

TEST_F(OneAnalysisProcedure, LabelLinesStandBesideTheirNumbers) {
    // A label of three lines at one inch (13 characters): line 1 alone, line 2
    // on the counts line, line 3 on the percents line.
    codebook->VarQuestions[4] = "Reasons for buying this product";
    List({4});
    EXPECT_EQ(Run(" OA=Y PF=NR LW=1 EW=Y CW=.8 CS=.1"), "");
    EXPECT_TRUE(
        Has("Reasons for\\par buying this\\tab 2\\tab 2\\tab 2\\par product\\tab 20\\tab 20\\tab 20\\par "))
        << rtf;
    // Counts only: every label line above the one beside the counts.
    EXPECT_EQ(Run(" OA=Y PF=N LW=1 EW=Y CW=.8 CS=.1 BL=2"), "");
    EXPECT_TRUE(Has("Reasons for\\par buying this\\par product\\tab 2\\tab 2\\tab 2\\par \\par \\par "))
        << rtf;
    EXPECT_FALSE(Has("---"));
}

TEST_F(OneAnalysisProcedure, SmallBasesHiddenColumnsAndRecordRows) {
    // MD=30 over 10 records: every percent of the row reads "---", the
    // Total's included; the deviation under the mean is written as usual.
    List({4});
    EXPECT_EQ(Run(" OA=Y PF=NR PT=Y ME=S MD=30 LW=3 CW=.8 CS=.1"), "");
    EXPECT_TRUE(Has("Reasons to buy\\tab ---\\tab ---\\tab ---\\tab ---\\tab 1\\par ")) << rtf;

    // A column labelled "HiDe" has no heading and no cells; its count stays in
    // the Total.
    codebook->VarResponses[4] = "1=Price^^2=HiDe^^3=Service^^";
    EXPECT_EQ(Run(" OA=Y PF=N PT=Y LW=3 CW=.8 CS=.1"), "");
    EXPECT_TRUE(Has("\\ul \\tab Price\\tab Service\\tab Total\\tab \\ulnone \\par ")) << rtf;
    EXPECT_TRUE(Has("Reasons to buy\\tab 2\\tab 2\\tab 6\\par ")) << rtf;

    // Item 0 is a Record row: an empty label (one blank line) and blank cells
    // (two shown columns: the hidden one stays hidden).
    List({0, 4});
    EXPECT_EQ(Run(" OA=Y PF=NR LW=3 CW=.8 CS=.1"), "");
    EXPECT_TRUE(Has("\\tab  \\tab  \\par  \\tab  \\tab  \\par \\tab 2\\tab 2\\par Reasons")) << rtf;
}

TEST_F(OneAnalysisProcedure, CodesAndJustification) {
    List({4, 5});
    EXPECT_EQ(Run(" OA=Y PF=N PC=Y LJ=C CJ=R LW=3 CW=.8 CS=.1"), "");
    // Label lines centred in their cells, the underlined code line
    // right-aligned 100 twips inside them.
    EXPECT_TRUE(Has("\\tqc\\tx")) << rtf;
    EXPECT_TRUE(Has("\\tab Price\\tab Quality\\tab Service\\par ")) << "the label line is not underlined";
    EXPECT_TRUE(Has("\\ul \\tab 1\\tab 2\\tab 3\\tab \\ulnone \\par "));
    const std::size_t codeStops = rtf.find("\\tqr\\tx", rtf.find("\\tqc\\tx"));
    ASSERT_NE(codeStops, std::string::npos);
}

TEST_F(OneAnalysisProcedure, AWideTableIsSplitIntoPanels) {
    // ID from the data: ten columns, with five unused labels kept by ZV=Y:
    // fifteen columns, thirteen in the first panel.
    codebook->VarResponses[1] = "101=a^^102=b^^103=c^^104=d^^105=e^^";
    codebook->VarQuestions[1] = "ID";
    List({1});
    EXPECT_EQ(Run(" OA=Y PF=N CC=D ZV=Y PC=Y LW=1 CW=.4 CS=.05"), "");
    EXPECT_EQ(Count(rtf, "ID\\tab "), 2) << rtf;
    EXPECT_TRUE(Has(
        "\\tab 101\\tab 102\\tab 103\\tab 104\\tab 105\\tab 1\\tab 2\\tab 3\\tab 4\\tab 5\\tab 6\\tab 7\\tab "
        "8\\tab \\ulnone "))
        << rtf;
    EXPECT_TRUE(Has("\\ul \\tab 9\\tab 10\\tab \\ulnone ")) << rtf;
    EXPECT_TRUE(Has("ID\\tab 0\\tab 0\\tab 0\\tab 0\\tab 0\\tab 1\\tab 1")) << rtf;
    EXPECT_TRUE(Has("ID\\tab 1\\tab 1\\par ")) << rtf;

    // Thirty unused labels and the ten codes of the data: forty columns, more
    // than one table of 25 holds. Every column reaches a panel: thirty empty
    // cells and ten cells of one record each, over the panels' ID rows.
    std::string labels;
    for (int code = 201; code <= 230; ++code)
        labels += std::to_string(code) + "=L" + std::to_string(code) + "^^";
    codebook->VarResponses[1] = labels;
    EXPECT_EQ(Run(" OA=Y PF=N CC=D ZV=Y PC=Y LW=1 CW=.4 CS=.05"), "");
    for (int code = 201; code <= 230; ++code)
        EXPECT_TRUE(Has("\\tab " + std::to_string(code) + "\\tab ")) << code;
    EXPECT_TRUE(Has("\\tab 10\\tab \\ulnone ")) << "the last code column closes the last panel";
    int zeros = 0;
    int ones = 0;
    int panels = 0;
    for (std::size_t at = rtf.find("ID\\tab "); at != std::string::npos; at = rtf.find("ID\\tab ", at + 1)) {
        ++panels;
        const std::string row = rtf.substr(at, rtf.find("\\par ", at) - at);
        zeros += Count(row, "\\tab 0");
        ones += Count(row, "\\tab 1");
    }
    EXPECT_GE(panels, 4) << rtf;
    EXPECT_EQ(zeros, 30) << rtf;
    EXPECT_EQ(ones, 10) << rtf;
}

TEST_F(OneAnalysisProcedure, TTestsOfEachRow) {
    // 40 % against 20 % of 100: t = 2.6726 with 98 degrees of freedom
    // (R: tt(40,20,100,98) -> 2.672612 0.008816).
    std::vector<std::string> records;
    for (int i = 0; i < 100; ++i)
        records.push_back("  1" + std::string(i < 40 ? "1" : i < 60 ? "2" : "3") + "1.0  NNOslo    ");
    Data(records);
    List({2});
    EXPECT_EQ(Run(" OA=Y PF=NR CT=.05 LW=3 CW=.8 CS=.1"), "");
    EXPECT_TRUE(Has("\\par \\ul Is the service good?\\ulnone \\par ")) << rtf;
    EXPECT_TRUE(Has("\\ul t\\ulnone (98)=2.673, \\ul p\\ulnone =.009\\tab 1 = Yes\\par \\tab 2 = No\\par "))
        << rtf;
    EXPECT_TRUE(Has("\\ul Note: Statistics are printed only if p is less than or equal to.05"));
    EXPECT_FALSE(Has("1 = Yes\\par \\tab 3 = Maybe")) << "40 % against 40 % is no difference";
}

TEST_F(OneAnalysisProcedure, ChartsOfMeansPercentsAndCounts) {
    settings.GraphVerHorBoth = 2;
    settings.GraphPctCntBoth = 2;
    List({0, 4, 5});
    EXPECT_EQ(Run(" OA=Y PF=R ME=Y MD=5 LW=3 CW=.8 CS=.1"), "");
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 10u);
    EXPECT_EQ(blocks[0][10], "\tReasons to buy\tSecond reason")
        << "a Record row is a point without a question";
    EXPECT_EQ(blocks[0][12], "0\t2\t2") << "means (1.8 shows as 2)";
    // Value Labels, percents: a set per row.
    EXPECT_EQ(blocks[2][12], "\t0\t0\t0");
    EXPECT_EQ(blocks[2][13], "Reasons to buy\t20\t20\t20");
    EXPECT_EQ(blocks[2][14], "Second reason\t20\t20\t10");
    // Variables, counts: a set per category.
    EXPECT_EQ(blocks[7][0], "Vertical Bar - Legend: Variables - (Counts)");
    EXPECT_EQ(blocks[7][12], "Price\t0\t2\t2");
}

} // namespace
