// The DESCRIPTIVE procedure run on a small study through its run context:
// the per-variable report, the one-table report, the graph file, the short
// cases, a stop and the failures.

#include "analysis/procedures/descriptives/DescriptiveStatistics.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "startup/Settings.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// Sat: 1 ID N3, 2 AGE N2 (one blank), 3 SCORE N4.1 (one blank, one "abc"),
// 4 WT N3.1, 5 EMPTY N2 (all blank), 6 FLAT N1 (all 4), 7 NAME A8.
constexpr const char* kRecords[] = {
    "  123 7.51.0  4Ann     ", "  235 8.02.0  4Bob     ", "  341 6.51.5  4Cy      ",
    "  435 9.01.0  4Di      ", "  552 5.51.0  4Ed      ", "  629 7.0 .4  4Flo     ",
    "  735 8.52.0  4Gus     ", "  861    1.0  4Hal     ", "  947 6.01.0  4Ida     ",
    " 10   9.51.0  4Jo      ", " 1133 abc1.0  4Kim     ", " 1241 4.01.0  4Lu      ",
};

std::string DataFile() {
    std::string text;
    for (const char* r : kRecords)
        text += std::string(r) + "\r\n";
    return text + "\x1a";
}

// What a real RTF reader (unrtf) makes of a file: its text.
std::string UnrtfText(const std::string& path) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execlp("unrtf", "unrtf", "--nopict", "--text", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return output;
}

class DescriptiveStatisticsTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        settings.GraphHistoDistribBoth = 2;
        settings.GraphFavorTitle = -1;
        settings.GraphWordCount = "Count";
        settings.GraphWordMean = "Mean";
        settings.GraphWordMedian = "Median";
        settings.GraphBoxWhisker = "L,4:1,2:1,4:3,H,M,U2.5";

        const struct {
            const char* name;
            const char* format;
            int start;
            const char* question;
        } variables[] = {
            {"ID", "N3", 1, "Respondent"},
            {"AGE", "N2", 4, "Age of respondent"},
            {"SCORE", "N4.1", 6, "Score {0-10}"},
            {"WT", "N3.1", 10, "Weight"},
            {"EMPTY", "N2", 13, ""},
            {"FLAT", "N1", 15, "Always four"},
            {"NAME", "A8", 16, "Name"},
        };
        int n = 0;
        for (const auto& v : variables) {
            ++n;
            codebook->VarNames[n] = v.name;
            codebook->VarFormats[n] = v.format;
            codebook->VarStartColumns[n] = v.start;
            codebook->VarQuestions[n] = v.question;
            procedure->VarOriginalNumbers[static_cast<std::size_t>(n)] = n;
        }
        codebook->VarCount = static_cast<int16_t>(n);
        procedure->DataPath = project.Write("Sat.dat", DataFile());
        procedure->HeadingText = "Satisfaction survey";
        procedure->ProcedureType = 6;
    }

    // The variables of the procedure (variable numbers).
    void List(const std::vector<int>& numbers) {
        procedure->CurrentVariable2 = std::to_string(numbers.front());
        procedure->VariableList2.clear();
        for (std::size_t i = 1; i < numbers.size(); ++i)
            procedure->VariableList2 += (i > 1 ? "," : "") + std::to_string(numbers[i]);
        procedure->List2Count = static_cast<int>(numbers.size());
        procedure->ProcedureVarList = procedure->VariableList2;
    }

    // Runs the procedure; the error message (empty when it succeeded).
    std::string Run(const std::string& options, bool stop = false,
                    const DescriptiveLimits& limits = DescriptiveLimits{}) {
        procedure->ProcedureOptions = options;
        NewRun();
        if (stop) run->Control.RequestStop();
        RunDescriptiveStatisticsWithin(*run, limits);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    // The names of the graph file's blocks, in order.
    std::vector<std::string> BlockNames() const {
        std::vector<std::string> names;
        bool start = true;
        std::size_t from = 0;
        while (from < graph.size()) {
            const auto end = graph.find("\r\n", from);
            const std::string line = graph.substr(from, end - from);
            from = end + 2;
            if (start) names.push_back(line);
            start = line == "..";
        }
        return names;
    }
};

