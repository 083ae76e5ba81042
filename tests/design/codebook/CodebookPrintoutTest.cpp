// The codebook printout: selection, value-label items and the listing.

#include <gtest/gtest.h>

#include <cstdio>

#include "CodebookSetup.h"
#include "base/SafeFile.h"
#include "design/codebook/CodebookPrintout.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace {

// Checks the codebook printout at three levels: parsing a typed selection into variable numbers,
// turning a response text into printed items, and building the whole RTF listing. Tests that need
// variables first fill the program-wide tables through BuildCodebook, which resets them, so direct
// changes to Codebook() have to come after that call. Listings are examined both as raw RTF and as
// the plain text unrtf extracts from them. The base fixture clears the shared tables when a test
// ends.
class CodebookPrintoutTest : public CodebookStateTest {
protected:
    // The listing as unrtf reads it back.
    std::string ReadBack(const std::string& rtf) {
        const std::string path = dir.Write("Listing.rtf", rtf);
        std::string text;
        const std::string command = "unrtf --text '" + path + "' 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        // popen succeeds as long as a shell can start, so a machine without unrtf gets past this
        // check and yields empty text; the searches for expected strings then fail.
        EXPECT_NE(pipe, nullptr);
        if (pipe == nullptr) return text;
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        ::pclose(pipe);
        return text;
    }

    ScopedPlatform platform;
    TempDir dir;
};

TEST_F(CodebookPrintoutTest, SelectionsNameTheVariablesInTheOrderWritten) {
    BuildCodebook(
        {{"A", "N1"}, {"B", "N1"}, {"C", "N1"}, {"D", "N1"}, {"E", "N1"}, {"F", "N1"}, {"G", "N1"}});
    EXPECT_EQ(ParsePrintSelection("1-5 7"), (std::vector<int>{1, 2, 3, 4, 5, 7}));
    // The variables are named A to G, so V1 and V7 here are numbers with a prefix, not names.
    EXPECT_EQ(ParsePrintSelection("V1 - V5, V7"), (std::vector<int>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(ParsePrintSelection("7 2"), (std::vector<int>{7, 2}));
    // Nothing outside the codebook, nothing from a backward range or a word.
    EXPECT_EQ(ParsePrintSelection("5-3 0 9 x 6-12"), (std::vector<int>{6, 7}));
}

TEST_F(CodebookPrintoutTest, ValueLabelItemsFollowTheOptions) {
    PrintoutOptions labels;
    EXPECT_EQ(PrintoutValueItems("1=Yes;5\r\n2=No", labels), (std::vector<std::string>{"1=Yes", "2=No"}));
    PrintoutOptions codes;
    codes.ValueLabels = false;
    codes.ValidCodes = true;
    EXPECT_EQ(PrintoutValueItems("1=Yes\r\n3\r\n2=No\r\n", codes), (std::vector<std::string>{"1", "3", "2"}));
    PrintoutOptions skips;
    skips.SkipCodes = true;
    // With skips on, the target stays with its label, set off by a space; the bare code 7 has no
    // label and yields no item.
    EXPECT_EQ(PrintoutValueItems("1=Yes;5\r\n7\r\n2=No", skips),
              (std::vector<std::string>{"1=Yes ;5", "2=No"}));
}

TEST_F(CodebookPrintoutTest, TheFullListingReadsBackWithEveryVariable) {
    BuildCodebook({{"AGE", "N3", "1=Young;3^^2=Old^^"}, {"NAME{X}", "A20"}, {"SCORE", "N10.6"}});
    // Braces and backslashes are RTF syntax, so this text and the name NAME{X} read back intact
    // only if the listing escapes them.
    Codebook().VarQuestions[1] = "How old are you? {in years}\\";
    Codebook().VarStartColumns[3] = 40; // a gap: the record ends at the highest column
    // SCORE is 10 wide and now fills columns 40-49, so the next free column is 50 and the expected
    // record length 49.
    Codebook().NextFreeColumn = 50;
    PrintoutOptions options;
    options.SkipCodes = true;
    std::vector<int> seen;
    const std::string rtf =
        BuildCodebookPrintout(options, PrintoutPage(), {1, 2, 3}, "survey", CivilDate{2011, 3, 5},
                              [&](int done) { seen.push_back(done); });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    const std::string text = ReadBack(rtf);
    for (const char* expected :
         {"Codebook Name: SURVEY", "Date: March 05, 2011", "Number of Variables in Codebook: 3",
          "Data Record Length: 49", "Var. 1", "Fmt: N3", "Col: 1-3", "Name: AGE (A)",
          "How old are you? {in years}\\", "1=Young ;3", "2=Old", "Name: NAME{X} (B)", "Col: 4-23",
          "Col: 40-49", "Name: SCORE (C)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(CodebookPrintoutTest, TheCondensedListingRepeatsItsHeadingOnEveryPage) {
    std::vector<TestVariable> variables;
    for (int i = 1; i <= 120; ++i)
        variables.emplace_back("V_" + std::to_string(i), "N1");
    BuildCodebook(variables);
    std::vector<int> all;
    for (int i = 1; i <= 120; ++i)
        all.push_back(i);
    PrintoutOptions condensed{false, false, false, false};
    const std::string rtf =
        BuildCodebookPrintout(condensed, PrintoutPage(), all, "big", CivilDate{2026, 12, 14});
    size_t pages = 0;
    // The trailing space keeps longer control words that begin with \page out of the count.
    for (size_t at = rtf.find("\\page "); at != std::string::npos; at = rtf.find("\\page ", at + 1))
        ++pages;
    size_t headings = 0;
    for (size_t at = rtf.find("Column(s)"); at != std::string::npos; at = rtf.find("Column(s)", at + 1))
        ++headings;
    // Without at least one break, the heading check below would pass on a single page and prove
    // nothing about repetition.
    EXPECT_GE(pages, 1u);
    // Breaks stand between pages, so n breaks make n + 1 pages, each with one heading.
    EXPECT_EQ(headings, pages + 1);
    const std::string text = ReadBack(rtf);
    EXPECT_NE(text.find("120"), std::string::npos);
    EXPECT_NE(text.find("(DP)V_120"), std::string::npos);
}

} // namespace
