#include <gtest/gtest.h>

#include <cmath>

#include "analysis/stats/ContingencyTable.h"
#include "analysis/stats/Distributions.h"

// Reference figures come from R 4.2.2 (chisq.test, vcd 1.4-11 assocstats and
// Kappa) and GNU PSPP 1.6.2 on the tables below:
//
//   t1 <- matrix(c(12,0,5,9), 2, byrow=TRUE)        # 2x2 with an empty cell
//   t2 <- matrix(c(20,10,5,15), 2, byrow=TRUE)      # 2x2
//   t3 <- matrix(c(10,4,2,3,12,5,1,6,15), 3, byrow=TRUE)
//   t4 <- matrix(c(3.5,2,1.5,4, 1,6.5,2.5,3, 2,1.5,5,7.5), 3, byrow=TRUE)  # weighted
//
// PSPP read the same cells as weighted cases:
//   DATA LIST LIST /t r c w.  (one line per cell)  WEIGHT BY w.  SPLIT FILE BY t.
//   CROSSTABS /TABLES=r BY c /STATISTICS=CHISQ PHI CC LAMBDA GAMMA D BTAU CTAU KAPPA
//     /CELLS=COUNT EXPECTED RESIDUAL SRESIDUAL ASRESIDUAL.

namespace {

const ContingencyTable kT1 = ContingencyTable::FromRows({{12, 0}, {5, 9}});
const ContingencyTable kT2 = ContingencyTable::FromRows({{20, 10}, {5, 15}});
const ContingencyTable kT3 = ContingencyTable::FromRows({{10, 4, 2}, {3, 12, 5}, {1, 6, 15}});
const ContingencyTable kT4 =
    ContingencyTable::FromRows({{3.5, 2, 1.5, 4}, {1, 6.5, 2.5, 3}, {2, 1.5, 5, 7.5}});

constexpr double kTight = 1e-8;

} // namespace

TEST(ContingencyChiSquare, AgreesWithRWithAndWithoutYates) {
    struct Case {
        const char* name;
        const ContingencyTable* table;
        bool yates;
        double chiSquare, df, p;
        double pTolerance;
    };
    // R: chisq.test(t, correct=FALSE) and, for the 2x2 tables, correct=TRUE.
    const Case cases[] = {
        {"t1", &kT1, false, 11.7983193277, 1, 0.0005928422, 1e-6},
        {"t1 Yates", &kT1, true, 9.1289293495, 1, 0.0025159892, 1e-6},
        {"t2", &kT2, false, 8.3333333333, 1, 0.0038924171, 1e-6},
        {"t2 Yates", &kT2, true, 6.7500000000, 1, 0.0093747685, 1e-6},
        {"t3", &kT3, false, 26.7950413223, 4, 0.0000218685, 1e-7},
        // Yates asked for but df 4: no correction.
        {"t3 Yates", &kT3, true, 26.7950413223, 4, 0.0000218685, 1e-7},
        {"t4", &kT4, false, 9.4929434881, 6, 0.1476939004, 1e-6},
    };
    for (const auto& c : cases) {
        const ChiSquareTest test = PearsonChiSquare(*c.table, c.yates);
        EXPECT_NEAR(test.ChiSquare, c.chiSquare, 1e-9) << c.name;
        EXPECT_EQ(test.DegreesOfFreedom, c.df) << c.name;
        EXPECT_NEAR(test.Probability, c.p, c.pTolerance) << c.name;
        EXPECT_TRUE(test.HasDegreesOfFreedom) << c.name;
        EXPECT_EQ(test.YatesAmount, c.yates && c.df == 1 ? 0.5 : 0.0) << c.name;
    }
}

