/*
 * Gives the weight rule for descriptive statistics, which skips zero, negative and non-finite
 * weights, and reads single weights by it.
 */
#include "analysis/procedures/descriptives/ValueTally.h"

WeightRule DescriptiveWeights() {
    WeightRule rule;
    rule.Syntax = WeightSyntax::AnyText;
    rule.Zero = WeightUse::Skip;
    rule.Negative = WeightUse::Skip;
    rule.NotFinite = WeightUse::Skip;
    return rule;
}

double ReadCaseWeight(std::string_view field) {
    return ReadCaseWeight(field, DescriptiveWeights()).Value;
}
