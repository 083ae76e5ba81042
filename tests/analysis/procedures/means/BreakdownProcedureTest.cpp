// The BREAKDOWN procedure run on a small study through its run context: the
// table against R and PSPP (weights, blanks, a one-case subgroup, an empty
// subgroup), subgroups made from the data and sorted, the fatal message, the
// graph file through the chart window's reader, a stop and an empty file.

#include "analysis/procedures/means/Breakdown.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "analysis/procedures/SplitDataPass.h"
#include "base/NumberText.h"
#include "results/GraphFile.h"
#include "startup/Settings.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// 1 ID N3, 2 SCORE N4 (the criterion), 3 REGION N1 (1 North, 2 South,
// 3 East: no case), 4 GROUP A1 (a Alpha, b Beta), 5 WT N3.
constexpr const char* kRecords[] = {
    "  1  121a  1", "  2  151b  2", "  3   92a  1", "  4  202b1.5", "  5  111a  1", "  6    2b  1",
    "  7 abc1a  1", "  8   7 b  1", "  9  142   2", " 10  184a  1", " 11   52c  1", " 12  131a   ",
};

class BreakdownProcedureTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        DefineVariables({
            {"ID", "N3", 1, "Respondent", ""},
            {"SCORE", "N4", 4, "Satisfaction score", ""},
            {"REGION", "N1", 8, "Region", "1=North^^2=South^^3=East^^"},
            {"GROUP", "A1", 9, "Group", "a=Alpha^^b=Beta^^"},
            {"WT", "N3", 10, "Weight", ""},
        });
        std::string data;
        for (const char* r : kRecords)
            data += std::string(r) + "\r\n";
        procedure->DataPath = project.Write("Sat.dat", data);
        procedure->HeadingText = "Satisfaction survey";
        procedure->ProcedureType = 8;
        procedure->CurrentVariable1 = "2";
        procedure->VariableList2 = "3,4";
        settings.NoValueLabel = "No label";
        settings.GraphWordMean = "Mean";
        settings.GraphBoxWhisker = "L,4:1,2:1,4:3,H,M,U2.5";
    }

    std::string Run(const std::string& options, bool stop = false) {
        procedure->ProcedureOptions = options;
        NewRun();
        if (stop) run->Control.RequestStop();
        RunBreakdown(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    // The document without its page numbers, which run on through a run.
    static std::string Pageless(const std::string& text) {
        static const std::regex number(R"(Page \{\\\*\\bkmkstart p\d+\}\{\\\*\\bkmkend p\d+\}\d+)");
        return std::regex_replace(text, number, "Page #");
    }

    // The fields of the table line that holds `label` ("\tab " between them),
    // or nothing when no line holds it.
    std::string Row(const std::string& label) const {
        const auto at = rtf.find(label);
        if (at == std::string::npos) return "(none)";
        const auto start = rtf.rfind("\\par ", at);
        const auto end = rtf.find("\\par ", at);
        std::string line = rtf.substr(start + 5, end - start - 5);
        // Tab stops set before the line are no part of it.
        if (line.rfind("\\pard ", 0) == 0) line.erase(0, line.find(' ', line.rfind("\\tx")) + 1);
        std::string out;
        for (std::size_t i = 0; i < line.size();) {
            if (line.compare(i, 5, "\\tab ") == 0) {
                out += '|';
                i += 5;
            } else {
                out += line[i++];
            }
        }
        return out;
    }
};

TEST_F(BreakdownProcedureTest, WeightedTableAgreesWithRAndPspp) {
    // R (weights w, rows 6 and 7 missing):
    //   score <- c(12,15,9,20,11,NA,NA,7,14,18,5,13); region <- c(1,1,2,2,1,2,1,NA,2,4,2,1)
    //   group <- c("a","b","a","b","a","b","a","b","","a","c","a"); w <- c(1,2,1,1.5,1,1,1,1,2,1,1,1)
    //   wm <- function(x,w) sum(w*x)/sum(w); wsd <- function(x,w) sqrt(sum(w*(x-wm(x,w))^2)/(sum(w)-1))
    //   entire: N 12.5, mean 13.04, sd 4.467078, missing 2
    //   region 1: N 5 mean 13.2 sd 1.788854; region 2: N 5.5 mean 13.09091 sd 5.877538;
    //   blank region: N 1 mean 7; group a: N 5 mean 12.6 sd 3.361547;
    //   group b: N 4.5 mean 14.88889 sd 5.383691; blank group: N 2 mean 14 sd 0
    // pspp: DATA LIST LIST /id score region w. (the valid rows) WEIGHT BY w.
    //   MEANS TABLES=score BY region /CELLS=COUNT MEAN STDDEV SEMEAN MIN MAX.
    //   1.00 | 5 | 13.20 | 1.79 ; 2.00 | 6 | 13.09 | 5.88 ; Total | 13 | 13.04 | 4.47
    procedure->WeightVariable = "5";
    EXPECT_EQ(Run("WT=(V5) FC=Y DP=2 PM=Y CC=L L1=100 LW=2 CS=.1 LJ=R"), "");
    // Percentages of the entire sample's N (PB=N); the entire sample's of N + missing.
    EXPECT_EQ(Row("For Entire Sample"), "For Entire Sample (Missing = 2)|13.04|4.47|12.5|86.2");
    EXPECT_EQ(Row("North"), "|North|13.20|1.79|5.0|40.0");
    EXPECT_EQ(Row("South"), "|South|13.09|5.88|5.5|44.0");
    // A subgroup without cases has no mean.
    EXPECT_EQ(Row("East"), "|East|||0.0|0.0");
    EXPECT_EQ(Row("Alpha"), "|Alpha|12.60|3.36|5.0|40.0");
    EXPECT_EQ(Row("Beta"), "|Beta|14.89|5.38|4.5|36.0");
    // The blank subgroups: one case (weight 1) in REGION, one of weight 2 in GROUP.
    EXPECT_EQ(Count(rtf, "\\tab Missing\\tab "), 2);
    EXPECT_NE(rtf.find("\\tab Missing\\tab 7.00\\tab 0.00\\tab 1.0\\tab 8.0"), std::string::npos);
    EXPECT_NE(rtf.find("\\tab Missing\\tab 14.00\\tab 0.00\\tab 2.0\\tab 16.0"), std::string::npos);
    EXPECT_TRUE(Has("\\ul Satisfaction score\\tab Mean\\tab SD\\tab N\\tab Pct.\r\n\\tab \\ulnone \\par "));
    EXPECT_TRUE(Has("\\ul Region\\ulnone \\par ") && Has("\\ul Group\\ulnone \\par "));
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    EXPECT_EQ(run->Procedure.TOCEntry, "Breakdown: Satisfaction score\t 1");
}

TEST_F(BreakdownProcedureTest, SubgroupsFromDataSortedWithResponseBase) {
    // Unweighted. R: tapply(score, region, mean); tapply(score, region, sd); table(region)
    //   1: 12.75 1.707825 (4)   2: 12.00 6.480741 (4)   4: 18 (1);  entire 12.4 4.671426 (10)
    // PB=R: percentages of the 9 cases with a region (the blank one is hidden, PM=N).
    procedure->VariableList2 = "3";
    EXPECT_EQ(Run("DP=2 CC=D PC=Y ST=C SO=D PB=R L1=100 LW=1 CS=.1 LJ=L"), "");
    EXPECT_EQ(Row("For Entire Sample"), "For Entire Sample|12.40|4.67|10|100.0");
    EXPECT_EQ(Row("1=North"), "|1=North|12.75|1.71|4|44.4");
    EXPECT_EQ(Row("2=South"), "|2=South|12.00|6.48|4|44.4");
    EXPECT_EQ(Row("4=No label"), "|4=No label|18.00|0.00|1|11.1");
    EXPECT_EQ(Row("East"), "(none)") << "CC=D shows no empty subgroup";
    EXPECT_EQ(Row("Missing"), "(none)") << "PM=N hides the blank subgroup";
    // Descending codes: 4 before 2 before 1.
    EXPECT_LT(rtf.find("4=No label"), rtf.find("2=South"));
    EXPECT_LT(rtf.find("2=South"), rtf.find("1=North"));
}

TEST_F(BreakdownProcedureTest, LabelsAreEscapedAndTooManySubgroupsStop) {
    codebook->VarResponses[3] = "1=North {x}\\^^2=South^^";
    EXPECT_EQ(Run("DP=1 L1=100"), "");
    // R: mean(c(12,15,11,13)) -> 12.75
    EXPECT_TRUE(Has("\\tab North \\{x\\}\\\\\\tab 12.8"));

    std::string many;
    for (int i = 1; i <= 101; ++i)
        many += std::to_string(i) + "=L" + std::to_string(i) + "^^";
    codebook->VarResponses[4] = many;
    const std::string message = "Error - Too Many Value Labels In Subgroup 2Can't Perform Breakdown";
    EXPECT_EQ(Run("DP=1 L1=100"), message);
    EXPECT_TRUE(Has(message));
    EXPECT_FALSE(Has("For Entire Sample"));
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
}

TEST_F(BreakdownProcedureTest, ChartsReadBackThroughTheChartReader) {
    settings.GraphVerHorBoth = 2;
    settings.GraphDoBoxWhisker = 1;
    settings.GraphOverall = 1;
    settings.GraphFavorTitle = 0;
    settings.GraphMaxCells = 10000;
    EXPECT_EQ(Run("DP=2 L1=100 LB=N"), "");
    const GraphList list = ScanPredefinedGraphText(graph);
    ASSERT_TRUE(list.Valid) << graph;
    EXPECT_EQ(list.Names,
              (std::vector<std::string>{
                  "Horizontal Bar - SCORE -BY- All Variables (Means)",
                  "Vertical Bar - SCORE -BY- REGION (Means)", "Vertical Bar - SCORE -BY- GROUP (Means)",
                  "Horizontal Bar - SCORE -BY- REGION (Means)", "Horizontal Bar - SCORE -BY- GROUP (Means)",
                  "Box & Whisker - SCORE -BY- REGION", "Box & Whisker - SCORE -BY- GROUP"}));

    // All variables: North South East Missing, a gap, Alpha Beta Missing.
    GraphRead all = ReadPlotText(graph, 0, false);
    ASSERT_TRUE(all.Valid) << all.Error;
    EXPECT_EQ(all.Chart.Points, 8);
    EXPECT_EQ(all.Chart.BottomTitle, "SCORE") << "without GraphFavorTitle the title goes to the bottom";
    EXPECT_EQ(all.Chart.Title, "");
    EXPECT_NEAR(all.Chart.Value(0, 0), 12.8, 1e-9); // North, unweighted: 12.75 in "#######0.0"
    EXPECT_NEAR(all.Chart.Value(5, 0), 12.6, 1e-9); // Alpha: R mean(c(12,9,11,18,13)) = 12.6
    // The "Overall" point leads each per-variable chart.
    GraphRead bars = ReadPlotText(graph, 1, false);
    ASSERT_TRUE(bars.Valid) << bars.Error;
    EXPECT_EQ(bars.Chart.Points, 5);
    EXPECT_NEAR(bars.Chart.Value(0, 0), 12.4, 1e-9);

    // Boxes of unweighted values. R: x <- c(12,15,9,20,11,7,14,18,5,13)
    //   min 5; quantile(x, c(.25,.75), type = 4): 8 14.5; median(x): 12.5; max 20;
    //   mean 12.4; mean(x) + qt(.975, 9) * sd(x) = 22.9675
    GraphRead box = ReadPlotText(graph, 5, false);
    ASSERT_TRUE(box.Valid) << box.Error;
    EXPECT_EQ(box.Chart.Points, 5) << box.Chart.Series;
    const std::string overall =
        graph.substr(graph.find("Overall\t", graph.find("Box & Whisker - SCORE -BY- REGION")));
    EXPECT_EQ(overall.substr(0, overall.find("\r\n")).substr(0, 48),
              "Overall\t 5 \t 8 \t 12.5 \t 14.5 \t 20 \t 12.4 \t 22.96");
}

TEST_F(BreakdownProcedureTest, ChartTitlesAndTheValuesLimit) {
    settings.GraphDoBoxWhisker = 1;
    settings.GraphFavorTitle = -1;
    settings.GraphUse3D = 1;
    // 10 valid cases by 7 subgroups: 70 cells, above the limit.
    settings.GraphMaxCells = 69;
    procedure->ProcedureTitle = "Scores";
    EXPECT_EQ(Run("DP=2 L1=100"), "");
    const GraphRead all = ReadPlotText(graph, 0, false);
    ASSERT_TRUE(all.Valid) << all.Error;
    EXPECT_EQ(all.Chart.Title, "Scores");
    EXPECT_EQ(all.Chart.BottomTitle, "Mean");
    EXPECT_EQ(all.Chart.GraphType, 4);
    // Without the values the division points are empty; the rest stays.
    // R: x <- c(12,15,11,13); quantile(x, c(.25,.75), type = 4); median(x); mean(x) + qt(.975, 3) * sd(x)
    //    -> 11 13; 12.5; 18.185062
    const auto northBox = [&] {
        const auto at = graph.find("\r\nNorth\t", graph.find("Box & Whisker - SCORE -BY- ")) + 2;
        return SplitTabLine(graph.substr(at, graph.find("\r\n", at) - at));
    };
    std::vector<std::string> box = northBox();
    ASSERT_EQ(box.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(box.begin(), box.begin() + 7),
              (std::vector<std::string>{"North", " 11 ", "", "", "", " 15 ", " 12.75 "}));
    settings.GraphMaxCells = 70;
    EXPECT_EQ(Run("DP=2 L1=100"), "");
    box = northBox();
    ASSERT_EQ(box.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(box.begin(), box.begin() + 7),
              (std::vector<std::string>{"North", " 11 ", " 11 ", " 12.5 ", " 13 ", " 15 ", " 12.75 "}));
    EXPECT_NEAR(Val(box[7]), 18.185062, 1e-3);
}

TEST_F(BreakdownProcedureTest, StopAndEmptyFile) {
    EXPECT_EQ(Run("DP=2 L1=100", true), "");
    EXPECT_EQ(rtf, "") << "a stopped breakdown leaves no document";

    procedure->DataPath = project.Write("Empty.dat", "");
    EXPECT_EQ(Run("DP=2 L1=100 PM=Y"), "");
    EXPECT_EQ(Row("For Entire Sample"), "For Entire Sample (Missing = 0)|||0|0.0");
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
}

} // namespace

