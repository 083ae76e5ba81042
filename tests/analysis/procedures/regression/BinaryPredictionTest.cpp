// Prediction from the model file LOGIT and PROBIT write: the file of a real
// run read back and the probability at typed values against R, a blank value
// taking the variable's mean, and the links at their known points.

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedures/logistic/BinaryModelFile.h"
#include "analysis/procedures/logistic/LogisticRegression.h"
#include "analysis/procedures/regression/PredictionAnswers.h"
#include "base/SafeFile.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// d.txt, one record a line: x1 x2 y.
const double kData[][3] = {
    {36.2, 3, 0}, {23.6, 9, 1}, {65.5, 4, 1}, {40.9, 4, 1}, {23.0, 2, 0}, {48.9, 7, 1}, {22.3, 3, 0},
    {47.0, 5, 0}, {25.2, 4, 0}, {48.2, 4, 1}, {58.9, 8, 1}, {38.1, 4, 0}, {24.1, 5, 1}, {56.5, 5, 0},
    {25.9, 7, 0}, {27.6, 8, 1}, {58.2, 6, 0}, {49.7, 8, 1}, {67.2, 8, 1}, {23.0, 5, 0},
};

class BinaryPredictionTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        DefineVariables(
            {{"X1", "N5.1", 1, "Age {years}"}, {"X2", "N2", 6, "Visits"}, {"Y", "N1", 8, "Bought"}});
        std::string text;
        for (const auto& r : kData) {
            char line[16];
            std::snprintf(line, sizeof line, "%5.1f%2d%d\r\n", r[0], static_cast<int>(r[1]),
                          static_cast<int>(r[2]));
            text += line;
        }
        procedure->DataPath = project.Write("Buy.dat", text + "\x1a");
    }

    // The model file a LOGIT (or PROBIT) run of Y on X1 and X2 leaves.
    BinaryModel FittedModel(bool probit) {
        procedure->ProcedureType = probit ? kProcProbit : kProcLogit;
        procedure->CurrentVariable1 = "3";
        procedure->CurrentVariable2 = "1,2";
        procedure->ProcedureVarList = "3,1,2";
        procedure->ProcedureOptions = " PR=Y DP=4 IT=100 TL=1E-9";
        NewRun();
        if (probit)
            RunProbitRegression(*run);
        else
            RunLogisticRegression(*run);
        std::string text, error;
        EXPECT_TRUE(ReadWholeFile(project.Path() + "/analyst-Predict", text));
        const auto model = ReadBinaryModelFile(text, error);
        EXPECT_TRUE(model.has_value()) << error << text;
        return model.value_or(BinaryModel{});
    }
};

TEST_F(BinaryPredictionTest, ProbabilitiesFromTheWrittenModelAgreeWithR) {
    // Rscript: d <- read.table("d.txt", col.names=c("x1","x2","y"))
    //   f <- glm(y ~ x1 + x2, family=binomial(link=LINK), data=d,
    //            control=glm.control(epsilon=1e-14, maxit=100))
    //   predict(f, data.frame(x1=c(36.2, 65.5, 23.0, mean(d$x1)), x2=c(3, 4, 5, 6)), type="response")
    //   logit:  0.1532842475 0.5222734069 0.2743493658 0.5879561189
    //   probit: 0.1415283667 0.5143768568 0.2763940987 0.5909982752
    // The last row leaves x1 blank, so it takes its mean 40.5.
    const std::vector<std::vector<std::optional<double>>> rows = {
        {36.2, 3.0}, {65.5, 4.0}, {23.0, 5.0}, {std::nullopt, 6.0}};
    const struct {
        bool probit;
        std::vector<double> r;
        std::string answer;
    } cases[] = {
        {false, {0.1532842475, 0.5222734069, 0.2743493658, 0.5879561189}, ".1533"},
        {true, {0.1415283667, 0.5143768568, 0.2763940987, 0.5909982752}, ".1415"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probit ? "probit" : "logit");
        const BinaryModel model = FittedModel(c.probit);
        EXPECT_EQ(model.Kind, c.probit ? "Probit" : "Logit");
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_NEAR(BinaryModelProbability(model, rows[i]), c.r[i], 1e-6) << "row " << i;
        EXPECT_EQ(BinaryAnswerText(model, rows[0]),
                  "DV = Bought\n\nProbability that DV is equal to one = " + c.answer);
    }
}

TEST(BinaryPrediction, LinksAtKnownPoints) {
    // One predictor with coefficient 1 and constant 0, so the typed value is z.
    // R: plogis(c(0, 1)) 0.5 0.7310585786; pnorm(c(1.96, -1.96)) 0.9750021049 0.0249978951
    const struct {
        const char* kind;
        double z;
        std::string shown;
    } cases[] = {
        {"Logit", 0, ".5000"},     {"Logit", 1, ".7311"},      {"Probit", 0, ".5000"},
        {"Probit", 1.96, ".9750"}, {"Probit", -1.96, ".0250"}, {"Logit", -800, ".0000"},
        {"Logit", 800, "1.0000"},  {"Probit", -40, ".0000"},   {"Probit", 40, "1.0000"},
    };
    for (const auto& c : cases) {
        BinaryModel m;
        m.Kind = c.kind;
        m.Labels = {"Score", "Passed"};
        m.Means = {0.25};
        m.Coefficients = {1};
        EXPECT_EQ(BinaryAnswerText(m, {c.z}),
                  "DV = Passed\n\nProbability that DV is equal to one = " + c.shown)
            << c.kind << " " << c.z;
    }
    // Values beyond any linear predictor give 0, as an overflow of the link.
    BinaryModel m;
    m.Kind = "Logit";
    m.Labels = {"A", "B", "DV"};
    m.Means = {0, 0};
    m.Coefficients = {1, -1};
    const double huge = std::numeric_limits<double>::infinity();
    EXPECT_EQ(BinaryModelProbability(m, {huge, huge}), 0.0);
}

} // namespace
