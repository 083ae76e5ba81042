// Library codebooks: reading one and copying its variables into the study.

#include <gtest/gtest.h>

#include "CodebookSetup.h"
#include "base/Encoding.h"
#include "design/codebook/LibraryCodebook.h"
#include "support/TempDir.h"

namespace {

class LibraryCodebookTest : public CodebookStateTest {
protected:
    TempDir dir;
    LibraryCodebook library;
    int16_t flag = 0;
    std::string message;
};

const char* kLibrary = "Version: 12.0\r\nLast Modified: 01-02-2026\r\n\r\n"
                       "Name = A\r\nFormat = N1\r\nStartingColumn = 40 \r\nQuestion = First\r\n"
                       "Response = 1=Yes;3^^2=No^^\r\nMissingAllowed =-1 \r\n\r\n"
                       "Name = B\r\nFormat = A4\r\n\r\n"
                       "Name = C\r\nFormat = N2\r\nQuestion = Third\r\nCapsLock = 1 \r\n";

TEST_F(LibraryCodebookTest, ReadsTheLibraryAndClearsEveryEntryItStarts) {
    // An earlier library leaves a question at entry 2; B has none of its own.
    dir.Write("Old.cod", "Name = X\r\nName = Y\r\nQuestion = Leftover\r\n");
    ReadAltCodeBook(dir.File("Old.cod"), library, flag, message);
    ASSERT_EQ(flag, 0);
    ReadAltCodeBook(dir.Write("Lib.cod", kLibrary), library, flag, message);
    ASSERT_EQ(flag, 0) << message;
    ASSERT_EQ(library.AltVarCount, 3);
    EXPECT_EQ(LibraryListItem(library, 1), "1. A");
    EXPECT_EQ(LibraryListItem(library, 3), "3. C");
    EXPECT_EQ(library.AltVarQuestions[2], "");
    EXPECT_EQ(library.AltVarResponses[1], "1=Yes;3^^2=No^^");

    ReadAltCodeBook(dir.File("Missing.cod"), library, flag, message);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(message,
              "An error occured while reading the study.\r\n\r\n" + UpperCase(dir.File("Missing.cod")));
}

TEST_F(LibraryCodebookTest, CopiesTheSelectionInOrderWithSkipCodesFollowing) {
    BuildCodebook({{"A", "N2"}, {"Q2", "N2"}, {"Q3", "N2", "1=Go;3^^"}});
    ReadAltCodeBook(dir.Write("Lib.cod", kLibrary), library, flag, message);
    std::vector<bool> selected = {true, true, true};
    EXPECT_EQ(CopyLibraryVariables(library, selected, 2), 3);
    EXPECT_EQ(selected, (std::vector<bool>{false, false, false}));
    // The library's A meets the study's A and is renamed.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "A_2", "B", "C", "Q2", "Q3"}));
    const CodebookTables& cb = Codebook();
    // Library A's skip to its variable 3 now names the copy of C at row 4.
    EXPECT_EQ(cb.VarResponses[2], "1=Yes;4^^2=No^^");
    // The study's own skip code follows its target down.
    EXPECT_EQ(cb.VarResponses[6], "1=Go;6^^");
    EXPECT_EQ(cb.VarMissingAllowedFlags[2], -1);
    EXPECT_EQ(cb.VarCapsLockFlags[4], 1);
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 3, 4, 8, 10, 12}));
    EXPECT_EQ(cb.VarOldWidths[3], 0);
}

TEST_F(LibraryCodebookTest, AFullCodebookLeavesTheRestSelected) {
    BuildCodebook({{"Q1", "N1"}});
    Codebook().VarCapacity = 2;
    ReadAltCodeBook(dir.Write("Lib.cod", kLibrary), library, flag, message);
    std::vector<bool> selected = {false, true, true};
    EXPECT_EQ(CopyLibraryVariables(library, selected, 1), 1);
    EXPECT_EQ(selected, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "Q1"}));
}

} // namespace