namespace {

TEST_F(BreakdownProcedureTest, HiddenSubgroupsKeepTheirChartsAndPagesBreak) {
    codebook->VarResponses[4] = "a=Alpha^^b=hide^^c=C\tx^^";
    EXPECT_EQ(Run("DP=1 L1=100"), "");
    EXPECT_EQ(Row("hide"), "(none)");
    // A TAB in a label moves no number to another column, nor a field of the graph file.
    EXPECT_EQ(Row("C x"), "|C x|5.0|0.0|1|10.0");
    EXPECT_NE(graph.find("\tC x"), std::string::npos);
    // R: x <- c(12,9,11,18,13); mean(x); sd(x) -> 12.6 3.361547; 5 of the 10 valid cases
    EXPECT_EQ(Row("Alpha"), "|Alpha|12.6|3.4|5|50.0");
    const GraphRead all = ReadPlotText(graph, 0, false);
    ASSERT_TRUE(all.Valid) << all.Error;
    EXPECT_NE(graph.find("\thide\t"), std::string::npos) << "the hidden subgroup keeps its bar";

    // Subgroups made from the respondent numbers: twelve lines on short pages.
    procedure->VariableList2 = "1";
    settings.PaperHeight = 5200;
    EXPECT_EQ(Run("DP=1 L1=100 CC=D"), "");
    const int pages = Count(rtf, "\\page ");
    EXPECT_GE(pages, 1);
    EXPECT_EQ(Count(rtf, "\\tab Mean\\tab SD\\tab N\\tab Pct."), pages + 1)
        << "the headings start every page";
    // An entry made from the data: the value, "=", the value, "=" and the NoValueLabel text.
    EXPECT_EQ(Row("\\tab 1=No label"), "|1=No label|12.0|0.0|1|10.0");
    EXPECT_EQ(Row("\\tab 12=No label"), "|12=No label|13.0|0.0|1|10.0");
    // Saving paper: no forced page break.
    EXPECT_EQ(Run("DP=1 L1=100 CC=D EC=Y"), "");
    EXPECT_EQ(Count(rtf, "\\page "), 0);
    EXPECT_EQ(Count(rtf, "\\tab Mean\\tab SD\\tab N\\tab Pct."), 1);
}

TEST_F(BreakdownProcedureTest, TitleZoomAndPitch) {
    // The title takes the label: the heading line holds a blank and the column headings.
    procedure->ProcedureTitle = "Scores by (#)";
    EXPECT_EQ(Run("DP=1 L1=100"), "");
    EXPECT_TRUE(Has("\\ul  \\tab Mean\\tab SD\\tab N\\tab Pct.\r\n"));
    EXPECT_EQ(run->Procedure.TOCEntry, "Scores by Satisfaction score\t 1");
    procedure->ProcedureTitle.clear();

    settings.LocalZoom = 1;
    settings.ResultsFontSize = 10;
    EXPECT_EQ(Run("DP=1 L1=100 ZF=80"), "");
    EXPECT_TRUE(Has("\\plain \\f0\\fs16 ")) << "80 % of 10 points";
    EXPECT_EQ(Run("DP=1 L1=100 ZF=80 PI=12"), "");
    EXPECT_TRUE(Has("\\plain \\f0\\fs24 ")) << "PI wins over the zoom";
}

} // namespace

