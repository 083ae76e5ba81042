// CORRELATE run on small studies through its run context: the Pearson
// matrix with its table of variables, weights, blanks and a constant
// variable; the Spearman matrix; reliability; scattergrams read back
// through the chart window's reader.

#include "analysis/procedures/ttests/Correlate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "results/GraphFile.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// 1 BEFORE N4.1, 2 AFTER N4.1, 3 WT N1, 4 FLAT N2 (44 where given);
// 16 records of 11 characters.
constexpr const char* kScores[] = {
    "12.511.0144", "14.114.9244", " 9.8 8.1144", "11.210.0144", "15.613.2144", "13.313.6144",
    "10.9 9.5244", "12.012.0144", "16.413.1144", "11.710.4144", "13.911.6144", "14.812.9144",
    "    12.01  ", "11.1abc 144", "10.2 9.6 44", "    10.0144",
};

class CorrelateTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        settings.GraphMaxCells = 10000;
        procedure->ProcedureType = 14;
    }

    void Variables(std::initializer_list<std::pair<const char*, const char*>> names, int width) {
        int n = 0;
        for (const auto& [name, question] : names) {
            ++n;
            codebook->VarNames[n] = name;
            codebook->VarFormats[n] = "N" + std::to_string(width);
            codebook->VarStartColumns[n] = 1 + (n - 1) * width;
            codebook->VarQuestions[n] = question;
            procedure->VarOriginalNumbers[static_cast<std::size_t>(n)] = n;
        }
        codebook->VarCount = static_cast<int16_t>(n);
    }
    void Scores() {
        Variables({{"BEFORE", "Score before"}, {"AFTER", "Score after"}, {"WT", ""}, {"FLAT", "Always 44"}},
                  4);
        codebook->VarFormats[3] = "N1";
        codebook->VarStartColumns[3] = 9;
        codebook->VarFormats[4] = "N2";
        codebook->VarStartColumns[4] = 10;
        std::string data;
        for (const char* r : kScores)
            data += std::string(r) + "\r\n";
        procedure->DataPath = project.Write("Scores.dat", data);
    }
    std::string Run(const std::string& list, const std::string& options) {
        procedure->CurrentVariable2 = list;
        procedure->ProcedureOptions = options;
        NewRun();
        RunCorrelation(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }
    void ExpectPieces(std::initializer_list<const char*> pieces) {
        for (const char* piece : pieces)
            EXPECT_TRUE(Has(piece)) << piece << "\n" << rtf;
    }
};

TEST_F(CorrelateTest, PearsonMatrixAgreesWithR) {
    // B <- c(12.5,14.1,9.8,11.2,15.6,13.3,10.9,12.0,16.4,11.7,13.9,14.8,NA,11.1,10.2,NA)
    // A <- c(11.0,14.9,8.1,10.0,13.2,13.6,9.5,12.0,13.1,10.4,11.6,12.9,12.0,NA,9.6,10.0); R <- 1:16
    // For each pair, over the records where both are given:
    //   r <- cor(x, y); n; (1-r^2)/sqrt(n); t <- r*sqrt((n-2)/(1-r^2)); 2*pt(-abs(t), n-2)
    //   B, A:      13  0.8392398867  0.08200588206  5.118870219  0.0003340577467
    //   Record, B: 14 -0.06900987542 0.2659884469  -0.2396285008 0.8146624423
    //   Record, A: 15 -0.1516394125  0.2522617324  -0.5531402575 0.5895536272
    // c(mean(B,na.rm=T), sd(B,na.rm=T), mean(A,na.rm=T),
    // sd(A,na.rm=T)): 12.67857143 2.047579649 11.46 1.870752331
    Scores();
    EXPECT_EQ(Run("0,1,2,4", "DS=Y SC=Y CC=Y NC=Y SE=Y TT=Y PR=Y DP=3 LB=E"), "");
    ExpectPieces({"Variables in the Analysis - Descriptive Statistics\\par \\par ",
                  "V1\\tab Score before\\tab 14\\tab 12.679\\tab 2.048\\par ",
                  "V2\\tab Score after\\tab 15\\tab 11.460\\tab 1.871\\par ",
                  "V0\\tab Record\\tab 16\\tab 8.500", "Pearson's Product-Moment Correlation Matrix",
                  // Row AFTER: r with Record and with BEFORE, then the diagonal.
                  " r \\cell -.152\\cell .839\\cell \\cell ", " N \\cell 15\\cell 13\\cell \\cell ",
                  "SE \\cell 0.252\\cell 0.082\\cell \\cell ", " t \\cell 0.553\\cell 5.119\\cell \\cell ",
                  " p \\cell .590\\cell .000\\cell \\cell ",
                  // Row BEFORE: the pair with Record.
                  " r \\cell -.069\\cell \\cell \\cell ", " t \\cell 0.240\\cell \\cell \\cell ",
                  " p \\cell .815\\cell \\cell \\cell ",
                  // Row FLAT: no r, so no SE, t or p either.
                  " r \\cell ---\\cell ---\\cell ---\\cell ", " t \\cell ---\\cell ---\\cell ---\\cell ",
                  " p \\cell ---\\cell ---\\cell ---\\cell "});
    EXPECT_FALSE(Has("99.9999"));
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    EXPECT_EQ(run->Procedure.PassCount, 0);
}