TEST(ContingencyChiSquare, YatesCorrectionNeverAddsToACellThatFitsWell) {
    // O = E everywhere: 0 with the correction too, not 4 x 0.25 / E.
    const ContingencyTable even = ContingencyTable::FromRows({{10, 10}, {10, 10}});
    EXPECT_EQ(PearsonChiSquare(even, true).ChiSquare, 0.0);
    EXPECT_EQ(PearsonChiSquare(even, true).Probability, 1.0);
    // |O - E| = 0.25 below the correction: the cell adds nothing.
    EXPECT_EQ(ChiSquareTerm(5.25, 5.0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(ChiSquareTerm(7.0, 5.0, 0.5), 1.5 * 1.5 / 5.0);
    EXPECT_EQ(ChiSquareTerm(3.0, 0.0, 0.0), 0.0);
}

TEST(ContingencyChiSquare, OneRowIsAGoodnessOfFitAgainstEqualShares) {
    // R: chisq.test(c(10, 20, 30)) -> X-squared = 10, df = 2, p-value = 0.006737947
    const ContingencyTable row = ContingencyTable::FromRows({{10, 20, 30}});
    const ChiSquareTest test = PearsonChiSquare(row, false);
    EXPECT_FALSE(test.HasDegreesOfFreedom);
    EXPECT_EQ(test.DegreesOfFreedom, 2.0);
    EXPECT_NEAR(test.ChiSquare, 10.0, kTight);
    EXPECT_NEAR(test.Probability, 0.006737947, 1e-7);
    for (const double e : ExpectedCounts(row).Cells)
        EXPECT_DOUBLE_EQ(e, 20.0);
    const ContingencyTable column = ContingencyTable::FromRows({{10}, {20}, {30}});
    EXPECT_NEAR(PearsonChiSquare(column, false).ChiSquare, 10.0, kTight);
    EXPECT_EQ(PearsonChiSquare(column, false).DegreesOfFreedom, 2.0);
}

TEST(ContingencyChiSquare, KeptZeroRowsTakeNoDegreesOfFreedomButCountAsSmallCells) {
    const ContingencyTable table = ContingencyTable::FromRows({{10, 4, 2}, {0, 0, 0}, {1, 6, 15}});
    const ChiSquareTest test = PearsonChiSquare(table, false, 1, 0);
    EXPECT_EQ(test.DegreesOfFreedom, 2.0);
    // The zero row's three cells (E = 0) and those of rows 1 and 3 below 5.
    const ContingencyTable expected = ExpectedCounts(table);
    int small = 0;
    for (const double e : expected.Cells)
        small += e < 5.0 ? 1 : 0;
    EXPECT_EQ(test.SmallExpectedCells, small);
    EXPECT_GE(test.SmallExpectedCells, 3);
    // R: chisq.test(matrix(c(10,4,2,1,6,15), 2, byrow=TRUE), correct=FALSE) -> 17.1859018
    EXPECT_NEAR(test.ChiSquare, 17.1859018, 1e-6);
}

TEST(ContingencyChiSquare, ExpectedValuesAndResidualsAgreeWithR) {
    // R: a <- chisq.test(t3); a$expected; a$residuals; a$stdres
    const double expected[3][3] = {
        {3.862069, 6.068966, 6.068966}, {4.827586, 7.586207, 7.586207}, {5.310345, 8.344828, 8.344828}};
    const double residuals[3][3] = {{3.1232877, -0.8398388, -1.6516829},
                                    {-0.8317884, 1.6025059, -0.9389683},
                                    {-1.8704696, -0.8117125, 2.3038310}};
    const double adjusted[3][3] = {
        {4.213946, -1.252703, -2.463649}, {-1.179839, 2.512954, -1.472434}, {-2.725844, -1.307759, 3.711728}};
    // R: round(2*pnorm(-abs(a$stdres)), 8)
    const double probability[3][3] = {{0.00002509, 0.21031392, 0.01375309},
                                      {0.23806430, 0.01197249, 0.14090369},
                                      {0.00641372, 0.19095506, 0.00020585}};
    const ContingencyTable e = ExpectedCounts(kT3);
    const double n = kT3.Total();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(e.At(i, j), expected[i][j], 1e-6);
            EXPECT_NEAR(PearsonResidual(kT3.At(i, j), e.At(i, j)), residuals[i][j], 1e-6);
            const double a = AdjustedResidual(kT3.At(i, j), kT3.RowTotal(i), kT3.ColumnTotal(j), n);
            EXPECT_NEAR(a, adjusted[i][j], 1e-6);
            // The program's normal tail is a polynomial good to about 1e-7.
            EXPECT_NEAR(ProbabilityOfZ(a), probability[i][j], 1e-6);
        }
    }
    // R: chisq.test(t4)$stdres (weighted cells) and PSPP's "Adjusted Residual".
    EXPECT_NEAR(AdjustedResidual(6.5, kT4.RowTotal(1), kT4.ColumnTotal(1), kT4.Total()), 2.5337232, 1e-6);
    EXPECT_NEAR(AdjustedResidual(4, kT4.RowTotal(0), kT4.ColumnTotal(3), kT4.Total()), 0.00920769, 1e-7);
    // R: chisq.test(t1)$stdres -> 3.434868 in every cell, up to its sign.
    EXPECT_NEAR(AdjustedResidual(0, 12, 9, 26), -3.434868, 1e-6);
}

