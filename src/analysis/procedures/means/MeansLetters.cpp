/*
 * Works out which columns of a banner table differ in their means and marks them with letters.
 * ColumnLetters names the columns, CellLetters tests one cell against the other columns of its
 * variable and collects their names, and SignificanceNote explains the levels below the table.
 * CellLetters looks letters up by column position, so both must be given the same column list.
 */
#include "analysis/procedures/means/MeansLetters.h"

#include <cmath>

#include "analysis/stats/CellMoments.h"
#include "base/AsciiCase.h"
#include "base/NumberText.h"

namespace {

// Counts in base 26 without a zero digit, hence the n - 1 in both places: index 25 gives "Z", and
// index 26 gives "A" twice, "AA".
std::string LetterOf(int index) {
    std::string letters;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

struct SingleStatistics {
    double Mean, Count, Sd;
};

// The figures the test compares, held as single-precision values.
SingleStatistics Singles(const LetterColumn& c) {
    const double count = ToSingle(c.Count);
    // A count of 1 or less has no variance to take a root of, so its deviation is 0.
    const double sd = count > 1 ? std::sqrt(static_cast<double>(ToSingle(c.Variance))) : 0;
    return {static_cast<double>(ToSingle(c.Mean)), count, static_cast<double>(ToSingle(sd))};
}

} // namespace

std::vector<std::string> ColumnLetters(const std::vector<LetterColumn>& columns) {
    std::vector<std::string> letters;
    int index = 0;
    for (std::size_t g = 0; g < columns.size(); ++g) {
        // The index starts again at 0 wherever the variable differs from the column before, so the
        // columns of one variable must stand together.
        index = g == 0 || columns[g].Variable != columns[g - 1].Variable ? 0 : index + 1;
        letters.push_back(LetterOf(index));
    }
    return letters;
}

LetterLevels OrderedLevels(float c1, float c2) {
    LetterLevels levels{c1, c2};
    if (levels.Upper > levels.Lower) std::swap(levels.Upper, levels.Lower);
    return levels;
}

std::string CellLetters(const std::vector<LetterColumn>& columns, std::size_t g,
                        const std::vector<std::string>& letters, const LetterLevels& levels) {
    std::string out;
    const LetterColumn& cell = columns[g];
    if (cell.Hidden || cell.Total) return out;
    const SingleStatistics own = Singles(cell);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c == g || columns[c].Variable != cell.Variable || columns[c].Hidden) continue;
        const SingleStatistics other = Singles(columns[c]);
        const auto test = PooledVarianceTTest(own.Count, own.Mean, own.Sd, other.Count, other.Mean, other.Sd);
        // A pair for which the test gives no result adds no letter.
        if (!test) continue;
        const float p = ToSingle(test->P);
        // Written as a negated "less than" so that a p that is no number gives no letter either.
        // With levels .05 and .01, a p of .03 gives a lower-case letter, .01 an upper-case one and
        // .05 none.
        if (!(p < levels.Lower)) continue;
        out += p <= levels.Upper ? letters[c] : AsciiLowerCase(letters[c]);
    }
    return out;
}

std::string SignificanceNote(const LetterLevels& levels) {
    const auto level = [](float value) {
        std::string text = StrSingle(value);
        if (!text.empty() && text.front() == ' ') text.erase(0, 1);
        return text;
    };
    return "Significance Tests Between Columns:   Lower case: p<" + level(levels.Lower) +
           "   Upper case: p<" + level(levels.Upper);
}