TEST_F(DescriptiveStatisticsTest, PerVariableReportAgreesWithR) {
    // Rscript -e 'age <- c(23,35,41,35,52,29,35,61,47,33,41); cat(sprintf("%.6f", c(mean(age), sd(age),
    //   sd(age)/sqrt(11), median(age))), "\n"); print(quantile(age, c(.25,.5,.75), type=4));
    //   m <- mean(age); s <- sd(age)/sqrt(11); print(m + c(-1,1)*qt(.975,10)*s, digits=8)'
    //   39.272727 10.789726 3.253225 35.000000;  32.0 35.0 42.5;  32.024091 46.521364
    List({2, 3});
    EXPECT_EQ(Run(" MI=Y MA=Y ME=Y MD=Y MO=Y US=Y SE=Y C5=Y QT=Y DP=2"), "");
    for (const char* line :
         {"\\ul Age of respondent\\ulnone \\par ", "\\tab Minimum = 23\\par ", "\\tab Maximum = 61\\par ",
          "\\tab Mean = 39.27\\par ", "\\tab Median = 35\\par ", "\\tab Mode = 35\\par ",
          "\\tab Standard Deviation (Unbiased) = 10.79\\par ",
          "\\tab Standard Error Of The Mean  = 3.25\\par ",
          "\\tab 95 Percent Confidence Interval Around The Mean = 32.02 - 46.52\\par ",
          "\\ul Quartiles\\ulnone \\par ", "\\tab  1 = 32\\par \\tab  2 = 35\\par \\tab  3 = 42.50\\par ",
          "Valid Cases = 11 \\par Missing Cases = 1 \\par Response Percent = 91.7%\\par ",
          "\\pard \\tql\\tx720 \\tql\\tx4320 ", "Satisfaction survey"})
        EXPECT_TRUE(Has(line)) << line;
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    EXPECT_EQ(run->Procedure.TOCEntry, "Descriptive Statistics: Age of respondent\t 1");
    EXPECT_EQ(BlockNames(),
              (std::vector<std::string>{"Histogram: Age of respondent", "Distribution: Age of respondent"}));
    // Two classes for 11 cases, of width 19: eight values up to 42, three above.
    EXPECT_NE(graph.find("23\t 8 \r\n61\t 3 \r\n"), std::string::npos) << graph;
}

TEST_F(DescriptiveStatisticsTest, WeightsCountInTheMomentsAndAsCopies) {
    // Rscript -e 'age <- c(23,35,41,35,52,29,35,61,47,33,41); w <- c(1,2,1.5,1,1,0.4,2,1,1,1,1);
    //   W <- sum(w); m <- sum(w*age)/W; v <- sum(w*(age-m)^2)/(W-1); cat(W, m, sqrt(v), sqrt(v)/sqrt(W))'
    //   12.9 39.15504 9.782036 2.723544
    // pspp w.sps: DATA LIST LIST /age (F8.2) w (F8.2). (the same eleven pairs) WEIGHT BY w.
    //   DESCRIPTIVES /VARIABLES=age /STATISTICS=MEAN STDDEV SEMEAN.
    //   age,12.90,39.16,2.72,9.78
    List({2});
    procedure->WeightVariable = "4";
    EXPECT_EQ(Run(" ME=Y US=Y SE=Y MI=Y DP=2"), "");
    for (const char* line : {"\\tab Mean = 39.16\\par ", "\\tab Standard Deviation (Unbiased) = 9.78\\par ",
                             "\\tab Standard Error Of The Mean  = 2.72\\par ", "Valid Cases = 12.9 \\par ",
                             "Missing Cases = 1 \\par ", "\\tab Minimum = 23\\par "})
        EXPECT_TRUE(Has(line)) << line;
    // Age 29 weighs 0.4: it counts in the moments but is no copy among the
    // order statistics (the histogram counts 13 copies: 1.5 is stored twice,
    // 0.4 not at all).
    int copies = 0;
    const auto at = graph.find("Histogram:");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(Count(graph, "Histogram:"), 1);
    const std::string block = graph.substr(at, graph.find("\r\n..\r\n", at) - at);
    for (std::size_t line = block.find('\t'); line != std::string::npos; line = block.find('\t', line + 1))
        copies += static_cast<int>(Val(block.substr(line + 1, block.find("\r\n", line) - line - 1)));
    EXPECT_EQ(copies, 13);
}

