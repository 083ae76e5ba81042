// BANNERS run end to end over a small weighted study: counts, column
// percentages, means, SD and SE against R, letters between columns, a
// multiple-response stub, the chi-square list, escaping, the Map work file
// of a MAP run, and what an empty table or a stub wider than the page gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/SplitDataPass.h"
#include "analysis/procedures/banners/Banners.h"
#include "analysis/procedures/banners/MapWorkFile.h"
#include "base/SafeFile.h"
#include "study/CodebookFile.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

struct Variable {
    std::string name, format;
    int start;
    std::string question, responses;
};

const std::vector<Variable> kVariables = {
    {"ID", "N3", 1, "Respondent", ""},
    {"SEX", "N1", 4, "Sex", "1=Male^^2=Female^^"},
    {"REGION", "N1", 5, "Region", "1=North^^2=South^^3=West^^"},
    {"RATING", "N1", 6, "Rating", "1=Poor^^2=Fair^^3=Good^^4=Very good^^5=Excellent^^"},
    {"M1", "N1", 7, "Brands \\ mentioned", "1=Alpha {A}^^2=Beta^^3=Gamma^^"},
    {"M2", "N1", 8, "Second brand", "1=Alpha {A}^^2=Beta^^3=Gamma^^"},
    {"WT", "N1", 9, "Weight", ""},
    // The sex field again, under a question that reads like a Total item.
    {"SEXTOO", "N1", 4, "Total", "1=Man^^2=Woman^^"},
};

// id, sex, region, rating, brand 1, brand 2 (blank: none), weight; the same
// records are d.csv of the R commands beside the figures.
const char* kRecords[] = {
    "12143 1",  "2125111",  "3124111",  "4215113",  "51352 1",  "6132231",  "7133311",  "81213 3",
    "9132232",  "10234221", "11132123", "122242 1", "13213132", "14131322", "15234331", "161243 1",
    "17235332", "18233132", "191312 1", "20212232", "21114221", "22233332", "23212111", "24132133",
    "25123112", "26235213", "27125232", "28214331", "29112211", "302311 3",
};

class BannersProcedureTest : public ProcedureRunTest {
protected:
    BannersProcedureTest() : ProcedureRunTest(RunStateHome::Program) {}

    void Study(bool withRecords, const std::string& command, const std::string& bannerNumbers,
               const std::string& options) {
        std::ostringstream cod;
        cod << "Version: 12.0\r\nLast Modified: 01-01-2025\r\n\r\n";
        for (const Variable& v : kVariables)
            cod << "Name = " << v.name << "\r\nFormat = " << v.format << "\r\nStartingColumn = " << v.start
                << " \r\nQuestion = " << v.question << "\r\nResponse = " << v.responses
                << "\r\nMissingAllowed = 0 \r\nCapsLock = 0 \r\nAutoAdvance = 0 \r\n\r\n";
        const std::string stem = project.Path() + "/Survey";
        ASSERT_TRUE(ReplaceFile(stem + ".cod", cod.str()));
        std::string data;
        if (withRecords)
            for (const char* r : kRecords) {
                std::string record(r);
                record.insert(0, 9 - record.size(), ' ');
                data += record + "\r\n";
            }
        data += '\x1a';
        ASSERT_TRUE(ReplaceFile(stem + ".dat", data));
        int16_t flag = 0;
        std::string message;
        ReadCodeBook(0, stem, flag, message);
        ASSERT_EQ(flag, 0) << message;
        ProcedureState& p = Procedure();
        p.ProcedureType = kProcBanners;
        p.DataPath = stem + ".dat";
        p.CodebookPaths[0] = stem;
        p.StudyVariableCount = static_cast<int>(kVariables.size());
        p.VariableCount = p.StudyVariableCount;
        p.VariableList3 = command;
        p.CurrentVariable2 = bannerNumbers;
        p.ProcedureOptions = options;
        p.WeightVariable = options.find("WT=(V7)") != std::string::npos ? "7" : "";
        p.HeadingText = "Survey";
        p.ProcedureTitle = "";
    }

    std::string Run() {
        RunBannerTables(NewRun());
        errorFlag = run->Errors.ErrorFlag;
        errorMessage = run->Errors.ErrorMessage;
        std::string results;
        if (!ReadWholeFile(project.Path() + "/analyst.rtf", results)) return {};
        return results;
    }

    // The table rows of the document, each as the texts of its cells
    // (control words taken out).
    static std::vector<std::vector<std::string>> TableRows(const std::string& rtf) {
        static const std::regex control(R"(\\[a-z]+-?[0-9]* ?)");
        std::vector<std::vector<std::string>> rows;
        std::size_t from = 0;
        for (std::size_t end; (end = rtf.find("\\row", from)) != std::string::npos; from = end + 4) {
            const std::size_t start = rtf.rfind("\\trowd", end);
            const std::string row = rtf.substr(start, end - start);
            std::vector<std::string> cells;
            std::size_t at = 0;
            for (std::size_t cell; (cell = row.find("\\cell ", at)) != std::string::npos; at = cell + 6) {
                std::string text = std::regex_replace(row.substr(at, cell - at), control, "");
                while (!text.empty() && text.back() == ' ')
                    text.pop_back();
                while (!text.empty() && text.front() == ' ')
                    text.erase(0, 1);
                cells.push_back(text);
            }
            rows.push_back(cells);
        }
        return rows;
    }