namespace {

// BREAKDOWN SCORE ID WT BY REGION GROUP: the first pass counts the three
// criteria in one scan; each later pass prints what a pass of its own prints.
TEST_F(BreakdownProcedureTest, OneScanServesEveryCriterion) {
    // Values made into subgroups from the data whose first record has no score.
    std::string data;
    for (const char* r : kRecords)
        data += std::string(r) + "\r\n";
    data += " 13    7d  1\r\n 14   38a  1\r\n 15  167d  1\r\n 16   21b  1\r\n 17   47d  1\r\n";
    procedure->DataPath = project.Write("More.dat", data);
    const char* criteria[] = {"2", "1", "5"};
    for (const char* options :
         {"DP=2 L1=100 PM=Y", "DP=2 L1=100 CC=D PC=Y ST=F", "WT=(V5) FC=Y DP=2 L1=100 CC=D"}) {
        procedure->WeightVariable = std::string(options).find("WT=") == 0 ? "5" : "";
        std::vector<std::string> alone;
        for (const char* criterion : criteria) {
            procedure->CurrentVariable1 = criterion;
            procedure->VariableList1.clear();
            EXPECT_EQ(Run(options), "");
            alone.push_back(rtf);
            if (std::string(criterion) == "2" && std::string(options).find("PC=Y") != std::string::npos) {
                // R: sd(c(16,4)) -> 8.485281; 2 and 1 of the 14 valid scores.
                EXPECT_EQ(Row("7=No label"), "|7=No label|10.00|8.49|2|14.3");
                EXPECT_EQ(Row("8=No label"), "|8=No label|3.00|0.00|1|7.1");
            }
        }
        procedure->ProcedureOptions = options;
        NewRun();
        for (std::size_t k = 0; k < std::size(criteria); ++k) {
            procedure->CurrentVariable1 = criteria[k];
            procedure->VariableList1 = k == 0 ? "1,5" : k == 1 ? "5" : "";
            RunBreakdown(*run);
            ReadResults();
            EXPECT_TRUE(Pageless(rtf) == Pageless(alone[k])) << options << ", criterion " << criteria[k];
            EXPECT_EQ(run->Held != nullptr, k + 1 < std::size(criteria)) << options << ", pass " << k + 1;
        }
    }
    // A data file changed after the first pass is read again.
    procedure->WeightVariable.clear();
    procedure->ProcedureOptions = "DP=2 L1=100";
    NewRun();
    procedure->CurrentVariable1 = "2";
    procedure->VariableList1 = "1";
    RunBreakdown(*run);
    project.Write("More.dat", "  1  121a  1\r\n  2  151b  2\r\n");
    procedure->CurrentVariable1 = "1";
    procedure->VariableList1.clear();
    RunBreakdown(*run);
    ReadResults();
    EXPECT_EQ(Row("For Entire Sample"), "For Entire Sample|1.50|0.71|2|100.0"); // R: sd(c(1,2)) -> 0.7071068
}

} // namespace