TEST_F(DescriptiveStatisticsTest, RecordsEndingInsideOrBeforeAFieldGiveWhatTheyHold) {
    // Rscript -e 'age <- c(23,35,4,41); s <- c(7.5,8.0,6.5);
    //   cat(sprintf("%.2f", c(mean(age), min(age), max(age), mean(s))), "\n")'
    //   25.75 4.00 41.00 7.33
    // The third record ends inside AGE (its field is "4"), the fifth before
    // it; SCORE is cut off in the third and fifth. The bytes after a record's
    // end (its line end, the next record) are no part of its fields.
    procedure->DataPath = project.Write("Sat.dat", "  123 7.51.0  4Ann     \r\n"
                                                   "  235 8.02.0  4Bob     \r\n"
                                                   "  34\r\n"
                                                   "  441 6.5\r\n"
                                                   "  5\r\n");
    List({2, 3});
    EXPECT_EQ(Run(" ME=Y MI=Y MA=Y DP=2"), "");
    for (const char* line : {"\\tab Mean = 25.75\\par ", "\\tab Minimum = 4\\par ",
                             "\\tab Maximum = 41\\par ", "Valid Cases = 4 \\par Missing Cases = 1 \\par "})
        EXPECT_TRUE(Has(line)) << line << rtf;
    List({3});
    EXPECT_EQ(Run(" ME=Y MI=Y MA=Y DP=2"), "");
    for (const char* line : {"\\tab Mean = 7.33\\par ", "Valid Cases = 3 \\par Missing Cases = 2 \\par "})
        EXPECT_TRUE(Has(line)) << line << rtf;
}

TEST_F(DescriptiveStatisticsTest, SettingsMarkedToKeepBecomeTheStoredDefaults) {
    List({2});
    EXPECT_EQ(Run(" ME=Y DP=3!"), "");
    EXPECT_TRUE(Has("\\tab Mean = 39.273\\par ")) << rtf;
    EXPECT_NE(run->Settings.DefaultOptions[5].find("DP=3"), std::string::npos)
        << run->Settings.DefaultOptions[5];
    EXPECT_EQ(run->Settings.DefaultOptions[5].find("ME=Y"), std::string::npos) << "not marked";
}

TEST_F(DescriptiveStatisticsTest, ShortCasesReplaceTheReport) {
    List({5});
    EXPECT_EQ(Run(" ME=Y"), "");
    EXPECT_TRUE(Has("No Valid Cases\\par "));
    EXPECT_FALSE(Has("Satisfaction survey")) << "no page heading";
    EXPECT_EQ(graph, "") << "the graph file is made, with no block";

    // Select one record: AGE of a study with one valid value.
    procedure->DataPath = project.Write("One.dat", "  123 7.51.0  4Ann     \r\n\x1a");
    List({2});
    EXPECT_EQ(Run(" ME=Y"), "");
    EXPECT_TRUE(Has("Only One Case Selected  -  Value = 23 \\par "));
}

TEST_F(DescriptiveStatisticsTest, ConstantVariableHasNoShapeLinesButCharts) {
    List({6});
    EXPECT_EQ(Run(" ME=Y SK=Y KU=Y KS=Y QT=Y DC=Y SE=Y DP=1"), "");
    EXPECT_TRUE(Has("\\tab Mean = 4.0\\par "));
    EXPECT_TRUE(Has("\\tab Standard Error Of The Mean  = 0.0\\par "));
    EXPECT_FALSE(Has("Skewness"));
    EXPECT_FALSE(Has("Quartiles"));
    EXPECT_TRUE(Has("\\ul Deciles\\ulnone "));
    EXPECT_EQ(BlockNames(),
              (std::vector<std::string>{"Histogram: Always four", "Distribution: Always four"}));
    EXPECT_NE(graph.find("\r\n 12 \t4\r\n"), std::string::npos) << "one class: the count, then the value";
}

TEST_F(DescriptiveStatisticsTest, TitleCarriesTheLabelAndTextsAreEscaped) {
    procedure->ProcedureTitle = "Statistics for (#)";
    List({3});
    EXPECT_EQ(Run(" ME=Y"), "");
    EXPECT_TRUE(Has("Statistics for Score \\{0-10\\}"));
    EXPECT_FALSE(Has("\\ul Score")) << "no separate label line";
    EXPECT_EQ(run->Procedure.TOCEntry, "Statistics for Score {0-10}\t 1");
    EXPECT_EQ(BlockNames().front(), "Histogram: Score {0-10}");
    // "abc" is no number and counts as missing with the blank.
    EXPECT_TRUE(Has("Valid Cases = 10 \\par Missing Cases = 2 \\par "));
}