    // The numbers of the row labelled `label` and of the `after` rows below it.
    static std::vector<std::string> Line(const std::vector<std::vector<std::string>>& rows,
                                         const std::string& label, int after = 0) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!rows[i].empty() && rows[i][0] == label) {
                const auto& row = rows[i + static_cast<std::size_t>(after)];
                return std::vector<std::string>(row.begin() + 2, row.end());
            }
        return {"no row " + label};
    }

    // The stub texts of the statistics rows of a table of means' entry: the
    // label row spans the table and a blank row follows it.
    static std::vector<std::string> StatisticsRows(const std::vector<std::vector<std::string>>& rows,
                                                   const std::string& label) {
        std::vector<std::string> labels;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].empty() || rows[i][0] != label) continue;
            EXPECT_EQ(rows[i].size(), 1u);
            if (i + 1 >= rows.size()) return {"no rows after " + label};
            EXPECT_EQ(rows[i + 1][0], "");
            for (std::size_t r = i + 2;
                 r < rows.size() && !rows[r].empty() && !rows[r][0].empty() && rows[r][0] != "Total"; ++r)
                labels.push_back(rows[r][0]);
            break;
        }
        return labels;
    }

    static bool BracesBalance(const std::string& rtf) {
        int depth = 0;
        for (std::size_t i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') {
                ++i;
                continue;
            }
            if (rtf[i] == '{') ++depth;
            if (rtf[i] == '}' && --depth < 0) return false;
        }
        return depth == 0;
    }

    int errorFlag = 0;
    std::string errorMessage;
};

using Cells = std::vector<std::string>;

} // namespace

TEST_F(BannersProcedureTest, WeightedTableAgainstR) {
    Study(true, "BANNERS V4, MEAN BY V2", "2",
          "WT=(V7) PF=NC ST=A SD=B M1=3 DP=1 C1=.05 C2=.01 NE=\"N=#\" ZR=Y ZC=Y");
    settings.SigPrecision = 4;
    const std::string rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    ASSERT_TRUE(BracesBalance(rtf));
    const auto rows = TableRows(rtf);
    // R: d <- read.csv('d.csv'); t1 <- xtabs(w ~ rating + sex, d)
    //    counts 6 3 / 10 3 / 3 6 / 3 5 / 4 8; round(prop.table(t1, 2)*100, 4):
    //    23.0769 12.0000 / 38.4615 12.0000 / 11.5385 24.0000 / 11.5385 20.0000 / 15.3846 32.0000
    EXPECT_EQ(Line(rows, "Poor"), (Cells{"6", "3"}));
    EXPECT_EQ(Line(rows, "Poor", 1), (Cells{"23.1", "12.0"}));
    EXPECT_EQ(Line(rows, "Fair"), (Cells{"10", "3"}));
    EXPECT_EQ(Line(rows, "Fair", 1), (Cells{"38.5", "12.0"}));
    EXPECT_EQ(Line(rows, "Excellent", 1), (Cells{"15.4", "32.0"}));
    // Letters of the proportion test, R:
    //  pt2 <- function(a,n1,b,n2){p1<-a/n1;p2<-b/n2;p<-(a+b)/(n1+n2);
    //    t<-abs(p1-p2)/sqrt(p*(1-p)*(1/n1+1/n2)); 2*pt(-t, n1+n2-2)}
    //  rows Poor..Excellent: 0.3046763 0.0350704 0.2488619 0.4102072 0.1682924
    // Only Fair differs below .05 (and above .01): lower-case letters.
    EXPECT_EQ(Line(rows, "Fair", 2), (Cells{"b", "a"}));
    // R: x <- rep(d$rating, d$w); g <- rep(d$sex, d$w)
    //    tapply(x, g, mean) 2.576923 3.480000; tapply(x, g, sd) 1.390628 1.388044
    //    tapply(x, g, function(v) sd(v)/sqrt(length(v))) 0.2727246 0.2776088
    EXPECT_EQ(Line(rows, "Mean"), (Cells{"2.577", "3.480"}));
    EXPECT_EQ(Line(rows, "SD"), (Cells{"1.391", "1.388"}));
    EXPECT_EQ(Line(rows, "SE"), (Cells{"0.273", "0.278"}));
    // R: t.test(x[g==1], x[g==2], var.equal=TRUE): t = -2.3205, df = 49, p-value = 0.02452
    EXPECT_EQ(Line(rows, "SE", 1), (Cells{"b", "a"}));
    // The codes row holds the letters; the weighted number of cases (R:
    // sum(d$w) = 51) stands in the NE text.
    EXPECT_NE(rtf.find("N=51\\cell"), std::string::npos);
    EXPECT_NE(rtf.find("Significance Tests Between Columns:   Lower case: p<.05   Upper case: p<.01"),
              std::string::npos);
    // R: chisq.test(xtabs(w ~ rating + sex, d), correct=FALSE): X-squared = 7.585872781, df = 4,
    //    p-value = 0.1079817398 (four places: SigPrecision)
    EXPECT_NE(rtf.find("Rating -by- Sex\\tab 7.5859\\tab 4\\tab .1080"), std::string::npos);
}

TEST_F(BannersProcedureTest, MultipleResponseStubCountsEveryMention) {
    Study(true, "BANNERS V5-V6 BY V2", "2", "WT=(V7) MR=(V5-V6) PF=N ZR=Y ZC=Y SL=Y");
    const std::string rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    ASSERT_TRUE(BracesBalance(rtf));
    const auto rows = TableRows(rtf);
    // R: mr <- rbind(data.frame(b=d$m1, sex=d$sex, w=d$w), data.frame(b=d$m2, sex=d$sex, w=d$w));
    //    mr <- mr[!is.na(mr$b),]; xtabs(w ~ b + sex, mr): 16 18 / 15 8 / 15 19
    EXPECT_EQ(Line(rows, "Alpha \\{A\\}"), (Cells{"16", "18"}));
    EXPECT_EQ(Line(rows, "Beta"), (Cells{"15", "8"}));
    EXPECT_EQ(Line(rows, "Gamma"), (Cells{"15", "19"}));
    // One item for the group: the first member's heading, escaped.
    EXPECT_NE(rtf.find("Brands \\\\ mentioned"), std::string::npos);
    EXPECT_EQ(rtf.find("Second brand"), std::string::npos);
}