TEST(ContingencyAssociation, NominalMeasuresAgreeWithVcdAndPspp) {
    struct Case {
        const char* name;
        const ContingencyTable* table;
        double phi, cramersV, contingency, lambda, entropy, distributionIndex;
    };
    // vcd::assocstats(t): phi, contingency, cramer. PSPP: "Lambda r Dependent".
    // R: p <- t[t>0]/sum(t); H <- -sum(p*log2(p)); H/log2(length(t))
    const Case cases[] = {
        {"t1", &kT1, 0.6736330697, 0.6736330697, 0.5586937697, 0.58333333, 1.5020352760, 0.7510176380},
        {"t2", &kT2, 0.4082482905, 0.4082482905, 0.3779644730, 0.25000000, 1.8464393447, 0.9232196723},
        {"t3", &kT3, 0.67969366, 0.4806159959, 0.5621367617, 0.41666667, 2.8111449111, 0.8868174830},
        {"t4", &kT4, 0.48715869, 0.3444732117, 0.4379543114, 0.27083333, 3.3443152054, 0.9328731346},
    };
    for (const auto& c : cases) {
        const ContingencyTable& t = *c.table;
        const double chi = PearsonChiSquare(t, false).ChiSquare;
        const double n = t.Total();
        EXPECT_NEAR(Phi(chi, n), c.phi, 1e-8) << c.name;
        EXPECT_NEAR(CramersV(chi, n, t.Rows, t.Columns), c.cramersV, 1e-8) << c.name;
        EXPECT_NEAR(ContingencyCoefficient(chi, n), c.contingency, 1e-8) << c.name;
        ASSERT_TRUE(LambdaRowsDependent(t).has_value()) << c.name;
        EXPECT_NEAR(*LambdaRowsDependent(t), c.lambda, 1e-8) << c.name;
        const double h = Entropy(t);
        EXPECT_NEAR(h, c.entropy, 1e-9) << c.name;
        EXPECT_NEAR(DistributionIndex(h, t.Rows, t.Columns), c.distributionIndex, 1e-9) << c.name;
    }
    // All cases in one row: nothing to predict.
    EXPECT_FALSE(LambdaRowsDependent(ContingencyTable::FromRows({{3, 4}, {0, 0}})).has_value());
}

TEST(ContingencyAssociation, OrdinalMeasuresAgreeWithPspp) {
    struct Case {
        const char* name;
        const ContingencyTable* table;
        double concordant, discordant, sameRow, sameColumn;
        double gamma, tauA, tauB, tauC, dColumnsDependent, dRowsDependent, dSymmetric;
    };
    // PSPP: Gamma, Kendall's tau-b, tau-c, Somers' d "c Dependent" (the
    // program's "X Indep"), "r Dependent" ("Y Indep") and Symmetric. Pairs and
    // tau-a from a base R loop: P = sum n[i,j] n[k,l] over k>i, l>j, Q over
    // k>i, l<j, ties over k=i (same row) and l=j (same column); 2(P-Q)/(N(N-1)).
    const Case cases[] = {
        {"t1", &kT1, 108, 0, 45, 60, 1.0, 0.3323076923, 0.67363307, 0.63905325, 0.64285714, 0.70588235,
         0.67289720},
        {"t2", &kT2, 300, 50, 275, 250, 0.71428571, 0.2040816327, 0.40824829, 0.40000000, 0.41666667,
         0.40000000, 0.40816327},
        {"t3", &kT3, 703, 107, 290, 302, 0.73580247, 0.3605565638, 0.53888677, 0.53151011, 0.53597122,
         0.54181818, 0.53887884},
        {"t4", &kT4, 256.75, 143.75, 182.75, 126.5, 0.28214732, 0.1448717949, 0.20381951, 0.21187500,
         0.21442125, 0.19374196, 0.20355776},
    };
    for (const auto& c : cases) {
        const ContingencyTable& t = *c.table;
        const PairCounts pairs = CountPairs(t);
        EXPECT_DOUBLE_EQ(pairs.Concordant, c.concordant) << c.name;
        EXPECT_DOUBLE_EQ(pairs.Discordant, c.discordant) << c.name;
        EXPECT_DOUBLE_EQ(pairs.SameRow, c.sameRow) << c.name;
        EXPECT_DOUBLE_EQ(pairs.SameColumn, c.sameColumn) << c.name;
        const OrdinalMeasures m = OrdinalAssociation(pairs, t.Total(), t.Rows, t.Columns);
        EXPECT_NEAR(m.Gamma, c.gamma, 1e-8) << c.name;
        EXPECT_NEAR(m.TauA, c.tauA, 1e-9) << c.name;
        EXPECT_NEAR(m.TauB, c.tauB, 1e-8) << c.name;
        EXPECT_NEAR(m.TauC, c.tauC, 1e-8) << c.name;
        EXPECT_NEAR(m.SomersDColumnsDependent, c.dColumnsDependent, 1e-8) << c.name;
        EXPECT_NEAR(m.SomersDRowsDependent, c.dRowsDependent, 1e-8) << c.name;
        EXPECT_NEAR(m.SomersDSymmetric, c.dSymmetric, 1e-8) << c.name;
    }
}