TEST_F(DescriptiveStatisticsTest, LongReportsBreakPagesAndRepeatTheLabel) {
    settings.PaperHeight = 5200; // room for about ten lines under the heading
    codebook->VarQuestions[2] =
        "Age of respondent at the time of the interview, counted in whole years from the "
        "date of birth, as they gave it";
    List({2});
    EXPECT_EQ(Run(" MI=Y MA=Y RA=Y SU=Y ME=Y MD=Y MO=Y VA=Y UV=Y SD=Y US=Y SE=Y QT=Y IL=4 DP=2"), "");
    const int pages = Count(rtf, "\\page ");
    EXPECT_GE(pages, 2);
    // Every page repeats the heading, the label's last line underlined, and the tabs.
    EXPECT_EQ(Count(rtf, "Satisfaction survey"), pages + 1);
    EXPECT_EQ(Count(rtf, "Age of respondent at the time"), pages + 1);
    EXPECT_EQ(Count(rtf, "\\ulnone \\par \\pard \\tql\\tx720 "), pages + 1);
    EXPECT_EQ(Count(rtf, "\\tql\\tx720 \\tql\\tx4320 "), pages + 1);
    // The quartile block moves whole: no page break inside it.
    const auto quartiles = rtf.find("\\ul Quartiles");
    ASSERT_NE(quartiles, std::string::npos);
    EXPECT_EQ(rtf.substr(quartiles, rtf.find("\\tab  3 =", quartiles) - quartiles).find("\\page"),
              std::string::npos);
    // Paper saving: no page breaks.
    EXPECT_EQ(Run(" MI=Y MA=Y RA=Y SU=Y ME=Y MD=Y MO=Y VA=Y UV=Y SD=Y US=Y SE=Y QT=Y IL=4 DP=2 EC=Y"), "");
    EXPECT_EQ(Count(rtf, "\\page "), 0);
}

TEST_F(DescriptiveStatisticsTest, OneTableRunOverTheList) {
    // Rscript -e 'age <- c(23,35,41,35,52,29,35,61,47,33,41); sc <- c(7.5,8,6.5,9,5.5,7,8.5,6,9.5,4);
    //   for (x in list(age, sc)) cat(mean(x), median(x), sd(x), "\n")'
    //   39.27273 35 10.78973;  7.15 7.25 1.70049
    procedure->ProcedureTitle = "Summary (#)";
    List({2, 3, 5, 6});
    EXPECT_EQ(Run(" OA=Y ST=(ME MD US NC) DP=2 LJ=R CS=.1"), "");
    EXPECT_EQ(run->Procedure.PassCount, 0);
    EXPECT_EQ(run->Procedure.TOCEntry, "Summary \t 1");
    EXPECT_TRUE(Has("\\ul \\tab Mean\\tab Median\\tab SD\\tab Total\\ulnone \\par "));
    EXPECT_TRUE(Has("Age of respondent\\tab 39.27\\tab 35\\tab 10.79\\tab 11\\par "));
    EXPECT_TRUE(Has("Score \\{0-10\\}\\tab 7.15\\tab 7.25\\tab 1.70\\tab 10\\par "));
    EXPECT_TRUE(Has("EMPTY\\tab n/a\\tab n/a\\tab n/a\\tab 0\\par ")) << "nothing computed for no case";
    EXPECT_TRUE(Has("Always four\\tab 4.00\\tab 4\\tab 0.00\\tab 12\\par "));
    // Summary charts first, then the charts of the variables with spread, in list order.
    EXPECT_EQ(BlockNames(),
              (std::vector<std::string>{"Vertical Bar (Mean)", "Vertical Bar (Median)",
                                        "Horizontal Bar (Mean)", "Horizontal Bar (Median)", "Box & Whisker",
                                        "Histogram: Age of respondent", "Distribution: Age of respondent",
                                        "Histogram: Score {0-10}", "Distribution: Score {0-10}"}));
    EXPECT_NE(graph.find("Summary \r\n"), std::string::npos) << "the run title without (#)";
    EXPECT_NE(graph.find("\r\n39.27\t7.15\t\t4.00\r\n"), std::string::npos) << "the mean cells as shown";
    EXPECT_NE(graph.find("\r\nAge of respondent\t 23 \t 32 \t 35 \t 42.5 \t 61 \t 39.27273 \t"),
              std::string::npos);
    EXPECT_NE(graph.find("\r\nEMPTY\t\t\t\t\t\t\t\r\n"), std::string::npos) << "no figures for no case";
}