TEST_F(BannersProcedureTest, AVariableHeadedTotalIsStillAVariable) {
    Study(true, "BANNERS V4 BY V8", "8", "WT=(V7) PF=N ZR=Y ZC=Y");
    const std::string rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    // Split by its categories as SEX is, not counted as one Total column.
    EXPECT_EQ(Line(TableRows(rtf), "Poor"), (Cells{"6", "3"}));
}

TEST_F(BannersProcedureTest, EmptyDataShowsWhyThereIsNoTable) {
    Study(false, "BANNERS V4 BY V2", "2", "PF=N ZC=N");
    const std::string rtf = Run();
    EXPECT_EQ(errorFlag, 0);
    EXPECT_NE(rtf.find("At Least One Axis Has No Labeled Values"), std::string::npos);
    EXPECT_TRUE(BracesBalance(rtf));
    // Nothing names a variable the codebook does not have.
    Study(true, "BANNERS V4 BY V42", "42", "PF=N");
    Run();
    EXPECT_NE(errorFlag, 0);
    EXPECT_NE(errorMessage.find("42"), std::string::npos);
}

TEST_F(BannersProcedureTest, StubWiderThanThePageStillPrintsEveryColumnAndRow) {
    // A 10-inch stub on a page of 6.5 inches, exactly that wide.
    Study(true, "BANNERS V4 BY V2, V3", "2,3", "PF=NC LW=10 EW=Y CW=3 CO=N ZR=Y ZC=Y");
    const std::string rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    ASSERT_TRUE(BracesBalance(rtf));
    for (const char* label : {"Male", "Female", "North", "South", "West", "Poor", "Excellent"})
        EXPECT_NE(rtf.find(label), std::string::npos) << label;
    // One banner column per panel: five panels of the same rows.
    EXPECT_EQ(Count(rtf, "\\page "), 4);
}

TEST_F(BannersProcedureTest, MapRunLeavesTheTableForMapping) {
    Study(true, "MAP V4, V3 BY V2", "2", "WT=(V7) PF=N ZR=Y ZC=Y");
    Procedure().ProcedureType = kProcMap;
    Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    MapWorkFile map;
    std::string error;
    ASSERT_TRUE(ReadMapWorkFile(project.Path() + "/analyst-Map", map, error)) << error;
    EXPECT_EQ(map.RowsA, (std::vector<std::string>{"Poor", "Fair", "Good", "Very good", "Excellent"}));
    EXPECT_EQ(map.RowsB, (std::vector<std::string>{"North", "South", "West"}));
    EXPECT_EQ(map.ColumnsC, (std::vector<std::string>{"Male", "Female"}));
    EXPECT_TRUE(map.ColumnsD.empty());
    // R: xtabs(w ~ rating + sex, d); xtabs(w ~ region + sex, d): 2 10 / 10 1 / 14 14
    EXPECT_EQ(map.AC, (std::vector<std::vector<double>>{{6, 3}, {10, 3}, {3, 6}, {3, 5}, {4, 8}}));
    EXPECT_EQ(map.BC, (std::vector<std::vector<double>>{{2, 10}, {10, 1}, {14, 14}}));
    EXPECT_GT(map.PagePosition, 0);
}

TEST_F(BannersProcedureTest, AStopLeavesNoDocumentAndNoMapFile) {
    Study(true, "MAP V4 BY V2", "2", "PF=N ZR=Y ZC=Y");
    Procedure().ProcedureType = kProcMap;
    RunContext& stopped = NewRun();
    stopped.Control.RequestStop();
    RunBannerTables(stopped);
    std::string text;
    EXPECT_FALSE(ReadWholeFile(project.Path() + "/analyst.rtf", text));
    EXPECT_FALSE(ReadWholeFile(project.Path() + "/analyst-Map", text));
    EXPECT_EQ(stopped.Errors.ErrorFlag, 0);
}

TEST_F(BannersProcedureTest, CategoriesFromTheDataWhetherTheFileIsReadInPartsOrWhole) {
    // The weight variable has no labels: its values become its rows, in
    // numeric order. R: xtabs(~ w + sex, d): 9 6 / 4 5 / 3 3
    for (int parts : {1, 3}) {
        ForceSplitDataPassParts(parts);
        Study(true, "BANNERS V7 BY V2", "2", "CC=D PF=N ZR=Y ZC=Y PC=S");
        const std::string rtf = Run();
        ForceSplitDataPassParts(0);
        ASSERT_EQ(errorFlag, 0) << errorMessage;
        const auto rows = TableRows(rtf);
        EXPECT_EQ(Line(rows, "1=1"), (Cells{"9", "6"})) << parts;
        EXPECT_EQ(Line(rows, "2=2"), (Cells{"4", "5"})) << parts;
        EXPECT_EQ(Line(rows, "3=3"), (Cells{"3", "3"})) << parts;
        EXPECT_LT(rtf.find("1=1"), rtf.find("2=2"));
        EXPECT_LT(rtf.find("2=2"), rtf.find("3=3"));
    }
}