TEST(ContingencyAssociation, KappaPairsTheDiagonalByCategory) {
    // vcd::Kappa(t)$Unweighted and PSPP's Kappa.
    EXPECT_NEAR(*CohensKappa(kT1, {0, 1}), 0.6242774566, 1e-9);
    EXPECT_NEAR(*CohensKappa(kT2, {0, 1}), 0.4000000000, 1e-9);
    EXPECT_NEAR(*CohensKappa(kT3, {0, 1, 2}), 0.4503610108, 1e-9);
    // The same table with its columns listed in another order gives the same
    // kappa once each row is paired with its own category's column.
    const ContingencyTable swapped = ContingencyTable::FromRows({{2, 10, 4}, {5, 3, 12}, {15, 1, 6}});
    EXPECT_NEAR(*CohensKappa(swapped, {1, 2, 0}), 0.4503610108, 1e-9);
    // Everything in one agreeing cell: chance agreement is complete.
    EXPECT_FALSE(CohensKappa(ContingencyTable::FromRows({{5, 0}, {0, 0}}), {0, 1}).has_value());
}

TEST(ContingencyAssociation, OddsRatioAndYuleNeedFourFilledCells) {
    // R: or <- 20*15/(10*5); (or-1)/(or+1); (sqrt(or)-1)/(sqrt(or)+1)
    const auto m = OddsRatioOf(20, 10, 5, 15);
    ASSERT_TRUE(m.has_value());
    EXPECT_DOUBLE_EQ(m->OddsRatio, 6.0);
    EXPECT_NEAR(m->YulesQ, 0.7142857143, 1e-9);
    EXPECT_NEAR(m->YulesY, 0.4202041029, 1e-9);
    EXPECT_FALSE(OddsRatioOf(12, 0, 5, 9).has_value());
}

TEST(ContingencyInteraction, LogOddsRatiosAgreeWithR) {
    // R: ia <- function(a,b,c,d) { if (min(a,b,c,d)==0) {a<-a+.5; b<-b+.5; c<-c+.5; d<-d+.5}
    //   l <- log(a*d/(b*c)); se <- sqrt(1/a+1/b+1/c+1/d); c(l, se, l/se, 2*pnorm(-abs(l/se))) }
    struct Case {
        double a, b, c, d;
        double lambda, se, z, p;
        bool corrected;
    };
    const Case cases[] = {
        {20, 10, 5, 15, 1.7917594692, 0.6454972244, 2.7757818339, 0.0055069147, false},
        // t3 rows 1&2 with columns 2&3, a negative interaction.
        {4, 2, 12, 5, -0.1823215568, 1.0165300455, -0.1793567810, 0.8576575648, false},
        // t3 rows 1&3 with columns 1&3.
        {10, 2, 1, 15, 4.3174881135, 1.2909944487, 3.3443119122, 0.0008248694, false},
        // An empty cell: 0.5 added to all four.
        {12, 0, 5, 9, 3.7654195312, 1.5385322030, 2.4474102810, 0.0143886943, true},
    };
    for (const auto& c : cases) {
        const auto effect = InteractionOf(c.a, c.b, c.c, c.d);
        ASSERT_TRUE(effect.has_value());
        EXPECT_NEAR(effect->Lambda, c.lambda, 1e-9);
        EXPECT_NEAR(effect->StandardError, c.se, 1e-9);
        EXPECT_NEAR(effect->Z, c.z, 1e-9);
        EXPECT_NEAR(effect->Probability, c.p, 1e-6);
        EXPECT_EQ(effect->ZeroCellCorrected, c.corrected);
    }
    EXPECT_FALSE(InteractionOf(0, 0, 0, 0).has_value());
    // A whole empty row still gives finite, defined figures.
    const auto emptyRow = InteractionOf(0, 0, 7, 3);
    ASSERT_TRUE(emptyRow.has_value());
    EXPECT_TRUE(std::isfinite(emptyRow->Lambda) && std::isfinite(emptyRow->StandardError));
}

TEST(ContingencyEquiweighting, EveryColumnGetsTheSameTotalAndNStays) {
    const ContingencyTable table = ContingencyTable::FromRows({{4, 12, 30}, {6, 18, 30}});
    const ContingencyTable eq = Equiweighted(table);
    EXPECT_NEAR(eq.Total(), 100.0, 1e-12);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(eq.ColumnTotal(j), 100.0 / 3.0, 1e-12);
    EXPECT_NEAR(eq.At(0, 0), 100.0 * 4 / (3 * 10), 1e-12);
    // The shares within a column stay.
    EXPECT_NEAR(eq.At(1, 1) / eq.ColumnTotal(1), 18.0 / 30.0, 1e-12);
    // R: chisq.test(eq, correct=FALSE)$statistic differs from the raw table's:
    EXPECT_NE(PearsonChiSquare(eq, false).ChiSquare, PearsonChiSquare(table, false).ChiSquare);
}