namespace {

// 150 respondents as subgroups made from the data (L1=100): the weight is
// read for all and needs too many; the score, valid for the last 50 only,
// fits, and its pass from the shared scan prints what its own scan prints.
TEST_F(BreakdownProcedureTest, OneScanPastTheSubgroupLimit) {
    std::string data;
    char record[32];
    for (int id = 1; id <= 150; ++id) {
        std::snprintf(record, sizeof record, "%3d%4s1a%3d\r\n", id,
                      id > 100 ? std::to_string(id % 7).c_str() : "", id);
        data += record;
    }
    procedure->DataPath = project.Write("Many.dat", data);
    procedure->VariableList2 = "1";
    const std::string options = "DP=2 L1=100 CC=D";
    procedure->CurrentVariable1 = "2";
    procedure->VariableList1.clear();
    EXPECT_EQ(Run(options), "");
    const std::string alone = Pageless(rtf);
    ASSERT_NE(alone, rtf) << "the pages are numbered";
    EXPECT_EQ(Row("\\tab 150=No label"), "|150=No label|3.00|0.00|1|2.0");

    procedure->ProcedureOptions = options;
    NewRun();
    procedure->CurrentVariable1 = "5";
    procedure->VariableList1 = "2";
    RunBreakdown(*run);
    EXPECT_EQ(run->Errors.ErrorMessage, "Error - Too Many Value Labels In Subgroup 1Can't Perform Breakdown");
    procedure->CurrentVariable1 = "2";
    procedure->VariableList1.clear();
    RunBreakdown(*run);
    ReadResults();
    EXPECT_TRUE(Pageless(rtf) == alone);
}

} // namespace