TEST_F(BannersProcedureTest, CellOptionsOfTheStatisticLines) {
    // Unweighted. R: t <- xtabs(~rating+sex, d): Poor 3 1, Fair 5 2, Sum 16 14;
    // round(prop.table(t,1)*100,1): Poor 75.0 25.0;
    // rs <- prop.table(t,1)*100; cs <- colSums(t)/sum(t)*100; floor(sweep(rs,2,cs,"/")*100):
    // Poor 140 53, Fair 133 61
    struct Case {
        const char* options;
        const char* label;
        int after;
        Cells cells;
    } cases[] = {
        {"PF=NR", "Poor", 1, {"75", "25"}},
        {"PF=NR DP=1 PP=Y", "Poor", 1, {"75.0%", "25.0%"}},
        // Total rows with TC: one line of counts, no percentages.
        {"PF=NR TC=Y", "Total", 0, {"16", "14"}},
        // Column bases of 16 and 14 are below MD=30; counts below MC=5.
        {"PF=C MD=30 B5=Y", "Poor", 0, {"---", "---"}},
        {"PF=N MC=5 B5=Y", "Fair", 0, {"5", "---"}},
        {"PF=N MC=5 B5=N", "Fair", 0, {"5", ""}},
        // The index: the row share over the column's share, whole numbers.
        {"PF=T IN=Y", "Poor", 0, {"140", "53"}},
        {"PF=T IN=Y", "Fair", 0, {"133", "61"}},
        // PB=R: bases within the stub variable, NET rows left out of them but
        // given their own percentages: 3/13, 1/11 and 3/13, 3/11.
        {"PF=C PB=R NT=\"5\"", "Poor", 0, {"23", "9"}},
        {"PF=C PB=R NT=\"5\"", "Excellent", 0, {"23", "27"}},
        // TD: the Total row's percentages of the 30 records read: 16/30, 14/30.
        {"PF=C PB=R TD=Y", "Total", 0, {"53", "47"}},
        {"PF=C PB=R", "Total", 0, {"100", "100"}},
    };
    for (const Case& c : cases) {
        Study(true, "BANNERS V4, V0 BY V2", "2", std::string(c.options) + " ZR=Y ZC=Y SL=N");
        const std::string rtf = Run();
        ASSERT_EQ(errorFlag, 0) << errorMessage;
        EXPECT_EQ(Line(TableRows(rtf), c.label, c.after), c.cells) << c.options;
    }
    // TR=Y: the Total column's row-percentage line shows the column
    // percentage of the totals (Poor: 4 of 30), not 100.
    Study(true, "BANNERS V4 BY V2, V0", "2,0", "PF=R TR=Y ZR=Y ZC=Y SL=N");
    EXPECT_EQ(Line(TableRows(Run()), "Poor"), (Cells{"75", "25", "", "13"}));
    Study(true, "BANNERS V4 BY V2, V0", "2,0", "PF=R TR=N ZR=Y ZC=Y SL=N");
    EXPECT_EQ(Line(TableRows(Run()), "Poor"), (Cells{"75", "25", "", "100"}));
    // Under TC the Total row has one line: the empty row between two stub
    // variables (VY=1) follows it, then the next variable, never a
    // percentage line.
    Study(true, "BANNERS V0, V4 BY V2", "2", "PF=NR TC=Y VY=1 ZR=Y ZC=Y SL=N");
    const auto rows = TableRows(Run());
    EXPECT_EQ(Line(rows, "Total"), (Cells{"16", "14"}));
    EXPECT_EQ(Line(rows, "Total", 1), (Cells{"", ""}));
    EXPECT_EQ(Line(rows, "Total", 2), (Cells{"3", "1"}));
}

// TY=I: the stub's numeric variables as a table of means. Each entry is
// its label row across the table and a blank row, then N, Mean, SD, SE and
// the letters; cells are the sex columns, the separator and the region
// columns.
TEST_F(BannersProcedureTest, TableOfMeansAgainstR) {
    // The file read whole and in three parts gives the same table.
    for (int parts : {1, 3}) {
        ForceSplitDataPassParts(parts);
        Study(true, "BANNERS V4, V6, TOTAL BY V2, V3", "2,3",
              "WT=(V7) TY=I ST=A SD=B M1=3 C1=.10 C2=.05 NE=\"N=#\" ZC=N B5=Y");
        const std::string rtf = Run();
        ForceSplitDataPassParts(0);
        ASSERT_EQ(errorFlag, 0) << errorMessage;
        ASSERT_TRUE(BracesBalance(rtf));
        const auto rows = TableRows(rtf);
        struct Case {
            const char* label;
            int after;
            Cells cells;
        } cases[] = {
            // R: d <- read.csv('d.csv'); x <- rep(d$rating, d$w)
            //    sex: g <- rep(d$sex, d$w); region: g <- rep(d$region, d$w)
            //    tapply(d$w, d$sex, sum) 26 25; tapply(d$w, d$region, sum) 12 11 28
            {"Rating", 2, {"26", "25", "", "12", "11", "28"}},
            // tapply(x, g, mean): 2.576923 3.480000 | 3.416666667 3.272727273 2.750000000
            {"Rating", 3, {"2.577", "3.480", "", "3.417", "3.273", "2.750"}},
            // tapply(x, g, sd): 1.390628 1.388044 | 1.240112409 1.618079670 1.456149158
            {"Rating", 4, {"1.391", "1.388", "", "1.240", "1.618", "1.456"}},
            // tapply(x, g, function(v) sd(v)/sqrt(length(v))):
            //    0.2727246 0.2776088 | 0.3579896167 0.4878693769 0.2751863246
            {"Rating", 5, {"0.273", "0.278", "", "0.358", "0.488", "0.275"}},
            // t.test(x[g==1], x[g==2], var.equal=TRUE)$p.value: sex 0.02452 (<= .05: upper
            // case); regions 1-2 0.8121, 1-3 0.1747, 2-3 0.3343 (none below .10)
            {"Rating", 6, {"B", "A", "", "", "", ""}},
            // Second brand, blanks left out: d <- read.csv('e.csv'); d <- d[!is.na(d$m2),]
            //    tapply(d$w, d$sex, sum) 20 20; tapply(d$w, d$region, sum) 11 6 23
            {"Second brand", 2, {"20", "20", "", "11", "6", "23"}},
            // tapply(x, g, mean): 2.10 2.25 | 2.000000000 1.666666667 2.391304348
            {"Second brand", 3, {"2.100", "2.250", "", "2.000", "1.667", "2.391"}},
            // tapply(x, g, sd): 0.8522416262 0.9665456670 | 1.0000000000 1.0327955590 0.7827184815
            {"Second brand", 4, {"0.852", "0.967", "", "1.000", "1.033", "0.783"}},
            // sd/sqrt(n): 0.1905670209 0.2161261815 | 0.3015113446 0.4216370214 0.1632080855
            {"Second brand", 5, {"0.191", "0.216", "", "0.302", "0.422", "0.163"}},
            // p: sex 0.6057; regions 1-2 0.5258, 1-3 0.2217, 2-3 0.06901 (< .10, > .05: lower case)
            {"Second brand", 6, {"", "", "", "", "c", "b"}},
            // The Total entry: weighted counts, and percent of the 51 weighted records (sum(d$w)).
            {"Total", 0, {"26", "25", "", "12", "11", "28"}},
            {"Total", 1, {"51.0", "49.0", "", "23.5", "21.6", "54.9"}},
        };
        for (const Case& c : cases)
            EXPECT_EQ(Line(rows, c.label, c.after), c.cells)
                << c.label << " +" << c.after << " parts " << parts;
        // Column letters in the code row; the weighted record count in NE.
        EXPECT_NE(rtf.find("N=51\\cell"), std::string::npos);
        const auto heading = std::find_if(rows.begin(), rows.end(),
                                          [](const Cells& r) { return r.size() > 2 && r[2] == "Male"; });
        ASSERT_NE(heading, rows.end());
        EXPECT_EQ(Cells(heading[1].begin() + 2, heading[1].end()), (Cells{"A", "B", "", "A", "B", "C"}));
        EXPECT_NE(rtf.find("Significance Tests Between Columns:   Lower case: p<.1   Upper case: p<.05"),
                  std::string::npos);
        EXPECT_EQ(rtf.find("not available"), std::string::npos);
    }
}