TEST_F(DescriptiveStatisticsTest, OneTableLabelTooLongForItsColumnStandsAcrossThePage) {
    // Seven statistics leave the labels a column of 1966 twips (18
    // characters): a question that would wrap to four lines there takes a
    // line of its own, its figures the line below; a short label stays.
    codebook->VarQuestions[2] = "How old were you on your last birthday, in whole years?";
    List({2, 3});
    EXPECT_EQ(Run(" OA=Y ST=(NC ME MD US MI MA C5) DP=2 LJ=R CS=.2"), "");
    EXPECT_TRUE(
        Has("How old were you on your last birthday, in whole years?\\par \\tab 11\\tab 39.27\\tab 35"))
        << rtf;
    EXPECT_TRUE(Has("\\par Score \\{0-10\\}\\tab 10\\tab 7.15\\tab 7.25")) << rtf;
}

TEST_F(DescriptiveStatisticsTest, OneTableRowOfASingleCaseShowsWhatExists) {
    // One valid case: its value is the mean, median and minimum; the
    // unbiased deviation cannot be computed; no per-variable charts.
    procedure->DataPath =
        project.Write("One.dat", "  123 7.51.0  4Ann     \r\n  2      2.0  4Bob     \r\n\x1a");
    List({2, 3});
    EXPECT_EQ(Run(" OA=Y ST=(ME MD US MI NC) DP=2"), "");
    EXPECT_TRUE(Has("Age of respondent\\tab 23.00\\tab 23\\tab n/a\\tab 23\\tab 1\\par ")) << rtf;
    EXPECT_TRUE(Has("Score \\{0-10\\}\\tab 7.50\\tab 7.50\\tab n/a\\tab 7.50\\tab 1\\par ")) << rtf;
    EXPECT_EQ(BlockNames().size(), 5u) << "the summary charts only";
}

TEST_F(DescriptiveStatisticsTest, LabelsByNameOrNumber) {
    List({2, 5});
    EXPECT_EQ(Run(" OA=Y ST=(NC) LB=N"), "");
    EXPECT_TRUE(Has("AGE\\tab 11\\par "));
    EXPECT_TRUE(Has("EMPTY\\tab 0\\par "));
    EXPECT_EQ(Run(" OA=Y ST=(NC) LB=C"), "");
    EXPECT_TRUE(Has("V2\\tab 11\\par "));
    EXPECT_NE(graph.find("\r\nV2\t"), std::string::npos) << "the box-and-whisker row label";
    // A question that is empty falls back to the name.
    EXPECT_EQ(Run(" OA=Y ST=(NC) LB=E"), "");
    EXPECT_TRUE(Has("Age of respondent\\tab 11\\par "));
    EXPECT_TRUE(Has("EMPTY\\tab 0\\par "));
}

TEST_F(DescriptiveStatisticsTest, OneTableRowsSortAndTooWideTables) {
    List({2, 3, 6});
    EXPECT_EQ(Run(" OA=Y ST=(ME) SV=A DP=1"), "");
    const auto score = rtf.find("Score \\{0-10\\}\\tab 7.2");
    const auto flat = rtf.find("Always four\\tab 4.0");
    const auto age = rtf.find("Age of respondent\\tab 39.3");
    ASSERT_NE(score, std::string::npos);
    EXPECT_LT(flat, score);
    EXPECT_LT(score, age);
    // The bars follow the table's order.
    EXPECT_NE(graph.find("\r\n4.0\t7.2\t39.3\r\n"), std::string::npos);

    settings.PaperWidth = 4000;
    EXPECT_EQ(Run(" OA=Y ST=(MI MA RA SU ME MD) DP=3"), "");
    EXPECT_TRUE(Has("\\par \\par Report is too wide for the paper."));
    EXPECT_FALSE(Has("\\tab Minimum"));
}