TEST_F(CorrelateTest, TheMatrixAndReliabilityDoNotDependOnTheDescriptives) {
    // Without DS the variables' means and variances are not kept: the
    // matrix and the reliability figures stay as they are with them.
    Scores();
    procedure->WeightVariable = "3";
    const std::string matrix = "Pearson's Product-Moment Correlation Matrix";
    for (const char* reliability : {"CA=N", "CA=Y"}) {
        SCOPED_TRACE(reliability);
        const std::string options = std::string("SC=Y CC=Y NC=Y SE=Y TT=Y PR=Y DP=3 ") + reliability;
        EXPECT_EQ(Run("0,1,2,4", "DS=Y " + options), "");
        ASSERT_NE(rtf.find(matrix), std::string::npos);
        const std::string with = rtf.substr(rtf.find(matrix));
        EXPECT_EQ(Run("0,1,2,4", "DS=N " + options), "");
        EXPECT_FALSE(Has("Descriptive Statistics"));
        ASSERT_NE(rtf.find(matrix), std::string::npos);
        EXPECT_EQ(rtf.substr(rtf.find(matrix)), with);
        EXPECT_EQ(Has("Cronbach's Alpha = "), std::string(reliability) == "CA=Y");
    }
}

TEST_F(CorrelateTest, WeightsCountAsReplicatedRecords) {
    // wt <- c(1,2,1,1,1,1,2,1,1,1,1,1,1,1,1,1); Bw <- rep(B, wt); Aw <- rep(A, wt)
    // pairs: 15, cor 0.8327471668; c(mean(Bw, na.rm=T), sd(Bw, na.rm=T)): 12.65625 1.994649092
    Scores();
    procedure->WeightVariable = "3";
    EXPECT_EQ(Run("1,2", "DS=Y SC=Y CC=Y NC=Y PR=N DP=3"), "");
    ExpectPieces({"\\tab Score before\\tab 16\\tab 12.656\\tab 1.995\\par ",
                  " r \\cell .833\\cell \\intbl \\row", " N \\cell 15\\cell \\intbl \\row"});
}

TEST_F(CorrelateTest, ScattergramsReadBackThroughTheChartReader) {
    Scores();
    procedure->ProcedureTitle = "Scores (#) compared";
    EXPECT_EQ(Run("1,2", "SC=N"), "");
    ASSERT_EQ(Blocks().size(), 2u);
    const GraphRead first = ReadPlotText(graph, 0, false);
    ASSERT_TRUE(first.Valid) << first.Error;
    EXPECT_EQ(first.Chart.Name, "Scattergram: BEFORE - By - AFTER");
    EXPECT_EQ(first.Chart.GraphType, 9);
    EXPECT_TRUE(first.Chart.XY);
    EXPECT_EQ(first.Chart.Title, "Scores  compared"); // two variables: the title, "(#)" taken out
    EXPECT_EQ(first.Chart.BottomTitle, "AFTER");
    EXPECT_EQ(first.Chart.LeftTitle, "BEFORE");
    // Records 1..12 and 15 have both scores.
    ASSERT_EQ(first.Chart.Series * first.Chart.Points, 13);
    EXPECT_EQ(ReadPlotText(graph, 1, false).Chart.Name, "Scattergram: AFTER - By - BEFORE");

    // Three variables: six blocks in order, titled by the two names; the
    // record number has no name and counts 1, 2, 3, ...
    procedure->ProcedureTitle.clear();
    EXPECT_EQ(Run("0,1,2", "SC=N"), "");
    std::vector<std::string> names;
    for (const auto& block : Blocks())
        names.push_back(block.front());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Scattergram:  - By - BEFORE", "Scattergram:  - By - AFTER",
                                        "Scattergram: BEFORE - By - ", "Scattergram: BEFORE - By - AFTER",
                                        "Scattergram: AFTER - By - ", "Scattergram: AFTER - By - BEFORE"}));
    EXPECT_EQ(Blocks()[3][4], "BEFORE & AFTER");
    EXPECT_NE(graph.find("\t 1 \t 12.5 \r\n\t 2 \t 14.1 \r\n"), std::string::npos) << graph;

    // An estimate of 16 * 13 / 12 + 2 = 19 records: 3 variables make 22
    // cells, 2 variables 21.
    settings.GraphMaxCells = 21;
    const std::string before = graph;
    EXPECT_EQ(Run("0,1,2", "SC=N"), "");
    EXPECT_EQ(graph, before); // not written: the earlier file stays
    EXPECT_EQ(Run("1,2", "SC=N"), "");
    EXPECT_EQ(Blocks().size(), 2u);
}

