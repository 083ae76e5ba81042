#pragma once
// The significance letters of the banner tables of means: every column of a
// banner variable has a letter (A, B, ... from the variable's first column),
// and a cell lists the letters of the other columns of its banner variable
// whose means differ from its own by a two-sample t test with pooled
// variance: upper case at the stricter level, lower case at the other.

#include <string>
#include <vector>

struct LetterColumn {
    int Variable = 0;    // the banner variable of the column
    bool Hidden = false; // a "HIDE" category: lettered, never tested
    bool Total = false;  // the total banner variable: lettered, never tested
    double Count = 0;    // sum of the weights
    double Mean = 0;
    double Variance = 0; // divisor count − 1
};

// The letter of each column: a column that starts a banner variable's run
// is "A", each next one the next letter. Past "Z" a column takes two
// letters ("AA", "AB", ...), so no letter is a character RTF reserves.
std::vector<std::string> ColumnLetters(const std::vector<LetterColumn>& columns);

struct LetterLevels {
    float Lower = 0; // C1: p below it gives a letter
    float Upper = 0; // C2: p at or below it makes the letter upper case
};
// The two levels as given: the upper-case level is never the larger.
LetterLevels OrderedLevels(float c1, float c2);

// The letters of column g's cell, in column order.
std::string CellLetters(const std::vector<LetterColumn>& columns, std::size_t g,
                        const std::vector<std::string>& letters, const LetterLevels& levels);

// The note under a table with tests: levels as Str writes them, without the
// leading blank (0.05 gives ".05").
std::string SignificanceNote(const LetterLevels& levels);