// Unweighted, one record per column (categories from the ID field): a
// mean of one value, no SD or SE (the empty-cell text), and no letters.
TEST_F(BannersProcedureTest, TableOfMeansWithOneCasePerColumn) {
    Study(true, "BANNERS V4 BY V1", "1", "TY=I ST=A SD=B M1=1 CC=D B5=Y EW=Y CW=.5");
    const std::string rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    ASSERT_TRUE(BracesBalance(rtf));
    const auto rows = TableRows(rtf);
    // Records 1, 2, 3 rate 4, 5 and 4.
    const Cells n = Line(rows, "Rating", 2), mean = Line(rows, "Rating", 3), sd = Line(rows, "Rating", 4),
                se = Line(rows, "Rating", 5);
    ASSERT_GE(mean.size(), 3u);
    EXPECT_EQ(Cells(n.begin(), n.begin() + 3), (Cells{"1", "1", "1"}));
    EXPECT_EQ(Cells(mean.begin(), mean.begin() + 3), (Cells{"4.0", "5.0", "4.0"}));
    for (const Cells& row : {sd, se})
        for (const std::string& cell : row)
            EXPECT_EQ(cell, "---");
    EXPECT_EQ(rtf.find("\\cell a\\cell"), std::string::npos);
}

TEST_F(BannersProcedureTest, TableOfMeansNeedsANumericCriterion) {
    Study(true, "BANNERS TOTAL BY V2", "2", "TY=R");
    const std::string rtf = Run();
    EXPECT_NE(rtf.find("Criterion Variables Must Be Numeric"), std::string::npos);
}

TEST_F(BannersProcedureTest, TableOfMeansEscapesLabelsAndStops) {
    Study(true, "BANNERS V4 BY V5", "5", "TY=I ST=A SD=Y SH=\"Rated {by} # cases\"");
    const std::string rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    EXPECT_TRUE(BracesBalance(rtf));
    EXPECT_NE(rtf.find("Alpha \\{A\\}"), std::string::npos);
    // The supplemental heading with the number of records (30).
    EXPECT_NE(rtf.find("Rated \\{by\\} 30 cases\\par \\par "), std::string::npos);
    EXPECT_NE(rtf.find("Brands \\\\ mentioned"), std::string::npos);

    RunContext& stopped = NewRun();
    stopped.Control.RequestStop();
    std::remove((project.Path() + "/analyst.rtf").c_str());
    RunBannerTables(stopped);
    std::string text;
    EXPECT_FALSE(ReadWholeFile(project.Path() + "/analyst.rtf", text));
    EXPECT_EQ(stopped.Errors.ErrorFlag, 0);
}

// Which statistics rows an entry has: AF's letters, else N and Mean with SD
// and SE as SD says; the tests always show the Mean.
TEST_F(BannersProcedureTest, TableOfMeansRowsByOption) {
    struct Case {
        const char* options;
        Cells rows;
    } cases[] = {
        {"SD=B", {"N", "Mean", "SD", "SE"}},
        {"SD=N", {"N", "Mean"}},
        {"AF=SE", {"SD", "SE"}},
        {"AF=X", {"N"}},
        {"SD=B AF=NM", {"N", "Mean"}},
        {"ST=T C1=.5 AF=N", {"N", "Mean"}},
    };
    for (const Case& c : cases) {
        Study(true, "BANNERS V4 BY V2", "2", std::string("TY=I ") + c.options);
        const std::string rtf = Run();
        ASSERT_EQ(errorFlag, 0) << errorMessage;
        EXPECT_EQ(StatisticsRows(TableRows(rtf), "Rating"), c.rows) << c.options;
    }
}

