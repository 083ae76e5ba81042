#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calculator/CalculatorDialogs.h"
#include "calculator/CalculatorText.h"

namespace {

struct BoxCase {
    const char* what;
    CalcOutcome (*calculate)(const BoxTexts&);
    BoxTexts boxes;
    int refusedBox;
    std::string answer;
    std::optional<std::string> clipboard;
};

void RunCases(const std::vector<BoxCase>& cases) {
    for (const auto& c : cases) {
        const CalcOutcome outcome = c.calculate(c.boxes);
        EXPECT_EQ(outcome.refusedBox, c.refusedBox) << c.what;
        if (c.refusedBox != 0) {
            EXPECT_TRUE(outcome.beep) << c.what;
            EXPECT_FALSE(outcome.answer) << c.what << ": a refusal keeps the answer on show";
            EXPECT_FALSE(outcome.clipboard) << c.what << ": a refusal leaves the clipboard";
            continue;
        }
        EXPECT_EQ(outcome.answer.value_or("<none>"), c.answer) << c.what;
        EXPECT_EQ(outcome.clipboard, c.clipboard) << c.what;
    }
}

const std::string kBreak = "\r\n\r\n";

TEST(CalculatorNormalDialogs, ProbabilitiesCriticalValuesAndRangesMatchR) {
    // Rscript -e '2*pnorm(-1.96); 2*pnorm(-6)'  -> 0.0499957903, 1.97317529e-09
    // Rscript -e 'qnorm(1-.05/2); qnorm(1-.0001/2); qnorm(1-.9999/2)'  -> 1.959963985, 3.890591886,
    // 0.0001253314 Rscript -e 'pnorm(115,100,15)-pnorm(85,100,15); pnorm(115,100,15)-pnorm(100,100,15);
    //   pnorm(130,100,15)-pnorm(115,100,15)'  -> 0.6826894921, 0.3413447461, 0.135905122
    const std::string inside = "Probability of a value falling within the range = ";
    const std::string outside = "Probability of a value falling outside the range = ";
    RunCases({
        {"z 1.96",
         CalculateNormalProbability,
         {"1.96"},
         0,
         "Two-tailed probability = .0500",
         "z=1.96, p=.0500"},
        {"z typed negative",
         CalculateNormalProbability,
         {"-1.96"},
         0,
         "Two-tailed probability = .0500",
         "z=1.96, p=.0500"},
        {"z 6", CalculateNormalProbability, {"6"}, 0, "Two-tailed probability = .0000", "z=6, p=.0000"},
        {"z 0", CalculateNormalProbability, {"0"}, 1, "", std::nullopt},
        {"z -0", CalculateNormalProbability, {"-0"}, 1, "", std::nullopt},
        {"z empty", CalculateNormalProbability, {""}, 1, "", std::nullopt},
        {"critical z .05", CalculateCriticalZ, {".05"}, 0, "z value = 1.960", "z=1.960, p=.0500"},
        {"critical z .0001", CalculateCriticalZ, {".0001"}, 0, "z value = 3.891", "z=3.891, p=.0001"},
        // The true critical value next to 0, where the capped polynomial met its
        // target at 0 itself.
        {"critical z .9999", CalculateCriticalZ, {".9999"}, 0, "z value = 0.000", "z=0.000, p=.9999"},
        {"critical z .00009", CalculateCriticalZ, {".00009"}, 1, "", std::nullopt},
        {"critical z 1", CalculateCriticalZ, {"1"}, 1, "", std::nullopt},
        {"critical z empty", CalculateCriticalZ, {""}, 1, "", std::nullopt},
        {"range 85-115",
         CalculateNormalRange,
         {"100", "15", "85", "115"},
         0,
         inside + ".6827" + kBreak + outside + ".3173",
         "Mean=100 (SD=15)\r\nDefined Range: 85 - 115\r\n" + inside + ".6827\r\n" + outside + ".3173\r\n"},
        {"range reversed",
         CalculateNormalRange,
         {"100", "15", "115", "85"},
         0,
         inside + ".6827" + kBreak + outside + ".3173",
         "Mean=100 (SD=15)\r\nDefined Range: 115 - 85\r\n" + inside + ".6827\r\n" + outside + ".3173\r\n"},
        // A limit at the mean adds nothing of its own (.3413, not .3414).
        {"range from the mean",
         CalculateNormalRange,
         {"100", "15", "100", "115"},
         0,
         inside + ".3413" + kBreak + outside + ".6587",
         "Mean=100 (SD=15)\r\nDefined Range: 100 - 115\r\n" + inside + ".3413\r\n" + outside + ".6587\r\n"},
        {"range on one side",
         CalculateNormalRange,
         {"100", "15", "115", "130"},
         0,
         inside + ".1359" + kBreak + outside + ".8641",
         "Mean=100 (SD=15)\r\nDefined Range: 115 - 130\r\n" + inside + ".1359\r\n" + outside + ".8641\r\n"},
        {"range sd 0 after the empties", CalculateNormalRange, {"100", "0", "85", ""}, 4, "", std::nullopt},
        {"range sd 0", CalculateNormalRange, {"100", "0", "85", "115"}, 2, "", std::nullopt},
        {"range sd negative", CalculateNormalRange, {"100", "-15", "85", "115"}, 2, "", std::nullopt},
    });
}

TEST(CalculatorTDialogs, ProbabilitiesCriticalValuesAndRangesMatchR) {
    // Rscript -e '2*pt(-2.228,10); 2*pt(-2,2.5); 2*pt(-2,5000)'  -> 0.05001177182, 0.1573914958,
    // 0.04555425999 Rscript -e 'qt(.975,10); qt(.975,1); qt(1-.0001/2,1)'  -> 2.228138852, 12.70620474,
    // 6366.197671 Rscript -e 'pt(1,9)-pt(-1,9); pt(1,1)-0.5; pt(2,1.5)-pt(1,1.5)'  -> 0.6565636039, 0.25,
    // 0.1134735185
    const std::string inside = "Probability of a value falling within the range = ";
    const std::string outside = "Probability of a value falling outside the range = ";
    RunCases({
        {"t 2.228 df 10",
         CalculateTProbability,
         {"2.228", "10"},
         0,
         "Two-tailed probability = .0500",
         "t(10)=2.228, p=.0500"},
        {"t fractional df",
         CalculateTProbability,
         {"-2", "2.5"},
         0,
         "Two-tailed probability = .1574",
         "t(2.5)=2, p=.1574"},
        // A large df is used as typed (it once stopped at 999: .0458).
        {"t df 5000",
         CalculateTProbability,
         {"2", "5000"},
         0,
         "Two-tailed probability = .0456",
         "t(5000)=2, p=.0456"},
        {"t 0", CalculateTProbability, {"0", "10"}, 1, "", std::nullopt},
        {"t df below 1", CalculateTProbability, {"2", ".5"}, 2, "", std::nullopt},
        {"t df empty", CalculateTProbability, {"2", ""}, 2, "", std::nullopt},
        {"critical t df 10", CalculateCriticalT, {".05", "10"}, 0, "t value = 2.228", "t(10)=2.228, p=.0500"},
        {"critical t df 1", CalculateCriticalT, {".05", "1"}, 0, "t value = 12.706", "t(1)=12.706, p=.0500"},
        // Beyond the reach of a search that stalls at 2048.
        {"critical t .0001 df 1",
         CalculateCriticalT,
         {".0001", "1"},
         0,
         "t value = 6366.198",
         "t(1)=6366.198, p=.0001"},
        {"critical t df empty", CalculateCriticalT, {".05", ""}, 2, "", std::nullopt},
        {"critical t p 1", CalculateCriticalT, {"1", "10"}, 1, "", std::nullopt},
        {"t range n 10",
         CalculateTRange,
         {"0", "1", "10", "-1", "1"},
         0,
         inside + ".6566" + kBreak + outside + ".3434",
         "Mean=0, SD=1 (N=10)\r\nDefined Range: -1 - 1\r\n" + inside + ".6566\r\n" + outside + ".3434\r\n"},
        {"t range n 2",
         CalculateTRange,
         {"0", "1", "2", "0", "1"},
         0,
         inside + ".2500" + kBreak + outside + ".7500",
         "Mean=0, SD=1 (N=2)\r\nDefined Range: 0 - 1\r\n" + inside + ".2500\r\n" + outside + ".7500\r\n"},
        {"t range n 2.5",
         CalculateTRange,
         {"0", "1", "2.5", "1", "2"},
         0,
         inside + ".1135" + kBreak + outside + ".8865",
         "Mean=0, SD=1 (N=2.5)\r\nDefined Range: 1 - 2\r\n" + inside + ".1135\r\n" + outside + ".8865\r\n"},
        {"t range n 1.5", CalculateTRange, {"0", "1", "1.5", "1", "2"}, 3, "", std::nullopt},
        {"t range sd empty", CalculateTRange, {"0", "", "5", "1", "2"}, 2, "", std::nullopt},
        {"t range upper empty", CalculateTRange, {"0", "1", "5", "1", ""}, 5, "", std::nullopt},
    });
}

TEST(CalculatorFAndChiSquareDialogs, ProbabilitiesAndCriticalValuesMatchR) {
    // Rscript -e 'pf(3.5,2,10,lower=FALSE); pf(4,2.5,10,lower=FALSE)'  -> 0.07042962777, 0.04635705153
    // Rscript -e 'qf(.95,3,20); qf(1-.0001,2,2)'  -> 3.098391212, 9999
    // Rscript -e 'pchisq(3.84,1,lower=FALSE); pchisq(43.77,31,lower=FALSE); pchisq(200,10,lower=FALSE)'
    //   -> 0.05004352125, 0.06386436088, 1.613930534e-37
    // Rscript -e 'qchisq(.95,1); qchisq(.95,5); qchisq(.95,100); qchisq(1-.0001,10000)'
    //   -> 3.841458821, 11.07049769, 124.3421134, 10534.52205
    RunCases({
        {"F 3.5 (2,10)",
         CalculateFProbability,
         {"3.5", "2", "10"},
         0,
         "Probability  = .0704",
         "F(2,10)=3.5, p=.0704"},
        {"F fractional df",
         CalculateFProbability,
         {"4", "2.5", "10"},
         0,
         "Probability  = .0464",
         "F(2.5,10)=4, p=.0464"},
        {"F 0", CalculateFProbability, {"0", "1", "1"}, 0, "Probability  = 1.0000", "F(1,1)=0, p=1.0000"},
        {"F negative",
         CalculateFProbability,
         {"-2", "1", "1"},
         0,
         "Probability  = 1.0000",
         "F(1,1)=-2, p=1.0000"},
        {"F empty", CalculateFProbability, {"", "1", "1"}, 1, "", std::nullopt},
        {"F df1 below 1", CalculateFProbability, {"3", ".5", "4"}, 2, "", std::nullopt},
        {"F df2 empty", CalculateFProbability, {"3", "1", ""}, 3, "", std::nullopt},
        {"critical F (3,20)",
         CalculateCriticalF,
         {".05", "3", "20"},
         0,
         "F value = 3.098",
         "F(3,20)=3.098, p=.0500"},
        {"critical F near 10000",
         CalculateCriticalF,
         {".0001", "2", "2"},
         0,
         "F value = 9999.000",
         "F(2,2)=9999.000, p=.0001"},
        {"critical F denominator 1", CalculateCriticalF, {".05", "1", "1"}, 3, "", std::nullopt},
        {"critical F numerator empty", CalculateCriticalF, {".05", "", "5"}, 2, "", std::nullopt},
        {"chi-square 3.84",
         CalculateChiSquareProbability,
         {"3.84", "1"},
         0,
         "Probability = .0500",
         "X2(1)=3.84, p=.0500"},
        {"chi-square typed negative",
         CalculateChiSquareProbability,
         {"-3.84", "1"},
         0,
         "Probability = .0500",
         "X2(1)=3.84, p=.0500"},
        // Above 30 df the exact tail (an approximation gave .061).
        {"chi-square df 31",
         CalculateChiSquareProbability,
         {"43.77", "31"},
         0,
         "Probability = .0639",
         "X2(31)=43.77, p=.0639"},
        {"chi-square far tail",
         CalculateChiSquareProbability,
         {"200", "10"},
         0,
         "Probability = .0000",
         "X2(10)=200, p=.0000"},
        {"chi-square 0", CalculateChiSquareProbability, {"0", "1"}, 1, "", std::nullopt},
        {"chi-square df 0", CalculateChiSquareProbability, {"3", "0"}, 2, "", std::nullopt},
        {"critical chi-square df 1",
         CalculateCriticalChiSquare,
         {".05", "1"},
         0,
         "Chi-square value = 3.841",
         "X2(1)=3.841, p=.0500"},
        {"critical chi-square df 5",
         CalculateCriticalChiSquare,
         {".05", "5"},
         0,
         "Chi-square value = 11.070",
         "X2(5)=11.070, p=.0500"},
        {"critical chi-square df 100",
         CalculateCriticalChiSquare,
         {".05", "100"},
         0,
         "Chi-square value = 124.342",
         "X2(100)=124.342, p=.0500"},
        {"critical chi-square df 10000",
         CalculateCriticalChiSquare,
         {".0001", "10000"},
         0,
         "Chi-square value = 10534.522",
         "X2(10000)=10534.522, p=.0001"},
        {"critical chi-square df empty", CalculateCriticalChiSquare, {".05", ""}, 2, "", std::nullopt},
    });
}

TEST(CalculatorText, NumberRenderingsAndKeyFilter) {
    EXPECT_EQ(StatisticText(1.95996), "1.960");
    EXPECT_EQ(StatisticText(0.5), "0.500");
    EXPECT_EQ(StatisticText(-2.2281), "-2.228");
    EXPECT_EQ(ProbabilityText(0.05), ".0500");
    EXPECT_EQ(ProbabilityText(1), "1.0000");
    EXPECT_EQ(StrText(10), " 10");
    EXPECT_EQ(StrText(0.5), " .5");
    EXPECT_EQ(StrText(-2), "-2");
    EXPECT_EQ(PlainText(1.96), "1.96");
    struct Key {
        int code;
        const char* text;
        KeyAction action;
    };
    const Key keys[] = {
        {8, "1.5", KeyAction::Accept},   {'-', "", KeyAction::Accept},    {'-', "5", KeyAction::Refuse},
        {'7', "-", KeyAction::Accept},   {13, "5", KeyAction::NextField}, {'.', "1", KeyAction::Accept},
        {'.', "1.5", KeyAction::Refuse}, {'a', "", KeyAction::Refuse},    {'+', "", KeyAction::Refuse},
        {' ', "1", KeyAction::Refuse},   {9, "", KeyAction::Refuse},
    };
    for (const auto& k : keys)
        EXPECT_EQ(FilterNumericKey(k.code, k.text), k.action) << k.code << " into '" << k.text << "'";
}

} // namespace