TEST_F(DescriptiveStatisticsTest, ARealRtfReaderReadsTheDocuments) {
    procedure->ProcedureTitle = "Ages {and} scores";
    List({2, 3});
    EXPECT_EQ(Run(" MI=Y ME=Y QT=Y DP=2"), "");
    std::string text = UnrtfText(project.File("analyst.rtf"));
    for (const char* piece : {"Ages {and} scores", "Age of respondent", "Minimum = 23", "Mean = 39.27",
                              "Quartiles", "3 = 42.50", "Valid Cases = 11", "Response Percent = 91.7%"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
    EXPECT_EQ(Run(" OA=Y ST=(ME NC) DP=2"), "");
    text = UnrtfText(project.File("analyst.rtf"));
    for (const char* piece : {"Mean", "Total", "Age of respondent", "39.27", "Score {0-10}", "7.15"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
}

TEST_F(DescriptiveStatisticsTest, ValueRangePassesGiveTheSameResults) {
    // A variable with more distinct values than the run may hold is read
    // again in value ranges: the documents and charts are the same.
    DescriptiveLimits tiny;
    tiny.TallyBytes = 0;
    tiny.HeldValues = 2;
    struct Job {
        std::vector<int> list;
        const char* weight;
        const char* options;
    };
    const Job jobs[] = {
        {{2}, "", " MI=Y MA=Y ME=Y MD=Y MO=Y US=Y SE=Y C5=Y SK=Y KU=Y KS=Y QT=Y IL=5 DP=3"},
        {{2}, "4", " MI=Y MD=Y MO=Y SK=Y KS=Y QT=Y DC=Y DP=2"},
        {{2, 3, 5, 6}, "", " OA=Y ST=(MI MA ME MD MO US C5 SK KU KS NC) DP=2"},
        {{2, 3, 6}, "4", " OA=Y ST=(MD MO NC ME) DP=1 SV=D"},
    };
    for (const Job& job : jobs) {
        List(job.list);
        procedure->WeightVariable = job.weight;
        ASSERT_EQ(Run(job.options), "");
        const std::string wholeRtf = rtf;
        const std::string wholeGraph = graph;
        ASSERT_EQ(Run(job.options, false, tiny), "");
        EXPECT_EQ(rtf, wholeRtf) << job.options;
        EXPECT_EQ(graph, wholeGraph) << job.options;
    }
}

TEST_F(DescriptiveStatisticsTest, ValueRangePassesOnManyDistinctValues) {
    // 3000 records of values with six decimals and repeats, and weights; a
    // tenth of them lie close together (300 values within 0.0003), more
    // than the budget in one histogram bucket, so that range is cut again.
    codebook->VarFormats[2] = "N9.6";
    codebook->VarStartColumns[2] = 1;
    codebook->VarFormats[4] = "N4.1";
    codebook->VarStartColumns[4] = 10;
    codebook->VarQuestions[2] = "Measurement";
    std::string data;
    uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        double value = (state >> 8) % 7 == 0 ? 5.5 : ((state >> 8) % 100000) / 1000.0 - 20;
        if (i % 10 == 3) value = 5 + (i % 3000) / 10 * 0.000001;
        char line[32];
        std::snprintf(line, sizeof line, "%9.6f%4.1f", value, 0.3 + ((state >> 4) % 30) / 10.0);
        data += std::string(line) + "\r\n";
    }
    procedure->DataPath = project.Write("Many.dat", data + "\x1a");
    DescriptiveLimits tight;
    tight.TallyBytes = 1;
    tight.HeldValues = 50;
    for (const char* weight : {"", "4"}) {
        procedure->WeightVariable = weight;
        List({2});
        const char* options = " MI=Y MA=Y ME=Y MD=Y MO=Y US=Y SE=Y C5=Y SK=Y KU=Y KS=Y QT=Y IL=20 DP=4";
        ASSERT_EQ(Run(options), "");
        const std::string wholeRtf = rtf;
        const std::string wholeGraph = graph;
        ASSERT_EQ(Run(options, false, tight), "");
        EXPECT_EQ(rtf, wholeRtf) << weight;
        EXPECT_EQ(graph, wholeGraph) << weight;
        EXPECT_NE(rtf.find("Valid Cases = "), std::string::npos);
    }
}

TEST_F(DescriptiveStatisticsTest, APopulationBelowOneVariablesWeightSkipsOnlyThatVariable) {
    // Rscript -e 'sc <- c(7.5,8,6.5,9,5.5,7,8.5,6,9.5,4); age <- c(23,35,41,35,52,29,35,61,47,33,41);
    //   cat(sprintf("%.6f", c(sd(age)/sqrt(11), sd(sc)/sqrt(10)*sqrt(1-10/10.5), sd(sc)/sqrt(10))))'
    //   3.253225 0.117345 0.537742
    // AGE (11 cases) comes first and exceeds the population of 10.5; SCORE
    // (10 cases) after it still gets the correction.
    List({2, 3});
    EXPECT_EQ(Run(" OA=Y ST=(SE NC) FP=10.5 DP=4"), "");
    EXPECT_TRUE(Has("Age of respondent\\tab 3.2532\\tab 11\\par ")) << rtf;
    EXPECT_TRUE(Has("Score \\{0-10\\}\\tab 0.1173\\tab 10\\par ")) << rtf;
    // The same one variable at a time.
    List({3});
    EXPECT_EQ(Run(" SE=Y FP=10.5 DP=4"), "");
    EXPECT_TRUE(Has("\\tab Corrected Standard Error Of The Mean  = 0.1173\\par "));
    EXPECT_TRUE(Has("Population Size  = 10.5 "));
}

TEST_F(DescriptiveStatisticsTest, AGraphFileLeftBesideTheResultsDoesNotMixIn) {
    // Files a stopped or crashed run may have left: the old graph file and
    // its moved-aside copy. The run's graph file holds only its own blocks.
    project.Write("analyst.gph", "Stale: old\r\n 3 \r\n..\r\n");
    project.Write("analyst.grt", "Stale: moved aside\r\n 3 \r\n..\r\n");
    List({2, 3});
    EXPECT_EQ(Run(" OA=Y ST=(ME) DP=2"), "");
    EXPECT_EQ(graph.find("Stale"), std::string::npos);
    EXPECT_EQ(BlockNames().size(), 9u);
    EXPECT_EQ(BlockNames().front(), "Vertical Bar (Mean)");
    EXPECT_EQ(BlockNames().back(), "Distribution: Score {0-10}");
}

TEST_F(DescriptiveStatisticsTest, CasesWithoutAPositiveWeightTakeNoPart) {
    // Rscript -e 'x <- c(20, 50); w <- c(1, 2); m <- weighted.mean(x, w);
    //   cat(m, sqrt(sum(w * (x - m)^2) / (sum(w) - 1)), "\n")'
    //   40 17.32051
    // Weights 0, -1 and a weight field that holds no number leave their
    // cases out: neither valid nor missing.
    procedure->DataPath = project.Write("Weights.dat", "  120 7.51.0  4Ann     \r\n"
                                                       "  230 8.00.0  4Bob     \r\n"
                                                       "  340 6.5-1.  4Cy      \r\n"
                                                       "  450 9.02.0  4Di      \r\n"
                                                       "  560 5.5abc  4Ed      \r\n\x1a");
    procedure->WeightVariable = "4";
    List({2});
    EXPECT_EQ(Run(" ME=Y US=Y MI=Y MA=Y DP=2"), "");
    for (const char* line : {"\\tab Minimum = 20\\par ", "\\tab Maximum = 50\\par ",
                             "\\tab Mean = 40.00\\par ", "\\tab Standard Deviation (Unbiased) = 17.32\\par ",
                             "Valid Cases = 3 \\par Missing Cases = 0 \\par "})
        EXPECT_TRUE(Has(line)) << line << rtf;
}

TEST_F(DescriptiveStatisticsTest, AStopLeavesTheEarlierFilesWhole) {
    project.Write("analyst.rtf", "earlier results");
    project.Write("analyst.gph", "earlier charts");
    List({2});
    EXPECT_EQ(Run(" ME=Y", true), "");
    EXPECT_EQ(rtf, "earlier results");
    EXPECT_EQ(graph, "earlier charts");
    EXPECT_EQ(project.Entries(), (std::vector<std::string>{"Sat.dat", "analyst.gph", "analyst.rtf"}));
}

TEST_F(DescriptiveStatisticsTest, FailuresAreReported) {
    List({2});
    procedure->DataPath = project.File("Missing.dat");
    EXPECT_NE(Run(" ME=Y"), "");
    EXPECT_EQ(rtf, "");
}

} // namespace