// A table of means reads the stored defaults and its own text by its own
// keys and letters: SD=S is the SD; SD and AF choose the rows text by text,
// so the procedure's SD adds to a stored AF (and SD=Q recomputes them from
// the code the stored text left); MM turns the means tests off, and with
// them the code row.
TEST_F(BannersProcedureTest, TableOfMeansReadsItsOwnKeys) {
    const std::string shipped(kShippedBannerDefaults);
    struct Case {
        std::string stored;
        const char* own;
        Cells rows;
        bool codeRow;
    } cases[] = {
        {"", "SD=S", {"N", "Mean", "SD"}, false},
        {shipped + " AF=NM", "SD=B", {"N", "Mean", "SD", "SE"}, false},
        {shipped + " AF=NM", "SD=N", {"N", "Mean"}, false},
        {shipped + " AF=NMD", "SD=Q", {"N", "Mean"}, false},
        {"", "ST=M MM=Y PC=N", {"N", "Mean"}, false},
        {"", "ST=M PC=N C1=.5", {"N", "Mean"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored + " / " + c.own);
        settings.DefaultOptions[4] = c.stored;
        Study(true, "BANNERS V4 BY V2", "2", std::string("TY=I ") + c.own);
        const std::string rtf = Run();
        ASSERT_EQ(errorFlag, 0) << errorMessage;
        const auto rows = TableRows(rtf);
        EXPECT_EQ(StatisticsRows(rows, "Rating"), c.rows);
        // The row under the category headings (Male, Female).
        const auto heading = std::find_if(rows.begin(), rows.end(),
                                          [](const Cells& r) { return r.size() > 3 && r[2] == "Male"; });
        ASSERT_NE(heading, rows.end());
        ASSERT_NE(heading + 1, rows.end());
        const Cells below = heading[1].size() > 2 ? Cells(heading[1].begin() + 2, heading[1].end()) : Cells{};
        EXPECT_EQ(below == (Cells{"A", "B"}), c.codeRow) << rtf;
    }
}

// MM: the Mean row holds each cell's largest value and the SD and SE rows
// its smallest; there are no letters, even with the tests asked for.
TEST_F(BannersProcedureTest, TableOfMeansLargestAndSmallestValues) {
    Study(true, "BANNERS V4 BY V3", "3", "TY=I MM=Y ST=A SD=B M1=0 PC=N");
    const std::string rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    const auto rows = TableRows(rtf);
    // Ratings by region (records of the fixture): North 8 records, 2..5;
    // South 7, 1..5; West 15, 1..5.
    EXPECT_EQ(Line(rows, "Rating", 2), (Cells{"8", "7", "15"}));
    EXPECT_EQ(Line(rows, "Rating", 3), (Cells{"5", "5", "5"}));
    EXPECT_EQ(Line(rows, "Rating", 4), (Cells{"2", "1", "1"}));
    EXPECT_EQ(Line(rows, "Rating", 5), (Cells{"2", "1", "1"}));
    EXPECT_EQ(rtf.find("Significance"), std::string::npos);
}

// Where an entry's label stands. SL=N: in the stub cells of its statistics
// rows, a line each, left-aligned; TS=Y cuts a longer label to those rows.
// KY=Y names the statistics above the stub.
TEST_F(BannersProcedureTest, TableOfMeansStubLabelsAndKey) {
    // A stub two lines wide for "Second brand" at LW=.8 (1,152 twips).
    Study(true, "BANNERS V6 BY V2", "2", "TY=I SD=B SL=N LW=.8 EW=Y KY=Y");
    std::string rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    auto rows = TableRows(rtf);
    std::vector<std::string> stub;
    std::size_t first = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].size() > 3 && rows[i][2] == "12" && rows[i][3] == "11") {
            first = i; // the N row: 12 men and 11 women named a second brand
            break;
        }
    ASSERT_GT(first, 0u) << rtf;
    for (std::size_t i = first; i < first + 4; ++i)
        stub.push_back(rows[i][0]);
    EXPECT_EQ(stub, (Cells{"Second", "brand", "", ""}));
    EXPECT_NE(rtf.find("\\ql Second\\cell"), std::string::npos);
    // The key over the stub: one line per statistic shown.
    EXPECT_NE(rtf.find("\\intbl \\ql Number\\line Mean\\line SD\\line SE\\cell"), std::string::npos);

    // One statistic: the label cut to one line, ending in dots.
    Study(true, "BANNERS V6 BY V2", "2", "TY=I AF=M SL=N LW=.8 EW=Y TS=Y");
    rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    rows = TableRows(rtf);
    std::string cut;
    for (const Cells& row : rows)
        if (row.size() > 3 && row[2] == "1.92" && row[3] == "2.36") cut = row[0]; // the Mean row
    // Cut to the stub's width (dots follow with the TruncateDots setting).
    EXPECT_EQ(cut.rfind("Second", 0), 0u) << cut;
    EXPECT_LT(cut.size(), std::string("Second brand").size()) << cut;
    EXPECT_EQ(rtf.find("brand\\cell"), std::string::npos);
}

