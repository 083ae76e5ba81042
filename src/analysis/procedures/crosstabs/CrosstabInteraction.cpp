/*
 * Turns the effect of each 2x2 sub-table of a crosstab into ready-to-print text. Four nested loops
 * pick a row pair and a column pair, InteractionOf gives the effect for those four counts, and the
 * figures are formatted into one line. The heading function is separate and needs just the table's
 * size.
 */
#include "analysis/procedures/crosstabs/CrosstabInteraction.h"

#include <algorithm>
#include <cmath>

#include "analysis/stats/Distributions.h"
#include "base/NumberText.h"

std::string InteractionHeading(int rows, int columns) {
    // The cast makes the whole product a double, so a large table cannot overflow int. 3 rows and
    // 4 columns give 3*2*4*3/4 = 18.
    const double subTables = static_cast<double>(rows) * (rows - 1) * columns * (columns - 1) / 4.0;
    return "Absolute and Standardized Values of Interaction Effects  (DF =" + Str(subTables) + ")";
}

std::vector<InteractionLine> InteractionLines(const CrosstabTable& table, int decimalPlaces) {
    // Two decimals give " ####0.00"; a negative count is taken as 0.
    const std::string valuePattern =
        " ####0." + std::string(static_cast<size_t>(std::max(decimalPlaces, 0)), '0');
    const std::string probabilityPattern =
        " #####." + std::string(static_cast<size_t>(std::max(decimalPlaces, 3)), '0');
    const ContingencyTable& n = table.Counts;
    std::vector<InteractionLine> lines;
    for (int r1 = 0; r1 < n.Rows - 1; ++r1) {
        for (int r2 = r1 + 1; r2 < n.Rows; ++r2) {
            for (int c1 = 0; c1 < n.Columns - 1; ++c1) {
                for (int c2 = c1 + 1; c2 < n.Columns; ++c2) {
                    const auto effect = InteractionOf(n.At(r1, c1), n.At(r1, c2), n.At(r2, c1), n.At(r2, c2));
                    if (!effect) continue;
                    // Held as 4-byte values, as they are printed.
                    const float lambda = ToSingle(effect->Lambda);
                    const float se = ToSingle(effect->StandardError);
                    // The quotient uses the values already rounded to single precision, not the
                    // doubles in effect.
                    const double z = static_cast<double>(lambda) / se;
                    InteractionLine line;
                    line.Specification = table.RowCategories[static_cast<size_t>(r1)].Code + " & " +
                                         table.RowCategories[static_cast<size_t>(r2)].Code + "  With  " +
                                         table.ColumnCategories[static_cast<size_t>(c1)].Code + " & " +
                                         table.ColumnCategories[static_cast<size_t>(c2)].Code;
                    line.Lambda = Format(lambda, valuePattern);
                    line.StandardError = Format(se, valuePattern);
                    line.Z = Format(z, valuePattern);
                    // The sign is dropped here, so z and -z get the same probability.
                    line.Probability = Format(ProbabilityOfZ(std::fabs(z)), probabilityPattern);
                    lines.push_back(std::move(line));
                }
            }
        }
    }
    return lines;
}