namespace {

// A record that ends before some of its fields reads as one filled out with
// blanks: the fields past its end are blank, one cut short holds what is there.
TEST_F(BreakdownProcedureTest, ARecordThatEndsEarlyReadsAsBlanks) {
    const char* const shortRecords[] = {" 13  15", " 14  2", " 15 3.52", " 16", " 17   61", " 18   85"};
    const auto write = [&](bool padded) {
        std::string data;
        for (const char* r : kRecords)
            data += std::string(r) + "\r\n";
        for (const char* r : shortRecords) {
            std::string record(r);
            if (padded) record.resize(12, ' ');
            data += record + "\r\n";
        }
        procedure->DataPath = project.Write("Sat.dat", data);
    };
    procedure->VariableList1 = "1";
    for (const char* options : {"DP=2 L1=100 PM=Y", "DP=2 L1=100 CC=D PC=Y PM=Y"}) {
        write(false);
        EXPECT_EQ(Run(options), "") << options;
        const std::string cut = rtf;
        write(true);
        EXPECT_EQ(Run(options), "") << options;
        EXPECT_TRUE(rtf == cut) << options;
    }
    // 15 valid scores; without a region 7 and, in short records, 15 and 2
    // (R: sd(c(7, 15, 2)) -> 6.557439); region 5 only in the last record.
    EXPECT_EQ(Row("\\tab =Missing"), "|=Missing|8.00|6.56|3|20.0");
    EXPECT_EQ(Row("\\tab 5=No label"), "|5=No label|8.00|0.00|1|6.7");
}

// A file read in parts at once prints what one reading prints: subgroups
// made from the data keep the order of the whole file, counts add up, and a
// subgroup variable with too many subgroups in all parts together stops.
TEST_F(BreakdownProcedureTest, PartsOfTheFileAddUp) {
    std::string data;
    char record[32];
    for (int id = 1; id <= 150; ++id) {
        std::snprintf(record, sizeof record, "%3d%4s%c%c%3s\r\n", id,
                      id % 5 ? std::to_string(id % 23).c_str() : "", "12 9"[id % 4], "abcxyz"[id % 6],
                      id % 3 ? "1" : "2.5");
        data += record;
    }
    procedure->DataPath = project.Write("Parts.dat", data);
    procedure->CurrentVariable1 = "2";
    procedure->VariableList1 = "5";
    procedure->VariableList2 = "3,4,1";
    for (const char* options : {"DP=2 L1=100 PM=Y", "DP=3 L1=200 CC=D PC=Y",
                                "WT=(V5) FC=Y DP=2 L1=200 CC=D ST=F", "DP=2 L1=100 CC=D"}) {
        procedure->WeightVariable = std::string(options).find("WT=") == 0 ? "5" : "";
        std::vector<std::string> results;
        std::vector<std::string> messages;
        for (int parts : {1, 3, 4}) {
            ForceSplitDataPassParts(parts);
            messages.push_back(Run(options));
            results.push_back(Pageless(rtf));
        }
        ForceSplitDataPassParts(0);
        EXPECT_TRUE(results[1] == results[0]) << options;
        EXPECT_TRUE(results[2] == results[0]) << options;
        EXPECT_EQ(messages[1], messages[0]) << options;
        EXPECT_EQ(messages[2], messages[0]) << options;
    }
    // 150 respondents, 120 with a score: too many for L1=100 only in all parts together.
    EXPECT_EQ(Run("DP=2 L1=100 CC=D"), "Error - Too Many Value Labels In Subgroup 3Can't Perform Breakdown");
    EXPECT_EQ(Run("DP=2 L1=200 CC=D"), "");
    EXPECT_EQ(Row("\\tab 149=No label"), "|149=No label|11.00|0.00|1|0.8");
}

} // namespace