// Options that leave no statistic row (the stored AF=DE, then SD=N) print
// what is left: the headings, each entry's label on its own lines (one
// line cut with TS, the label row with SL), the Total's rows, and a line
// that says no statistic was asked for; the run ends as any other.
TEST_F(BannersProcedureTest, TableOfMeansWithNoStatisticRows) {
    struct Case {
        const char* options;
        Cells stub; // the stub texts from the label's first line on (a blank row between entries)
    } cases[] = {
        {"SL=N LW=.8 EW=Y", {"Second", "brand", "", "Total", "Percent"}},
        {"SL=N LW=.8 EW=Y KY=Y", {"Second", "brand", "", "Total", "Percent"}},
        {"SL=N LW=.8 EW=Y TS=Y", {"", "", "Total", "Percent"}},
        {"SL=Y", {"Second brand", "", "", "Total", "Percent"}},
        {"SL=Y KY=Y", {"Second brand", "", "", "Total", "Percent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        settings.DefaultOptions[4] = std::string(kShippedBannerDefaults) + " AF=DE";
        Study(true, "BANNERS V6, TOTAL BY V2", "2", std::string("TY=I SD=N AT=N ") + c.options);
        const std::string rtf = Run();
        ASSERT_EQ(errorFlag, 0) << errorMessage;
        ASSERT_FALSE(rtf.empty());
        EXPECT_TRUE(BracesBalance(rtf));
        EXPECT_NE(rtf.find("No cell statistics were asked for."), std::string::npos);
        const auto rows = TableRows(rtf);
        std::size_t first = 0;
        while (first < rows.size() && (rows[first].empty() || rows[first][0].rfind("Second", 0) != 0))
            ++first;
        ASSERT_LT(first, rows.size()) << rtf;
        Cells stub;
        for (std::size_t i = first; i < rows.size() && stub.size() < c.stub.size(); ++i) {
            stub.push_back(rows[i][0]);
            // An entry's rows hold no figures.
            if (stub.size() + 2 <= c.stub.size()) {
                for (std::size_t k = 1; k < rows[i].size(); ++k)
                    EXPECT_EQ(rows[i][k], "") << rows[i][0];
            }
        }
        if (std::string_view(c.options).find("TS=Y") != std::string_view::npos) {
            // Cut to the stub's width (dots follow with the TruncateDots setting).
            EXPECT_LT(stub[0].size(), std::string("Second brand").size()) << stub[0];
            stub[0].clear();
        }
        EXPECT_EQ(stub, c.stub);
        // The Total's count row: 30 records, 16 men and 14 women.
        EXPECT_EQ(Line(rows, "Total"), (Cells{"16", "14"}));
    }
}

// Category headings wrapped to the column, at most A1 lines (the last one
// cut), and with BL=Y aligned at the bottom of the tallest.
TEST_F(BannersProcedureTest, TableOfMeansHeadingLines) {
    struct Case {
        const char* options;
        const char* poor;     // the heading of the column "Poor"
        const char* veryGood; // of "Very good"
    } cases[] = {
        {"A1=3 BL=Y", "\\line Poor", "Very\\line good"},
        {"A1=3 BL=N", "Poor", "Very\\line good"},
        // The label's two lines put together and cut to the column (dots
        // follow with the TruncateDots setting).
        {"A1=1 BL=Y", "Poor", "Very "},
    };
    for (const Case& c : cases) {
        Study(true, "BANNERS V6 BY V4", "4", std::string("TY=I SD=N CW=.4 CS=0 ") + c.options);
        const std::string rtf = Run();
        ASSERT_EQ(errorFlag, 0) << errorMessage;
        const std::size_t at = rtf.find("Poor\\cell");
        ASSERT_NE(at, std::string::npos) << c.options;
        const std::size_t start = rtf.rfind("\\qc ", at);
        ASSERT_NE(start, std::string::npos);
        const std::string row = rtf.substr(start + 4, rtf.find("\\row", at) - start - 4);
        EXPECT_EQ(row.substr(0, row.find("\\cell ")), c.poor) << c.options << ": " << row;
        EXPECT_NE(row.find(std::string("\\cell ") + c.veryGood + "\\cell "), std::string::npos)
            << c.options << ": " << row;
    }
}

namespace {

// The stub entries of a table of means in their order: each entry's label
// row (one cell spanning the table) and the Total entry's row.
Cells StubEntries(const std::vector<Cells>& rows) {
    Cells entries;
    for (const Cells& row : rows) {
        if (row.size() == 1 && !row[0].empty()) entries.push_back(row[0]);
        if (row.size() > 1 && row[0] == "Total") entries.push_back(row[0]);
    }
    return entries;
}

} // namespace

// A criterion is averaged alone: the members of an MR group on the stub are
// rows of their own; AT puts one Total entry first (TP=F) or last, in place
// of any the list holds; MEAN, like TOTAL, is a Total entry.
TEST_F(BannersProcedureTest, TableOfMeansStubEntries) {
    struct Case {
        const char* command;
        const char* options;
        Cells entries;
    } cases[] = {
        {"BANNERS V4, V5, V6 BY V2", "MR=(V5-V6)", {"Rating", "Brands \\\\ mentioned", "Second brand"}},
        {"BANNERS V4, V6 BY V2", "AT=Y TP=F", {"Total", "Rating", "Second brand"}},
        {"BANNERS V4, V6 BY V2", "AT=Y TP=L", {"Rating", "Second brand", "Total"}},
        {"BANNERS V4, TOTAL, V6 BY V2", "AT=Y TP=F", {"Total", "Rating", "Second brand"}},
        {"BANNERS V4, TOTAL, V6 BY V2", "AT=N", {"Rating", "Total", "Second brand"}},
        // MEAN is a total entry on a stub of means, where it stands.
        {"BANNERS V4, MEAN, V6 BY V2", "AT=N", {"Rating", "Total", "Second brand"}},
        {"BANNERS MEAN, V6 BY V2", "", {"Total", "Second brand"}},
    };
    for (const Case& c : cases) {
        Study(true, c.command, "2", std::string("TY=I SD=N ") + c.options);
        const std::string rtf = Run();
        ASSERT_EQ(errorFlag, 0) << errorMessage;
        EXPECT_EQ(StubEntries(TableRows(rtf)), c.entries) << c.command << " " << c.options;
    }
    // The second member's own cells: d <- read.csv('d.csv'); tapply(!is.na(d$m2), d$sex, sum): 12 11
    Study(true, "BANNERS V5, V6 BY V2", "2", "TY=I SD=N MR=(V5-V6)");
    EXPECT_EQ(Line(TableRows(Run()), "Second brand", 2), (Cells{"12", "11"}));
}

// Only ST=T, M and A test the means; ST=P (percentages) letters nothing and
// shows no code row.
TEST_F(BannersProcedureTest, TableOfMeansTestsOnlyForMeans) {
    struct Case {
        const char* st;
        bool tested;
    } cases[] = {{"T", true}, {"M", true}, {"A", true}, {"P", false}, {"N", false}, {"C", false}};
    for (const Case& c : cases) {
        // Sex differs at p = 0.0245 (R: t.test(rating ~ sex, d, var.equal=TRUE)), below C1.
        Study(true, "BANNERS V4 BY V2", "2", std::string("TY=I SD=N PC=N C1=.5 ST=") + c.st);
        const std::string rtf = Run();
        ASSERT_EQ(errorFlag, 0) << errorMessage;
        const auto rows = TableRows(rtf);
        bool codeRow = false, letters = false;
        for (const Cells& row : rows) {
            codeRow = codeRow || (row.size() > 3 && row[2] == "A" && row[3] == "B");
            // Lower case: no C2 level given.
            letters = letters || (row.size() > 3 && row[2] == "b" && row[3] == "a");
        }
        EXPECT_EQ(codeRow, c.tested) << c.st;
        EXPECT_EQ(letters, c.tested) << c.st;
        EXPECT_EQ(rtf.find("Significance Tests") != std::string::npos, c.tested) << c.st;
    }
}

// A weight variable alone (WT=(V7)) weights the records and nothing else:
// the Total column counts every weighted record of the row and the row
// percentages are of it, as in the unweighted table.
TEST_F(BannersProcedureTest, AWeightVariableKeepsTheTableItsBases) {
    Study(true, "BANNERS V4 BY V6, TOTAL", "6,0", "WT=(V7) PF=NR DP=1 ZR=Y ZC=Y");
    const std::string rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    const auto rows = TableRows(rtf);
    // R: d <- read.csv('d.csv'); t <- xtabs(w ~ rating + addNA(m2), d); rowSums(t) 9 13 9 8 12
    //    t: Poor 0 2 0 (7 with no second brand); Fair 2 3 8
    //    round(100*t/rowSums(t),4): Poor 0 22.2222 0; Fair 15.3846 23.0769 61.5385
    EXPECT_EQ(Line(rows, "Poor"), (Cells{"0", "2", "0", "", "9"}));
    EXPECT_EQ(Line(rows, "Poor", 1), (Cells{"0.0", "22.2", "0.0", "", "100.0"}));
    EXPECT_EQ(Line(rows, "Fair"), (Cells{"2", "3", "8", "", "13"}));
    EXPECT_EQ(Line(rows, "Fair", 1), (Cells{"15.4", "23.1", "61.5", "", "100.0"}));
}

// A code weight beyond the single-precision range would fill its column
// with infinite counts and undefined percentages and means: the table is
// refused with a line that names the weight, in a banner table, a table of
// means and a MAP alike. The largest weights within the range keep every
// figure finite.
TEST_F(BannersProcedureTest, ACodeWeightTooLargeIsRefused) {
    struct Case {
        const char* options;
        const char* refusal; // empty: the table is printed
    } cases[] = {
        {"WT=(V3 1=1E40) PF=NC ST=A SD=B",
         "The code weight V3 1=1E40 is too large: a weight must lie between -3.4E+38 and 3.4E+38."},
        {"WT=(V3 1=2, 2=-1E40) PF=NC SD=B",
         "The code weight V3 2=-1E40 is too large: a weight must lie between -3.4E+38 and 3.4E+38."},
        {"TY=I WT=(V3 1=1E40) ST=A SD=B",
         "The code weight V3 1=1E40 is too large: a weight must lie between -3.4E+38 and 3.4E+38."},
        // A later pair for the column replaces the refused one.
        {"WT=(V3 1=1E40, 1=2) PF=NC SD=B", ""},
        {"WT=(V3 1=3E38, 2=3E38, 3=3E38) PF=NC ST=A SD=B", ""},
        {"TY=I WT=(V3 1=3E38, 2=3E38, 3=3E38) ST=A SD=B", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Study(true, "BANNERS V4, MEAN BY V3", "3", c.options);
        const std::string rtf = Run();
        ASSERT_EQ(errorFlag, 0) << errorMessage;
        ASSERT_FALSE(rtf.empty());
        EXPECT_TRUE(BracesBalance(rtf));
        if (*c.refusal) {
            EXPECT_NE(rtf.find(c.refusal), std::string::npos) << rtf;
            EXPECT_EQ(rtf.find("\\row"), std::string::npos) << "no table";
        } else {
            EXPECT_NE(rtf.find("North"), std::string::npos);
        }
        // No figure of the document is infinite or undefined.
        for (const Cells& row : TableRows(rtf))
            for (const std::string& cell : row)
                for (const char* word : {"Inf", "inf", "NaN", "nan"})
                    EXPECT_EQ(cell.find(word), std::string::npos) << cell;
        for (const char* word : {"Inf", "NaN", "nan"})
            EXPECT_EQ(rtf.find(word), std::string::npos) << word;
    }
}

// Code weights with a Total column first and TP=L: there is no variable
// before it to rebuild its mean from, so it keeps the mean it was counted
// with (every record at weight 1) instead of printing none.
TEST_F(BannersProcedureTest, AFirstTotalColumnUnderCodeWeightsKeepsItsMean) {
    Study(true, "BANNERS V4, MEAN BY TOTAL, V2", "0,2", "WT=(V2 1=2) TP=L PF=N SD=N M1=3 B5=Y ZR=Y ZC=Y");
    const std::string rtf = Run();
    ASSERT_EQ(errorFlag, 0) << errorMessage;
    // R: d <- read.csv('d.csv'); mean(d$rating) 3.166666667; tapply(d$rating, d$sex, mean) 2.875 3.500
    EXPECT_EQ(Line(TableRows(rtf), "Mean"), (Cells{"3.167", "", "2.875", "3.500"}));
}