TEST_F(CorrelateTest, SpearmanMatrixAgreesWithR) {
    // i <- 1:30; x <- ((7*i) %% 31) %/% 3; y <- (11*i) %% 29; y[30] <- NA
    // cor.test(x, y, method="spearman", exact=FALSE): rho = -0.03116525201, p = 0.8724979947,
    //   t = sqrt(27) rho / sqrt(1 - rho^2) = -0.1620181007;  the constant 5 has no rank correlation.
    Variables({{"X", "Ranked x"}, {"Y", "Ranked y"}, {"C", "Constant"}}, 2);
    std::string data;
    for (int i = 1; i <= 30; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%2d%2s 5\r\n", ((7 * i) % 31) / 3,
                      i == 30 ? "  " : std::to_string((11 * i) % 29).c_str());
        data += line;
    }
    procedure->DataPath = project.Write("Ranks.dat", data);
    EXPECT_EQ(Run("1,2,3", "TY=S SC=Y CC=Y NC=Y TT=Y PR=Y DP=3 LB=N"), "");
    ExpectPieces({"Variables in the Analysis\\par \\par ", "V1\\tab X\\tab 30\\par ",
                  "V2\\tab Y\\tab 29\\par ", "Spearman's Rank-Difference Correlation Matrix",
                  "rs \\cell -.031\\cell \\cell \\intbl ", " N \\cell 29\\cell \\cell \\intbl ",
                  " t \\cell 0.162\\cell \\cell \\intbl ", " p \\cell .872\\cell \\cell \\intbl ",
                  "rs \\cell ---\\cell ---\\cell \\intbl ", " t \\cell ---\\cell ---\\cell \\intbl "});
    EXPECT_FALSE(Has(".500\\cell ")); // not the 0.5 of tied ranks
    EXPECT_TRUE(graph.empty());       // no scattergrams for ranks
}

TEST_F(CorrelateTest, ReliabilityOfDichotomousItems) {
    // I <- cbind(c(1,1,0,1,0,1,1,0,1,1), c(1,0,0,1,0,1,1,0,1,0), c(0,1,0,1,0,1,1,1,1,0),
    //            c(1,1,0,1,1,1,0,0,1,1)); k <- 4; R <- cor(I); rbar <- mean(R[upper.tri(R)])
    // k*rbar/(1+(k-1)*rbar) = 0.6784851405;  T <- rowSums(I); M <- mean(T); V <- var(T)
    // c(M, sqrt(V)) = 2.5 1.433720878;  (k/(k-1))*(1-M*(k-M)/(k*V)) = 0.7252252252
    // h <- cor(I[,1]+I[,3], I[,2]+I[,4]); 2*h/(1+h) = 0.7355601156
    Variables({{"I1", ""}, {"I2", ""}, {"I3", ""}, {"I4", ""}}, 1);
    procedure->DataPath = project.Write(
        "Items.dat", "1101\r\n1011\r\n0000\r\n1111\r\n0001\r\n1111\r\n1110\r\n0010\r\n1111\r\n1001\r\n");
    EXPECT_EQ(Run("1,2,3,4", "DS=Y SC=N CA=Y DP=3"), "");
    ExpectPieces({"\\tab Correct items\\tab 10\\tab 2.500\\tab 1.434\\par ", "Cronbach's Alpha = .678\\par ",
                  "Kuder-Richardson KR21 = .725\\par ", "Spearman-Brown Split-Half = .736\\par "});

    // Scores are not items of 0 and 1: alpha only.
    Scores();
    EXPECT_EQ(Run("1,2", "SC=N CA=Y DP=3"), "");
    // r <- 0.8392398867 (cor(B, A) over the 13 pairs); 2*r/(1+r) = 0.9125940
    EXPECT_TRUE(Has("Cronbach's Alpha = .913")) << rtf;
    EXPECT_FALSE(Has("Kuder-Richardson"));
}

TEST_F(CorrelateTest, TheMatrixIsZoomedOnce) {
    // At 50 % the 10-point list is set at 5 points, and so is the matrix (not
    // at 2), with its columns half as wide: label 1.5 in, statistic 300, step
    // (.1 + .7) in.
    Scores();
    settings.LocalZoom = -1;
    EXPECT_EQ(Run("1,2", "ZF=50 SC=Y CC=Y NC=Y LW=1.5 CS=.1 CW=.7"), "");
    ExpectPieces({"Pearson's Product-Moment Correlation Matrix\\par \\par \\plain \\f0\\fs10 ",
                  "\\trowd\\trgaph0\\trleft-0 \\cellx1080\\cellx1380\\clbrdrb\\brdrs\\brdrw20\\cellx1956"});
    EXPECT_FALSE(Has("\\fs4 "));
}

TEST_F(CorrelateTest, OneVariableSaysSoAndStopLeavesNoDocument) {
    Scores();
    EXPECT_EQ(Run("1", "SC=Y"), "");
    EXPECT_TRUE(Has("Fewer Than Two Variables For Analysis"));
    EXPECT_FALSE(Has("Correlation Matrix"));

    // A stopped run leaves the document before it as it was.
    const std::string before = rtf;
    procedure->CurrentVariable2 = "1,2";
    NewRun();
    run->Control.RequestStop();
    RunCorrelation(*run);
    ReadResults();
    EXPECT_EQ(rtf, before);
}

} // namespace
