// Whether the predictors separate a binary outcome, told from the cases:
// complete and quasi-complete separation against overlapping outcomes, in
// one and in two predictors, scaled or not, with dependent columns.

#include "analysis/stats/Separation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<double> x; // 1, then the predictors
    bool one;
};

stats::Separation Of(const std::vector<Case>& cases) {
    const std::size_t m = cases.front().x.size();
    return stats::OutcomeSeparation(m, [&](const stats::CaseVisitor& visit) {
        for (const Case& c : cases)
            visit(c.x.data(), c.one);
        return true;
    });
}

// y is 1 where the rule says so, over the points (a, b) given.
std::vector<Case> Cases(const std::vector<std::pair<double, double>>& points,
                        bool (*one)(double a, double b)) {
    std::vector<Case> cases;
    for (const auto& [a, b] : points)
        cases.push_back({{1, a, b}, one(a, b)});
    return cases;
}

} // namespace

TEST(SeparationTest, SeparatedAndOverlappingOutcomes) {
    std::vector<std::pair<double, double>> grid;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 9; ++j)
            grid.emplace_back(i * 1.5, 40 + j * 7);
    struct Row {
        const char* name;
        std::vector<Case> cases;
        stats::Separation expected;
    } rows[] = {
        {"complete, one predictor", Cases(grid, [](double a, double) { return a > 8; }),
         stats::Separation::Separated},
        // Ties on the plane a = 9 with both outcomes: quasi-complete.
        {"quasi-complete, one predictor",
         Cases(grid, [](double a, double b) { return a > 9 || (a == 9 && static_cast<int>(b) % 2 == 0); }),
         stats::Separation::Separated},
        // A diagonal line, neither predictor alone separates.
        {"complete, two predictors", Cases(grid, [](double a, double b) { return 4 * a + b > 90; }),
         stats::Separation::Separated},
        {"overlap",
         Cases(grid,
               [](double a, double b) { return (static_cast<int>(a * 2) + static_cast<int>(b)) % 3 == 0; }),
         stats::Separation::Overlap},
        // Overlap in one point only: the case at a = 9 with outcome 0 among ones.
        {"overlap at one point",
         Cases(grid,
               [](double a, double b) { return a > 9 || (a == 9 && b != 61) || (a == 7.5 && b == 61); }),
         stats::Separation::Overlap},
        // Outcomes alternate along a line: no plane separates them.
        {"alternating", Cases(grid, [](double a, double) { return static_cast<int>(a / 1.5) % 2 == 0; }),
         stats::Separation::Overlap},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Of(r.cases), r.expected) << r.name;
}

TEST(SeparationTest, ScaleAndDependentColumnsChangeNothing) {
    // The same cases with one predictor in thousands and a third column that
    // is a multiple of the second (a direction in which every case lies on
    // the plane does not separate).
    for (const bool separated : {true, false}) {
        std::vector<Case> cases;
        for (int i = 0; i < 40; ++i) {
            const double a = 1000.0 * i, b = (i * 7) % 11;
            const bool one = separated ? i >= 20 : (i * 5) % 3 == 0;
            cases.push_back({{1, a, b, 2 * b}, one});
        }
        EXPECT_EQ(Of(cases), separated ? stats::Separation::Separated : stats::Separation::Overlap)
            << separated;
    }
}

TEST(SeparationTest, AStoppedPassDecidesNothing) {
    const stats::Separation s = stats::OutcomeSeparation(2, [](const stats::CaseVisitor& visit) {
        const double x[] = {1, 2};
        visit(x, true);
        return false;
    });
    EXPECT_EQ(s, stats::Separation::Undecided);
}
