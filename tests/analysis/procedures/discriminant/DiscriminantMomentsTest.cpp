// The group moments a discriminant analysis gathers, for any number of
// variables (the deviations are kept in blocks of four rows): each group's
// weight, means and every deviation against sums taken the plain way, with
// weights, and the same after parts are merged and groups moved.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/stats/DiscriminantMath.h"

namespace {

using stats::Index;

struct Case {
    int Group;
    double Weight;
    std::vector<double> X;
};

std::vector<Case> Cases(Index p, int groups, int count) {
    std::vector<Case> cases;
    for (int i = 0; i < count; ++i) {
        Case c{i * 7 % groups, 1 + (i % 3) * 0.5, {}};
        for (Index j = 0; j < p; ++j)
            c.X.push_back(static_cast<double>((i * 37 + j * 101 + i * j * 13) % 97) / 4 +
                          static_cast<double>(j));
        cases.push_back(c);
    }
    return cases;
}

// Weight, means and deviations of a group the plain way.
void ExpectPlain(const stats::GroupMoments& m, const std::vector<Case>& cases, int g, Index p,
                 const std::string& label) {
    double n = 0;
    std::vector<double> mean(static_cast<std::size_t>(p), 0.0);
    for (const Case& c : cases)
        if (c.Group == g) {
            n += c.Weight;
            for (Index j = 0; j < p; ++j)
                mean[static_cast<std::size_t>(j)] += c.Weight * c.X[static_cast<std::size_t>(j)];
        }
    ASSERT_NEAR(m.Weight(g), n, 1e-12) << label;
    for (Index j = 0; j < p; ++j) {
        mean[static_cast<std::size_t>(j)] /= n;
        EXPECT_NEAR(m.Means(g)[j], mean[static_cast<std::size_t>(j)], 1e-9) << label << " mean " << j;
    }
    for (Index j = 0; j < p; ++j)
        for (Index k = 0; k < p; ++k) {
            double sum = 0;
            for (const Case& c : cases)
                if (c.Group == g)
                    sum += c.Weight * (c.X[static_cast<std::size_t>(j)] - mean[static_cast<std::size_t>(j)]) *
                           (c.X[static_cast<std::size_t>(k)] - mean[static_cast<std::size_t>(k)]);
            EXPECT_NEAR(m.Deviation(g, j, k), sum, 1e-7 * (1 + std::abs(sum)))
                << label << " deviation " << j << ", " << k;
        }
}

TEST(DiscriminantMomentsTest, EveryDeviationForAnyNumberOfVariables) {
    const int groups = 3;
    for (const Index p : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13}) {
        const std::vector<Case> cases = Cases(p, groups, 40);
        const std::string label = std::to_string(p) + " variables";
        stats::GroupMoments all(groups, p);
        for (const Case& c : cases)
            all.Add(c.Group, c.X.data(), c.Weight);
        for (int g = 0; g < groups; ++g)
            ExpectPlain(all, cases, g, p, label);
        // In two parts, merged; and the groups of a part moved to other places.
        stats::GroupMoments first(groups, p), second(groups, p), moved(groups, p);
        for (std::size_t i = 0; i < cases.size(); ++i)
            (i < 15 ? first : second).Add(cases[i].Group, cases[i].X.data(), cases[i].Weight);
        first.Merge(second);
        for (int g = 0; g < groups; ++g)
            ExpectPlain(first, cases, g, p, label + ", merged");
        for (int g = 0; g < groups; ++g)
            moved.MergeGroup((g + 1) % groups, all, g);
        for (int g = 0; g < groups; ++g) {
            EXPECT_EQ(moved.Weight((g + 1) % groups), all.Weight(g)) << label;
            for (Index j = 0; j < p; ++j)
                for (Index k = 0; k < p; ++k)
                    EXPECT_EQ(moved.Deviation((g + 1) % groups, j, k), all.Deviation(g, j, k)) << label;
        }
    }
}

} // namespace
