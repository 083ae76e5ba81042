// MAP's analysis pass on a Map work file and the finished document of the
// table pass: the eigenvalue and point summaries against R, the label
// summary, the size check, and a document that always ends whole.

#include "analysis/procedures/components/PerceptualMap.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedures/banners/MapWorkFile.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

class PerceptualMapTest : public ProcedureRunTest {
protected:
    // The table pass's document and work file, then the analysis pass.
    std::string Run(const MapWorkFile& map, const std::string& options) {
        procedure->ProcedureType = kProcMap;
        procedure->ProcedureOptions = options;
        procedure->ProcedureTitle = "Brands by region";
        procedure->TOCEntry = "Brands by region\t 1";
        project.Write("analyst.rtf", "{\\rtf1 banner table\\par }");
        EXPECT_TRUE(WriteMapWorkFile(project.Path() + "/analyst-Map", map));
        NewRun();
        RunCorrespondenceAnalysis(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    static MapWorkFile SampleMap() {
        MapWorkFile map;
        map.PagePosition = 4000;
        map.RowsA = {"North", "South", "East", "West"};
        map.ColumnsC = {"Alpha", "Beta", "Gamma"};
        map.RowsB = {"Online"};
        map.AC = {{20, 5, 3}, {10, 15, 8}, {2, 6, 25}, {4, 9, 12}};
        map.BC = {{7, 7, 7}};
        return map;
    }
};

TEST_F(PerceptualMapTest, SummariesAgreeWithR) {
    EXPECT_EQ(Run(SampleMap(), "DG=4 AB=Y PL=A"), "");
    EXPECT_TRUE(rtf.starts_with("{\\rtf1 banner table\\par \\page ")) << rtf.substr(0, 80);
    EXPECT_TRUE(rtf.ends_with("}\r\n"));
    // R: tab <- matrix(c(20,5,3,10,15,8,2,6,25,4,9,12), nrow=4, byrow=TRUE)
    //   P <- tab/sum(tab); r <- rowSums(P); c <- colSums(P)
    //   S <- (P - r %o% c)/sqrt(r %o% c); s <- svd(S); s$d^2: 0.337175458474 0.0706966383449
    //   chisq.test(tab)$statistic/sum(tab): 0.407872096819
    //   G <- (s$v %*% diag(s$d))/sqrt(c): G[1,1] -0.79290248810, G[3,2] 0.1679026382
    //   100*c*G[,1]^2/s$d[1]^2: 56.40779768058 ...; G[,1]^2/rowSums(G[,1:2]^2): 0.9527562251544 ...
    //   F <- (s$u %*% diag(s$d))/sqrt(r): F[1,1] -0.8677371500
    const std::vector<std::string> lines = {
        "FACT1\\tab 0.3372\\tab 82.67\\tab 82.67\\par ",
        "FACT2\\tab 0.0707\\tab 17.33\\tab 100.00\\par ",
        "Total variance = 0.4079\\par ",
        "\\tab Alpha\\tab ",
        "0.7929\\tab 0.9528\\tab 56.4078\\par ",
        "0.8677\\tab ",
        "Active Rows\\tab 1\\tab North",
        "Active Columns\\tab 5\\tab Alpha",
        "Passive Rows\\tab 8\\tab Online",
    };
    for (const std::string& line : lines)
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    EXPECT_FALSE(Has("Passive Columns"));
    EXPECT_EQ(procedure->TOCEntry, "Brands by region\t 1\r\nBrands by region");
}

TEST_F(PerceptualMapTest, TooSmallATableEndsTheDocumentWithItsMessage) {
    MapWorkFile map = SampleMap();
    map.ColumnsC.pop_back();
    for (auto& row : map.AC)
        row.pop_back();
    map.BC = {{7, 7}};
    EXPECT_EQ(Run(map, "DG=3"), "Error - There must be at least 3 rows and 3 columns.");
    EXPECT_TRUE(Has("Error - There must be at least 3 rows and 3 columns.\\par "));
    EXPECT_FALSE(Has("Eigenvalue Summary"));
    EXPECT_TRUE(rtf.ends_with("}\r\n"));
}

} // namespace

// PL=DA: the row-column map, then the column map, each on a page of its own,
// with the passive row projected onto the active columns.
TEST_F(PerceptualMapTest, MapsInTheirOrderWithPassivePoints) {
    EXPECT_EQ(Run(SampleMap(), "DG=3 PL=DA"), "");
    const std::size_t a = rtf.find("\\ul Two Dimension Row-Column Map\\ulnone ");
    const std::size_t d = rtf.find("\\ul Two Dimension Column Map\\ulnone ");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(d, std::string::npos);
    EXPECT_LT(a, d);
    EXPECT_NE(rtf.rfind("\\page", a), std::string::npos);
    EXPECT_GT(rtf.rfind("\\page", d), a);
    EXPECT_FALSE(Has("Two Dimension Row Map"));
    // R (the table above): G <- (s$v %*% diag(s$d))/sqrt(c); x <- c(7,7,7)
    //   FB <- (x/sum(x)) %*% G[,1:2] %*% diag(1/s$d[1:2]): -0.116 -0.085
    //   F[,1] of the rows: -0.868 -0.171 0.701 0.273, so x runs from -0.868 to 0.701;
    //   lo <- -0.868 - 0.05*1.569; round(9310 * (-0.116 - lo) / (1.1*1.569)): 4480
    //   (9,310 twips: the printable width of the fixture's page)
    EXPECT_TRUE(Has("\\tql\\tx4480 ")) << rtf;
    EXPECT_TRUE(Has("\\tab + Online\\par ")) << rtf;
    // Right of the middle the label comes first.
    EXPECT_TRUE(Has("\\tab East +\\par "));
    EXPECT_TRUE(Has("\\tab + North\\par "));
    // The column map holds the columns and the origin only.
    const std::string columns = rtf.substr(d);
    for (const char* label : {"Alpha", "Beta", "Gamma", "0,0"})
        EXPECT_NE(columns.find(label), std::string::npos) << label;
    for (const char* label : {"North", "Online"})
        EXPECT_EQ(columns.find(label), std::string::npos) << label;
    EXPECT_TRUE(rtf.ends_with("}\r\n"));
}

// AB=Y: points by their plot numbers, the same in every map: the first
// active column is 5 (after four rows), the passive row 8.
TEST_F(PerceptualMapTest, PlotNumbersInPlaceOfLabels) {
    EXPECT_EQ(Run(SampleMap(), "DG=3 AB=Y PL=BD"), "");
    const std::size_t b = rtf.find("\\ul One Dimension Row-Column Map\\ulnone ");
    const std::size_t d = rtf.find("\\ul Two Dimension Column Map\\ulnone ");
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(d, std::string::npos);
    const std::string oneDimension = rtf.substr(b, d - b), columns = rtf.substr(d);
    // One dimension: rows on the left (marker first), columns on the right.
    for (const char* row : {"\\tab + 1", "\\tab + 4", "\\tab + 8"})
        EXPECT_NE(oneDimension.find(row), std::string::npos) << row;
    for (const char* column : {"\\tab 5 +", "\\tab 7 +"})
        EXPECT_NE(oneDimension.find(column), std::string::npos) << column;
    EXPECT_EQ(oneDimension.find("North"), std::string::npos);
    EXPECT_NE(columns.find("\\tab + 5\\par "), std::string::npos) << columns; // Alpha, on the left
    EXPECT_EQ(columns.find("\\tab + 1\\par "), std::string::npos);
}

// MAP reads its options as every procedure does: a code counts at its first
// place with "=", also inside another word (XDG=1 gives one decimal) or a
// quoted value (NE="AB=Y" abbreviates, with the summary of plot numbers).
TEST_F(PerceptualMapTest, OptionsAreReadAsEveryProcedureReadsThem) {
    EXPECT_EQ(Run(SampleMap(), "XDG=1 NE=\"AB=Y\" DG=4 PL=A"), "");
    EXPECT_TRUE(Has("FACT1\\tab 0.3\\tab 82.67\\tab 82.67\\par ")) << rtf;
    EXPECT_TRUE(Has("Summary of Row and Column Labels for Plots"));
    EXPECT_EQ(Run(SampleMap(), "DG=4 PL=A"), "");
    EXPECT_TRUE(Has("FACT1\\tab 0.3372\\tab 82.67\\tab 82.67\\par ")) << rtf;
    EXPECT_FALSE(Has("Summary of Row and Column Labels for Plots"));
}
