/*
 * Tests reading and writing codebook files and making variable names unique. The functions work on
 * two global objects, the tables of Codebook() and the surrounding state of CodebookIo(), so the
 * fixture resets both around each case. Most reading cases build a file from text pieces, read it
 * through ReadText and inspect the tables; writing cases fill the tables, save them and compare
 * bytes or read them back. A start count of 0 replaces the study, a higher one appends after that
 * many variables. For the renaming, a slow model written straight from the rule supplies the
 * expected names.
 */
#include "study/CodebookFile.h"

#include <csignal>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/Encoding.h"
#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace {

// The folder comes from the build as a macro. The path has no extension, so users of it add .cod.
const std::string kSample = std::string(ORVALIS_FIXTURES) + "/studies/Sample";

// One variable block as the program writes it.
std::string Block(const std::string& name, const std::string& format, const std::string& column,
                  const std::string& extra = "") {
    // The column text follows the equals sign directly, so callers bring their own blanks: " 1 "
    // gives "StartingColumn = 1 ", the way the writer puts a positive number. The leading line end
    // makes the empty line between blocks.
    return "\r\nName = " + name + "\r\nFormat = " + format + "\r\nStartingColumn =" + column + "\r\n" + extra;
}

std::string FileOf(const std::string& body) {
    // The two header lines that stand before the first variable; the body follows directly.
    return "Version: 12.0\r\nLast Modified: 01-15-2024\r\n" + body;
}

// A file that cannot be read marks the test as failed but lets it go on with what was read.
std::string ReadBytes(const std::string& path) {
    std::string contents;
    EXPECT_TRUE(ReadWholeFile(path, contents)) << path;
    return contents;
}

class CodebookFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCodebook();
        ResetCodebookIo();
        // The project path has to be set before NewCodeBook, which copies it into ListFolder.
        CodebookIo().ProjectPath = dir.Path();
        NewCodeBook();
    }
    // Also resets after the case, because tests outside this fixture use the same global tables.
    void TearDown() override {
        ResetCodebook();
        ResetCodebookIo();
    }

    // Reads `contents` as a study of the temporary folder.
    int16_t ReadText(const std::string& contents, int startCount = 0, std::string* message = nullptr) {
        dir.Write("Study.cod", contents);
        // 99 is neither of the two results, 0 for success and -1 for failure, so a flag that was
        // not written is noticed.
        int16_t flag = 99;
        std::string text;
        // The path is given without its extension, so these reads also depend on ReadCodeBook
        // adding .cod.
        ReadCodeBook(startCount, dir.File("Study"), flag, text);
        if (message) *message = text;
        return flag;
    }

    ScopedPlatform platform;
    TempDir dir;
};

TEST_F(CodebookFileTest, ReadsTheSampleStudyAndSetsWhatOtherWindowsRead) {
    // Values that differ from the ones expected after the read, so that the resets of the preview
    // page and the list folder can be seen.
    CodebookIo().PreviewPageKind = 3;
    CodebookIo().PreviewPageNumber = 7;
    CodebookIo().ListFolder = "/elsewhere";
    int16_t flag = 99;
    // Filled beforehand to show that a successful read empties the message.
    std::string message = "stale";
    ReadCodeBook(0, kSample + ".cod", flag, message);

    ASSERT_EQ(flag, 0) << message;
    EXPECT_EQ(message, "");
    const CodebookTables& cb = Codebook();
    ASSERT_EQ(cb.VarCount, 4);
    // The table slots of variables start at 1; slot 0 holds the sentinel.
    EXPECT_EQ((std::vector<std::string>{cb.VarNames[1], cb.VarNames[2], cb.VarNames[3], cb.VarNames[4]}),
              (std::vector<std::string>{"ID", "CITY", "SEX", "INCOME"}));
    // The start columns are kept as the file gives them, out of order. INCOME begins at 6 with
    // width 3 and so ends right before CITY at 9.
    EXPECT_EQ((std::vector<int32_t>{cb.VarStartColumns[1], cb.VarStartColumns[2], cb.VarStartColumns[3],
                                    cb.VarStartColumns[4]}),
              (std::vector<int32_t>{1, 9, 5, 6}));
    EXPECT_EQ(cb.VarFormats[4], "N3.1");
    // The mark ^^ stands for a line break inside a text and is kept as it is in the tables.
    EXPECT_EQ(cb.VarQuestions[4], "Yearly income^^(thousands, before tax)");
    EXPECT_EQ(cb.VarResponses[3], "1=Male^^2=Female;4");
    EXPECT_EQ(cb.VarResponses[1], "");
    EXPECT_EQ(cb.VarMissingAllowedFlags[2], -1);
    EXPECT_EQ(cb.VarCapsLockFlags[2], -1);
    EXPECT_EQ(cb.VarAutoAdvanceFlags[2], 0);
    EXPECT_EQ(cb.VarAutoAdvanceFlags[1], -1);
    // CITY has the highest start column although INCOME comes last in the file.
    EXPECT_EQ(cb.NextFreeColumn, 21);
    EXPECT_EQ(CodebookIo().VariableCount, 4);
    EXPECT_EQ(CodebookIo().StudyVariableCount, 4);
    EXPECT_EQ(CodebookIo().PreviewPageKind, 0);
    EXPECT_EQ(CodebookIo().PreviewPageNumber, 1);
    EXPECT_EQ(CodebookIo().ListFolder, dir.Path());
    // The busy display is switched on once and off once, with nothing in between.
    EXPECT_EQ(platform.busy.changes, (std::vector<bool>{true, false}));
}

// Which field of variable 1 a case looks at.
enum class Field { Name, Format, Column, Question, Response, Missing, Caps, Advance, Count };

// Turns one field of variable 1 into text, so that the table of LineGrammar can compare names,
// numbers and flags in the same way. Count is the exception: it concerns the whole codebook.
std::string FieldText(Field field) {
    const CodebookTables& cb = Codebook();
    switch (field) {
    case Field::Name:
        return cb.VarNames[1];
    case Field::Format:
        return cb.VarFormats[1];
    case Field::Column:
        return std::to_string(cb.VarStartColumns[1]);
    case Field::Question:
        return cb.VarQuestions[1];
    case Field::Response:
        return cb.VarResponses[1];
    case Field::Missing:
        return std::to_string(cb.VarMissingAllowedFlags[1]);
    case Field::Caps:
        return std::to_string(cb.VarCapsLockFlags[1]);
    case Field::Advance:
        return std::to_string(cb.VarAutoAdvanceFlags[1]);
    case Field::Count:
        return std::to_string(cb.VarCount);
    }
    // Satisfies the compiler for a value outside the enumeration; the named values have returned
    // by now.
    return {};
}

TEST_F(CodebookFileTest, LineGrammar) {
    struct Case {
        std::string lines; // after the header
        Field field;
        std::string expected;
    };
    // Numbers follow a lenient rule: blanks inside are skipped (1 2 is 12), text gives 0, &H
    // starts a hexadecimal number, and halves go to the even neighbour, so 12.5 becomes 12, 13.5
    // becomes 14 and 2.5 becomes 2. A start column passes through a single-precision number, which
    // cannot hold 16777217 and gives 16777216. Blanks between key and equals sign are allowed, but
    // a tab there makes the line no known key.
    const std::vector<Case> cases = {
        {"Name = Q1\r\n", Field::Name, "Q1"},
        {"name=Q1\r\n", Field::Name, "Q1"},
        {"NAME   =   Q1   \r\n", Field::Name, "Q1"},
        // An indented key is no key of the format.
        {"Name = A\r\n  Name = Q1\r\n", Field::Name, "A"},
        {"Name = A\r\n  Name = Q1\r\n", Field::Count, "1"},
        {"Name = A\r\nStartingColumn = 12 \r\n", Field::Column, "12"},
        {"Name = A\r\nStartingColumn=12\r\n", Field::Column, "12"},
        {"Name = A\r\nStartingColumn = x\r\n", Field::Column, "0"},
        {"Name = A\r\nStartingColumn = 1 2\r\n", Field::Column, "12"},
        {"Name = A\r\nStartingColumn = 12.5\r\n", Field::Column, "12"},
        {"Name = A\r\nStartingColumn = 13.5\r\n", Field::Column, "14"},
        {"Name = A\r\nStartingColumn =-3 \r\n", Field::Column, "-3"},
        // Held as a single-precision real before it is stored.
        {"Name = A\r\nStartingColumn = 16777217\r\n", Field::Column, "16777216"},
        {"Name = A\r\nResponse = 1=Yes^^2=No  \r\n", Field::Response, "1=Yes^^2=No"},
        {"Name = A\r\nResponse =   a = b  \r\n", Field::Response, "a = b"},
        {"Name = A\r\nResponse =\r\n", Field::Response, ""},
        {"Name = A\r\nFORMAT   = N5.2\r\n", Field::Format, "N5.2"},
        {"Name = A\r\nformat\t= N5\r\n", Field::Format, ""},
        {"Name = A\r\nQuestion = Rate {A}\r\n", Field::Question, "Rate {A}"},
        {"Name = A\r\nQuestion without equals sign\r\n", Field::Question, ""},
        {"Name = A\r\nColour = red\r\n", Field::Question, ""},
        {"Name = A\r\nMissingAllowed =-1 \r\n", Field::Missing, "-1"},
        {"Name = A\r\nMissingAllowed = 1\r\n", Field::Missing, "1"},
        {"Name = A\r\nMissingAllowed = abc\r\n", Field::Missing, "0"},
        {"Name = A\r\nCapsLock = 2.5\r\n", Field::Caps, "2"},
        {"Name = A\r\ncapslock = -1\r\n", Field::Caps, "-1"},
        {"Name = A\r\nAutoAdvance = &HFF\r\n", Field::Advance, "255"},
        // Keys in another order, and other line ends.
        {"Name = A\r\nAutoAdvance = 1\r\nFormat = A3\r\n", Field::Format, "A3"},
        {"Name = A\nQuestion = Unix line ends\n", Field::Question, "Unix line ends"},
        {"Name = A\rQuestion = Old Mac line ends\r", Field::Question, "Old Mac line ends"},
        {"Name = A\r\nQuestion = No line end at the end", Field::Question, "No line end at the end"},
        // Keys in any case, but letters only: accented capitals are other keys.
        {"Name = A\r\nqUeStIoN = Mixed case\r\n", Field::Question, "Mixed case"},
        {"nAME = A\r\nmissingallowed = 1\r\n", Field::Missing, "1"},
        {"Name = A\r\nQUEST\xCDON = Accented\r\n", Field::Question, ""},
        {"Name = A\r\nN\xC1ME = B\r\n", Field::Count, "1"},
        // LF CR and CR CR LF are two line ends each, with an empty line between.
        {"Name = A\n\rQuestion = LF CR\n\r", Field::Question, "LF CR"},
        {"Name = A\r\r\nQuestion = CR CR LF\r\r\n", Field::Question, "CR CR LF"},
        {"Name = A\n\rName = B\r\r\n", Field::Count, "2"},
    };
    for (const Case& c : cases) {
        // Empties the texts of the round before; otherwise a line that should be ignored could
        // seem to have set its field.
        NewCodeBook();
        std::string message;
        ASSERT_EQ(ReadText(FileOf(c.lines), 0, &message), 0) << c.lines << message;
        EXPECT_EQ(FieldText(c.field), c.expected) << c.lines;
    }
}

TEST_F(CodebookFileTest, KeysMissingFromABlockKeepWhatTheTablesHeld) {
    CodebookIo().DefaultMissingAllowed = -1;
    CodebookIo().DefaultAutoAdvance = 1;
    // The defaults reach the tables through NewCodeBook, so it has to run again after they were
    // changed.
    NewCodeBook();
    // A leftover in the slot that B will take. NewCodeBook does not clear start columns, and the
    // file gives none for B.
    Codebook().VarStartColumns[2] = 40;
    ASSERT_EQ(ReadText(FileOf(
                  "\r\nName = A\r\nFormat = N2\r\nStartingColumn = 1\r\n\r\nName = B\r\nFormat = A3\r\n")),
              0);
    const CodebookTables& cb = Codebook();
    EXPECT_EQ(cb.VarMissingAllowedFlags[1], -1);
    EXPECT_EQ(cb.VarAutoAdvanceFlags[2], 1);
    EXPECT_EQ(cb.VarCapsLockFlags[2], 0);
    // B keeps 40 in its slot, yet it does not count for the record's end: 40 plus width 3 would
    // give 43, while A alone gives 1 + 2 = 3.
    EXPECT_EQ(cb.VarStartColumns[2], 40);
    // Only the start columns read from the file decide where the record ends.
    EXPECT_EQ(cb.NextFreeColumn, 3);
}

TEST_F(CodebookFileTest, NewCodeBookClearsTextsAndTakesTheDefaultFlags) {
    CodebookTables& cb = Codebook();
    // Dirties texts, the sentinel, the counters and the last slot, so that the checks below show
    // which of them are set anew.
    cb.VarCount = 3;
    cb.VarNames[3] = "X";
    cb.VarFormats[2000] = "A1";
    cb.VarQuestions[1] = "Q";
    cb.VarResponses[1] = "1=A";
    cb.VarStartColumns[3] = 17;
    cb.VarFormats[0] = "A9";
    cb.VarStartColumns[0] = 5;
    cb.ContiguousColumns = 0;
    cb.NextFreeColumn = 30;
    CodebookIo().DefaultMissingAllowed = -1;
    CodebookIo().DefaultCapsLock = 1;
    CodebookIo().ProjectPath = "/projects";

    NewCodeBook();

    EXPECT_EQ(cb.VarCount, 0);
    EXPECT_EQ(cb.VarNames[3], "");
    EXPECT_EQ(cb.VarFormats[2000], "");
    EXPECT_EQ(cb.VarQuestions[1], "");
    EXPECT_EQ(cb.VarResponses[1], "");
    // The start column of a variable is the one value that survives. A later read that lacks the
    // line therefore finds the old number.
    EXPECT_EQ(cb.VarStartColumns[3], 17);
    // The sentinel gets its fixed values back: format N1 at column 0.
    EXPECT_EQ(cb.VarFormats[0], "N1");
    EXPECT_EQ(cb.VarStartColumns[0], 0);
    EXPECT_EQ(cb.ContiguousColumns, -1);
    EXPECT_EQ(cb.NextFreeColumn, 1);
    // The first, a middle and the last slot: the default flags are filled in over the whole
    // capacity, not just up to the old count.
    for (int i : {1, 1000, 2000}) {
        EXPECT_EQ(cb.VarMissingAllowedFlags[i], -1);
        EXPECT_EQ(cb.VarCapsLockFlags[i], 1);
        EXPECT_EQ(cb.VarAutoAdvanceFlags[i], 0);
    }
    EXPECT_EQ(CodebookIo().ListFolder, "/projects");
}

// Builds variables of width 2 that follow each other without gaps. From column 1 the third one,
// with i = 2, starts at 5, so n variables end the record at column 2n and leave 2n + 1 free.
std::string ManyVariables(int count, int firstColumn = 1) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        body += Block("V" + std::to_string(i + 1), "N2", " " + std::to_string(firstColumn + 2 * i) + " ");
    }
    return FileOf(body);
}

TEST_F(CodebookFileTest, MoreVariablesThanTheTablesHoldAreReported) {
    struct Case {
        int capacity;
        int startCount;
        int fileVariables;
        int expectedCount;
        bool reported;
    };
    // Both sides of the limit: 1990 variables plus 10 just fit, plus 20 overflow. The small
    // capacity of 5 shows that the limit is read from the tables and is not fixed at 2000.
    const std::vector<Case> cases = {
        {2000, 0, 2500, 2000, true},   {2000, 0, 2000, 2000, false}, {2000, 1990, 20, 2000, true},
        {2000, 1990, 10, 2000, false}, {5, 0, 6, 5, true},           {5, 3, 2, 5, false},
    };
    for (const Case& c : cases) {
        NewCodeBook();
        Codebook().VarCapacity = static_cast<int16_t>(c.capacity);
        Codebook().VarCount = static_cast<int16_t>(c.startCount);
        // Acts as if the variables already present were 2 wide each; 3 of them leave column 7
        // free.
        Codebook().NextFreeColumn = 1 + 2 * c.startCount;
        CodebookIo().VariableCount = 0;
        std::string message;
        const int16_t flag = ReadText(ManyVariables(c.fileVariables), c.startCount, &message);

        const CodebookTables& cb = Codebook();
        EXPECT_EQ(cb.VarCount, c.expectedCount) << c.fileVariables;
        EXPECT_EQ(flag, c.reported ? -1 : 0) << c.fileVariables;
        if (c.reported) {
            // The message names the capacity and the study, so the user learns how many variables
            // were kept.
            EXPECT_EQ(message, TooManyVariablesMessage(c.capacity, dir.File("Study")));
            EXPECT_NE(message.find(std::to_string(c.capacity) + " variables"), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "");
        }
        // The variables that were loaded are complete and usable.
        EXPECT_EQ(cb.VarNames[c.expectedCount], "V" + std::to_string(c.expectedCount - c.startCount));
        // Full after 5 variables, both ways: a replacement gives 1 + 2 * 5 = 11, and an append of
        // two to three gives 7 + 2 + 2 = 11. The variable that did not fit adds nothing.
        EXPECT_EQ(cb.NextFreeColumn, 1 + 2 * c.expectedCount);
        EXPECT_EQ(CodebookIo().VariableCount, c.expectedCount);
    }
}

TEST_F(CodebookFileTest, AppendedVariablesAreLaidEndToEndAfterTheRecord) {
    ASSERT_EQ(ReadText(FileOf(Block("A", "N4", " 1 ") + Block("B", "A6", " 5 "))), 0);
    // B starts at 5 with width 6, so 11 is the first free column, and the append continues there.
    ASSERT_EQ(Codebook().NextFreeColumn, 11);
    // The appended file's own columns overlap the existing ones and are out of order.
    const std::string more = FileOf(Block("C", "N3", " 9 ") + Block("D", "A2", " 1 ") +
                                    "\r\nName = E\r\nFormat = N1\r\nStartingColumn = 3\r\n");
    std::string message;
    // Passing the present count as the start count makes this an append.
    ASSERT_EQ(ReadText(more, Codebook().VarCount, &message), 0) << message;

    const CodebookTables& cb = Codebook();
    ASSERT_EQ(cb.VarCount, 5);
    EXPECT_EQ(cb.VarNames[3], "C");
    // The file's own columns 9, 1 and 3 are replaced. From 11 on, C takes 3 columns, D starts at
    // 14 and takes 2, E starts at 16 and takes 1, which leaves 17.
    EXPECT_EQ((std::vector<int32_t>{cb.VarStartColumns[3], cb.VarStartColumns[4], cb.VarStartColumns[5]}),
              (std::vector<int32_t>{11, 14, 16}));
    EXPECT_EQ(cb.NextFreeColumn, 17);
    EXPECT_EQ(CodebookIo().StudyVariableCount, 5);
}

TEST_F(CodebookFileTest, AnAppendWithoutStartColumnsKeepsTheEndOfTheRecord) {
    ASSERT_EQ(ReadText(FileOf(Block("A", "N4", " 1 ") + Block("B", "A6", " 5 "))), 0);
    // A variable is laid out at its StartingColumn line. C has none, so it is counted but takes no
    // columns, and the free column stays at 11.
    ASSERT_EQ(ReadText(FileOf("\r\nName = C\r\nFormat = N3\r\n"), Codebook().VarCount), 0);
    EXPECT_EQ(Codebook().VarCount, 3);
    EXPECT_EQ(Codebook().NextFreeColumn, 11);
}

TEST_F(CodebookFileTest, FilesThatCannotBeOpened) {
    // A folder with the name of a codebook exists but cannot be read as one, which gives a
    // different message from a missing study.
    std::filesystem::create_directory(dir.File("Folder.cod"));
    struct Case {
        std::string path;
        std::string message;
    };
    // The message shows the completed path: .COD is turned into .cod, and a missing extension is
    // added. Windows paths keep their backslashes there.
    const std::vector<Case> cases = {
        {"C:\\Data\\Study.COD", "Study not found.\r\n\r\nC:\\Data\\Study.cod"},
        {"C:\\Data\\Study", "Study not found.\r\n\r\nC:\\Data\\Study.cod"},
        {dir.File("nowhere/Study"), "Study not found.\r\n\r\n" + dir.File("nowhere/Study.cod")},
        {dir.File("Folder.cod"), "Bad path or file name.\r\n\r\n" + dir.File("Folder.cod")},
    };
    for (const Case& c : cases) {
        NewCodeBook();
        // Sets up a study of two variables that an append is about to extend. The failed open must
        // leave it untouched.
        Codebook().VarCount = 2;
        Codebook().VarNames[2] = "KEEP";
        Codebook().NextFreeColumn = 9;
        int16_t flag = 0;
        std::string message;
        ReadCodeBook(2, c.path, flag, message);
        EXPECT_EQ(flag, -1) << c.path;
        EXPECT_EQ(message, c.message) << c.path;
        EXPECT_EQ(Codebook().VarCount, 2);
        EXPECT_EQ(Codebook().VarNames[2], "KEEP");
        EXPECT_EQ(Codebook().NextFreeColumn, 9);
        // The busy display must also be switched off on the way out of a failure.
        EXPECT_EQ(platform.busy.changes.back(), false);
    }
}

// Reading a study first finishes a change of several files that a crash cut
// short; one that cannot be finished stops the read and says why.
TEST_F(CodebookFileTest, ReadingFinishesAChangeCutShort) {
    const std::string oldText = FileOf(Block("OLD", "N1", " 1 "));
    const std::string newText = FileOf(Block("NEW", "N2", " 1 "));
    const std::string codebook = dir.Write("Study.cod", oldText);
    dir.Write("Study.dat", "1\r\n");
    // A save of the codebook with its data file, killed after its first rename.
    const pid_t child = fork();
    // Without a child there is nobody to kill, so the case stops here.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook receives the number of renames done so far. SIGKILL cannot be caught, so no
        // destructor or clean-up runs in the child, just as in a crash.
        SetCommitRenameHook([](size_t renamed) {
            if (renamed == 1) raise(SIGKILL);
        });
        FileCommit commit(codebook);
        // Two files are needed: after the first rename one is new and the other still waits, and
        // this is the state that the journal has to carry over.
        commit.Add(dir.File("Study.dat"), "12\r\n");
        commit.Add(codebook, newText);
        commit.Commit();
        // Reached if the kill did not happen. The child leaves without running the rest of the
        // test, and the parent notices the normal exit at WIFSIGNALED.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The journal left behind is what the next read works from; without it the rest of the case
    // would prove nothing.
    ASSERT_TRUE(PathExists(CommitJournalPath(codebook)));
    int16_t flag = 99;
    std::string message;
    ReadCodeBook(0, dir.File("Study"), flag, message);
    EXPECT_EQ(flag, 0) << message;
    // The read sees the new codebook, so the pending change was completed before the file was
    // opened.
    EXPECT_EQ(Codebook().VarNames[1], "NEW");
    std::string data;
    ASSERT_TRUE(ReadWholeFile(dir.File("Study.dat"), data));
    EXPECT_EQ(data, "12\r\n");
    // After the recovery neither the journal nor a temporary file is left in the folder.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Study.cod", "Study.dat"}));

    // A journal that cannot be understood must stop the read, although the codebook itself is
    // intact.
    ASSERT_TRUE(ReplaceFile(CommitJournalPath(codebook), "not a journal"));
    ReadCodeBook(0, dir.File("Study"), flag, message);
    EXPECT_EQ(flag, -1);
    // Tests the opening words; the reason after them is left open.
    EXPECT_EQ(message.rfind("The last change to this study could not be finished.\r\n\r\n", 0), 0u)
        << message;
}

TEST_F(CodebookFileTest, AWindowsPathOrAnotherLetterCaseFindsTheStudy) {
    dir.Write("study.cod", FileOf(Block("Q1", "N2", " 1 ")));
    // The folders of the Windows paths do not exist here, yet the study is found in the temporary
    // folder, which SetUp made the project path. The file on disk is in small letters, so each of
    // these names needs the search without regard to case.
    for (const std::string& path : {std::string("C:\\Data\\Study.COD"), std::string("C:\\DATA\\STUDY"),
                                    dir.File("STUDY.cod"), dir.File("Study")}) {
        NewCodeBook();
        int16_t flag = 99;
        std::string message;
        ReadCodeBook(0, path, flag, message);
        EXPECT_EQ(flag, 0) << path << message;
        EXPECT_EQ(Codebook().VarNames[1], "Q1") << path;
    }
}

TEST_F(CodebookFileTest, NumbersTooLargeForTheirFieldStopTheRead) {
    // Each value leaves the range of its type: flags are 16-bit (-32768 to 32767), start columns
    // 32-bit (up to 2147483647), and 1E39 exceeds even a single-precision number.
    for (const std::string& bad : {std::string("MissingAllowed = 40000"), std::string("CapsLock =-32769"),
                                   std::string("StartingColumn = 3E9"), std::string("AutoAdvance = 1E39")}) {
        NewCodeBook();
        // Marker values. A read that stops early must not store its totals, so both are expected
        // back unchanged.
        CodebookIo().VariableCount = 77;
        Codebook().NextFreeColumn = 55;
        std::string message;
        // The faulty line belongs to B. The count is therefore 2: A and B have been entered, and C
        // is not reached.
        const std::string body =
            Block("A", "N2", " 1 ") + Block("B", "N2", " 3 ") + bad + "\r\n" + Block("C", "N2", " 5 ");
        EXPECT_EQ(ReadText(FileOf(body), 0, &message), -1) << bad;
        EXPECT_EQ(message, "An error occured while reading the study.\r\n\r\n" + dir.File("Study")) << bad;
        EXPECT_EQ(Codebook().VarCount, 2) << bad;
        EXPECT_EQ(Codebook().VarNames[2], "B");
        EXPECT_EQ(Codebook().NextFreeColumn, 55);
        EXPECT_EQ(CodebookIo().VariableCount, 77);
    }
}

// A record end beyond the largest column number cannot be held either: in
// replace mode it is found after the last line, and named (a record holds
// columns up to where its length with CR LF is still a 32-bit number), in
// append mode at the line that lays the variable out.
TEST_F(CodebookFileTest, RecordEndsBeyondTheLargestColumnStopTheRead) {
    struct Case {
        const char* what;
        std::string first; // read in replace mode
        std::string appended;
        int16_t expectedCount;
        int32_t expectedNextFree;
        std::string reason;
    };
    // The limit is 2147483647 less the 2 bytes of CR LF.
    const std::string most = ": a data record holds at most 2147483645 columns.";
    // The end column is start plus width less 1. In the first case 2000000000 + 2000000000 - 1 =
    // 3999999999. In the second the huge width is held at 2147483647, so 3 + 2147483647 - 1 =
    // 2147483649. In the third 2147483520 + 127 - 1 = 2147483646, one above the limit. The append
    // puts B at 2000000001 and leaves 2100000001 free; C would need 2200000001, so the read stops
    // with three variables entered.
    const std::vector<Case> cases = {
        {"replace: highest start plus width", FileOf(Block("A", "N2000000000", " 2000000000 ")), "", 1, 55,
         "\r\n\r\nVariable 1 (A) ends at column 3999999999" + most},
        {"replace: a width beyond 32 bits", FileOf(Block("A", "N2", " 1 ") + Block("B", "N1E40", " 3 ")), "",
         2, 55, "\r\n\r\nVariable 2 (B) ends at column 2147483649" + most},
        // (2147483520 is a start column a single-precision number holds.)
        {"replace: the last column and CR LF", FileOf(Block("A", "A127", " 2147483520 ")), "", 1, 55,
         "\r\n\r\nVariable 1 (A) ends at column 2147483646" + most},
        {"append: widths add up", FileOf(Block("A", "N2000000000", " 1 ")),
         FileOf(Block("B", "N100000000", " 1 ") + Block("C", "N100000000", " 1 ") + Block("D", "N1", " 1 ")),
         3, 2100000001, ""},
    };
    for (const Case& c : cases) {
        NewCodeBook();
        // In replace mode the free column is stored at the end, so a refused read must leave this
        // 55.
        Codebook().NextFreeColumn = 55;
        std::string message;
        int16_t flag = ReadText(c.first, 0, &message);
        if (!c.appended.empty()) {
            // The study to be extended has to load without error first; otherwise the failure
            // below could come from the wrong read.
            ASSERT_EQ(flag, 0) << c.what << message;
            flag = ReadText(c.appended, Codebook().VarCount, &message);
        }
        EXPECT_EQ(flag, -1) << c.what;
        // The append cases give no reason after the path, so the expected addition is empty for
        // them.
        EXPECT_EQ(message, "An error occured while reading the study.\r\n\r\n" + dir.File("Study") + c.reason)
            << c.what;
        EXPECT_EQ(Codebook().VarCount, c.expectedCount) << c.what;
        // In append mode the free column moves with each variable laid out, so it keeps the
        // position reached before the failure.
        EXPECT_EQ(Codebook().NextFreeColumn, c.expectedNextFree) << c.what;
    }
}

TEST_F(CodebookFileTest, TheSyntaxTestPassReadsTheQuickCodebook) {
    struct Case {
        int16_t procedure;
        int16_t syntaxTest;
        const char* quickName; // nullptr: none
        const char* expected;
    };
    // The quick codebook is taken when three things hold: the procedure is 2 or 3, the syntax test
    // pass is on, and the file exists in some letter case. If one is lacking, the .cod file is
    // read.
    const std::vector<Case> cases = {
        {2, -1, "Study.Qck", "QUICK"}, {3, -1, "study.qck", "QUICK"}, {2, -1, nullptr, "COD"},
        {1, -1, "Study.Qck", "COD"},   {2, 0, "Study.Qck", "COD"},
    };
    for (const Case& c : cases) {
        // A new folder for each round, so that a quick file of the previous case is not found in a
        // round that should have none.
        TempDir study;
        study.Write("Study.cod", FileOf(Block("COD", "N1", " 1 ")));
        if (c.quickName) study.Write(c.quickName, FileOf(Block("QUICK", "N1", " 1 ")));
        CodebookIo().CurrentProcedure = c.procedure;
        CodebookIo().SyntaxTestPass = c.syntaxTest;
        NewCodeBook();
        int16_t flag = 99;
        std::string message;
        ReadCodeBook(0, study.File("Study.cod"), flag, message);
        EXPECT_EQ(flag, 0) << message;
        EXPECT_EQ(Codebook().VarNames[1], c.expected) << c.procedure << " " << c.syntaxTest;
    }
}

// Tables filled with varied content that the file format can carry: no
// line breaks, no braces in questions, no blanks at either end of a text.
void FillRandomTables(int count, uint32_t seed) {
    // The fixed seed makes a failing run repeatable with the same standard library.
    std::mt19937 random(seed);
    // Both limits are included in the range.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto text = [&](int maxLength, bool allowEquals) {
        std::string out;
        const int length = pick(0, maxLength);
        for (int i = 0; i < length; ++i) {
            char c;
            // Draws again until the character is allowed. Braces are left out because the writer
            // turns them into parentheses, and the names are drawn without an equals sign.
            do {
                c = static_cast<char>(pick(32, 255));
            } while (c == '{' || c == '}' || c == 127 || (!allowEquals && c == '='));
            out += c;
        }
        // The reader cuts blanks at both ends, so a text that kept them would not compare equal
        // after the round trip.
        while (!out.empty() && out.front() == ' ')
            out.erase(0, 1);
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    };
    CodebookTables& cb = Codebook();
    cb.VarCount = static_cast<int16_t>(count);
    int32_t column = 1;
    for (int i = 1; i <= count; ++i) {
        cb.VarNames[i] = text(12, false);
        const int width = pick(1, 20);
        cb.VarFormats[i] = (pick(0, 1) ? "A" : "N") + std::to_string(width) + (pick(0, 3) == 0 ? ".2" : "");
        cb.VarStartColumns[i] = column;
        // Moves past the field and, about half the time, leaves a gap of 3 columns. Start columns
        // thus rise with the index, and the last variable is also the one that ends the record.
        column += width + pick(0, 1) * 3;
        cb.VarQuestions[i] = text(120, true) + (pick(0, 1) ? "^^second line" : "");
        cb.VarResponses[i] = pick(0, 1) ? "1=Yes^^2=No;" + std::to_string(pick(1, count)) : text(60, true);
        // Covers the whole 16-bit range, since the file carries these flags as numbers and not as
        // yes or no.
        cb.VarMissingAllowedFlags[i] = static_cast<int16_t>(pick(-32768, 32767));
        cb.VarCapsLockFlags[i] = static_cast<int16_t>(pick(-1, 1));
        cb.VarAutoAdvanceFlags[i] = static_cast<int16_t>(pick(-1, 1));
    }
}

TEST_F(CodebookFileTest, ReadingWhatWasWrittenGivesTheSameTables) {
    // Includes the empty codebook and one that fills the capacity of 2000.
    for (int count : {0, 1, 7, 250, 2000}) {
        ResetCodebook();
        FillRandomTables(count, static_cast<uint32_t>(count) + 11);
        // A copy is needed because the read below goes into the same global tables. It is kept on
        // the heap, as the tables are large.
        const auto saved = std::make_unique<CodebookTables>(Codebook());
        const CodebookTables& before = *saved;
        std::string path = dir.File("RoundTrip");
        ASSERT_TRUE(WriteCodeBook(path));
        // WriteCodeBook completes the caller's path with the extension, and the read below uses
        // this completed path.
        EXPECT_EQ(path, dir.File("RoundTrip.cod"));

        // A full reset, because NewCodeBook alone would keep the old start columns, and a value
        // missing from the file could then go unnoticed.
        ResetCodebook();
        NewCodeBook();
        int16_t flag = 99;
        std::string message;
        ReadCodeBook(0, path, flag, message);
        ASSERT_EQ(flag, 0) << message;
        const CodebookTables& after = Codebook();
        ASSERT_EQ(after.VarCount, count);
        for (int i = 1; i <= count; ++i) {
            ASSERT_EQ(after.VarNames[i], before.VarNames[i]) << i;
            ASSERT_EQ(after.VarFormats[i], before.VarFormats[i]) << i;
            ASSERT_EQ(after.VarStartColumns[i], before.VarStartColumns[i]) << i;
            ASSERT_EQ(after.VarQuestions[i], before.VarQuestions[i]) << i;
            ASSERT_EQ(after.VarResponses[i], before.VarResponses[i]) << i;
            ASSERT_EQ(after.VarMissingAllowedFlags[i], before.VarMissingAllowedFlags[i]) << i;
            ASSERT_EQ(after.VarCapsLockFlags[i], before.VarCapsLockFlags[i]) << i;
            ASSERT_EQ(after.VarAutoAdvanceFlags[i], before.VarAutoAdvanceFlags[i]) << i;
        }
        const int last = count;
        // FillRandomTables places the last variable furthest right, so its start plus its width is
        // the free column. Without variables the record begins at column 1.
        EXPECT_EQ(after.NextFreeColumn,
                  count == 0 ? 1 : before.VarStartColumns[last] + FieldWidth(before.VarFormats[last]));
    }
}

TEST_F(CodebookFileTest, WritesTheFileFormatByteForByte) {
    // A fixed clock makes the date line predictable: 5 March 2024 is written as 03-05-2024.
    platform.clock.Set(LocalDateTime{CivilDate{2024, 3, 5}, 14, 0, 0});
    CodebookIo().ProgramVersion = "12.0";
    CodebookTables& cb = Codebook();
    cb.VarCount = 3;
    cb.VarNames[1] = "AGE";
    cb.VarFormats[1] = "N2";
    cb.VarStartColumns[1] = 12;
    cb.VarQuestions[1] = "Rate {A} and {B}";
    cb.VarResponses[1] = "1=Yes^^2=No";
    cb.VarMissingAllowedFlags[1] = -1;
    cb.VarCapsLockFlags[1] = 0;
    cb.VarAutoAdvanceFlags[1] = 1;
    // An entry without a format is not written.
    cb.VarNames[2] = "EMPTY";
    // Variable 2 has no format and is skipped in the file, but its braces are meant to be
    // rewritten in the tables.
    cb.VarQuestions[2] = "{x}";
    cb.VarNames[3] = "NAME";
    cb.VarFormats[3] = "A20";
    cb.VarStartColumns[3] = 14;
    // Marks unsaved changes, so that the checks after the save can see the mark cleared.
    cb.CodebookChanged = -1;

    std::string path = dir.File("Study.COD");
    ASSERT_TRUE(WriteCodeBook(path));
    EXPECT_EQ(path, dir.File("Study.cod"));
    // Numbers are written with a place for the sign and a blank after them: 12 becomes "= 12 ",
    // while -1 becomes "=-1 ". Empty texts still get their line, so a block has the same eight
    // keys whatever it holds.
    EXPECT_EQ(ReadBytes(dir.File("Study.cod")), "Version: 12.0\r\n"
                                                "Last Modified: 03-05-2024\r\n"
                                                "\r\n"
                                                "Name = AGE\r\n"
                                                "Format = N2\r\n"
                                                "StartingColumn = 12 \r\n"
                                                "Question = Rate (A) and (B)\r\n"
                                                "Response = 1=Yes^^2=No\r\n"
                                                "MissingAllowed =-1 \r\n"
                                                "CapsLock = 0 \r\n"
                                                "AutoAdvance = 1 \r\n"
                                                "\r\n"
                                                "Name = NAME\r\n"
                                                "Format = A20\r\n"
                                                "StartingColumn = 14 \r\n"
                                                "Question = \r\n"
                                                "Response = \r\n"
                                                "MissingAllowed = 0 \r\n"
                                                "CapsLock = 0 \r\n"
                                                "AutoAdvance = 0 \r\n");
    // The brace rewrite is made in the tables too, also for unwritten entries.
    EXPECT_EQ(cb.VarQuestions[1], "Rate (A) and (B)");
    EXPECT_EQ(cb.VarQuestions[2], "(x)");
    EXPECT_EQ(cb.CodebookSaved, -1);
    EXPECT_EQ(cb.CodebookChanged, 0);
    EXPECT_TRUE(platform.messages.Shown().empty());
    // The one entry shows that .COD was not kept as a second file and that no temporary file
    // remains.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Study.cod"}));

    // Read back, the variable after the skipped entry has moved up.
    NewCodeBook();
    int16_t flag = 99;
    std::string message;
    ReadCodeBook(0, path, flag, message);
    // The file does not record the gap: NAME was variable 3 before the save and is variable 2 now.
    EXPECT_EQ(cb.VarCount, 2);
    EXPECT_EQ(cb.VarNames[2], "NAME");
}

TEST_F(CodebookFileTest, LineBreaksInsideTextsCannotSplitTheirLine) {
    CodebookTables& cb = Codebook();
    cb.VarCount = 1;
    cb.VarNames[1] = "Q1";
    cb.VarFormats[1] = "N1";
    cb.VarStartColumns[1] = 1;
    // The three kinds of line break, CR LF, LF and CR; each is expected to become one ^^ mark, the
    // pair included.
    cb.VarQuestions[1] = "First\r\nSecond\nThird\rFourth";
    // Written as it stands, this text would end its own line and be read as a new format and a
    // second variable.
    cb.VarResponses[1] = "1=A\r\nFormat = A99\r\nName = INJECTED";
    std::string path = dir.File("Study");
    ASSERT_TRUE(WriteCodeBook(path));

    NewCodeBook();
    int16_t flag = 99;
    std::string message;
    ReadCodeBook(0, path, flag, message);
    ASSERT_EQ(flag, 0);
    EXPECT_EQ(cb.VarCount, 1);
    EXPECT_EQ(cb.VarFormats[1], "N1");
    EXPECT_EQ(cb.VarQuestions[1], "First^^Second^^Third^^Fourth");
    EXPECT_EQ(cb.VarResponses[1], "1=A^^Format = A99^^Name = INJECTED");
}

TEST_F(CodebookFileTest, MoreVariablesThanTheCapacityAreCutBeforeWriting) {
    FillRandomTables(8, 3);
    Codebook().VarCapacity = 5;
    std::string path = dir.File("Study");
    ASSERT_TRUE(WriteCodeBook(path));
    // The count in the tables is cut as well, so memory and file agree after the save.
    EXPECT_EQ(Codebook().VarCount, 5);
    const std::string written = ReadBytes(path);
    size_t blocks = 0;
    // A block begins with an empty line and its Name line. The random texts contain no line
    // breaks, so they cannot add to this count.
    for (size_t at = written.find("\r\nName = "); at != std::string::npos;
         at = written.find("\r\nName = ", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 5u);
}

// Makes every write beyond `bytes` fail with EFBIG, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The old limit is kept for the destructor, since the setting holds for the whole process.
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default this signal ends the process when a write passes the limit; ignored, the
        // write returns an error instead.
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Just the soft limit is lowered. A process without special rights could not raise the
        // hard limit again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the signal handling goes back, so no write can meet the low
        // limit with the default action in force.
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    sighandler_t oldHandler_ = nullptr;
};

TEST_F(CodebookFileTest, AFailedSaveLeavesThePreviousFileAndSaysSo) {
    struct Case {
        std::string name;
        std::function<std::string(TempDir&)> prepare; // gives the path to save to
        bool diskFull;
    };
    const std::string previous = FileOf(Block("OLD", "N1", " 1 "));
    const std::vector<Case> cases = {
        {"the disk fills up while writing",
         [&](TempDir& d) {
             // The old file is shorter than the limit of 1000 bytes, so it can be written in full;
             // in any case the limit is set later.
             d.Write("Study.cod", previous);
             return d.File("Study");
         },
         true},
        {"the target is a folder",
         [](TempDir& d) {
             // A folder with something in it cannot be replaced by renaming a file over it.
             std::filesystem::create_directories(d.File("Study.cod/inside"));
             return d.File("Study");
         },
         false},
        {"the folder was removed",
         [](TempDir& d) {
             std::filesystem::create_directory(d.File("gone"));
             // Created and removed again, so the path is well formed but its parent folder is
             // gone.
             std::filesystem::remove(d.File("gone"));
             return d.File("gone/Study");
         },
         false},
    };
    for (const Case& c : cases) {
        TempDir d;
        std::string path = c.prepare(d);
        const std::vector<std::string> entriesBefore = d.Entries();
        // The other two cases have no regular file there, and ReadBytes would report a failure for
        // them.
        const std::string bytesBefore = std::filesystem::is_regular_file(d.File("Study.cod"))
                                            ? ReadBytes(d.File("Study.cod"))
                                            : std::string();
        ResetCodebook();
        // 300 variables need far more than 1000 bytes, as the key names of the blocks alone exceed
        // that. The limit is therefore hit in the middle of the writing.
        FillRandomTables(300, 5);
        Codebook().CodebookChanged = -1;
        // Set to saved beforehand, so that the 0 expected below shows that the failed save cleared
        // it. The changed mark has to stay, or the edits would look stored.
        Codebook().CodebookSaved = -1;
        // The message list lasts over all three rounds, so one new box is counted from here.
        const size_t shownBefore = platform.messages.Shown().size();

        bool saved = true;
        if (c.diskFull) {
            // The block keeps the limit to the save alone; it is lifted before the checks run.
            FileSizeLimit limit(1000);
            saved = WriteCodeBook(path);
        } else {
            saved = WriteCodeBook(path);
        }

        EXPECT_FALSE(saved) << c.name;
        EXPECT_EQ(Codebook().CodebookSaved, 0) << c.name;
        EXPECT_EQ(Codebook().CodebookChanged, -1) << c.name;
        ASSERT_EQ(platform.messages.Shown().size(), shownBefore + 1) << c.name;
        EXPECT_EQ(platform.messages.Last().text, "An error occured while saving the file.");
        EXPECT_EQ(platform.messages.Last().title, "File Error");
        EXPECT_EQ(platform.messages.Last().style, 16);
        EXPECT_EQ(Messages().MessageText, "An error occured while saving the file.");
        // Nothing new or half-written is left beside the old file.
        EXPECT_EQ(d.Entries(), entriesBefore) << c.name;
        if (c.diskFull) {
            // Makes sure that the comparison starts from the intended old file and not from an
            // empty text.
            ASSERT_EQ(bytesBefore, previous);
            EXPECT_EQ(ReadBytes(d.File("Study.cod")), previous) << c.name;
        }
        EXPECT_EQ(platform.busy.changes.back(), false);
    }
}

TEST_F(CodebookFileTest, MakeNamesUniqueRenamesLaterDuplicates) {
    struct Case {
        int index;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // The comparison ignores case, but a renamed name keeps its own letters. In the first case age
    // clashes with AGE and becomes age_2; AGE_2 then clashes with that and becomes AGE_3. A one-
    // or two-digit number after the underscore is counted up by value, so Q_09 goes to Q_10.
    const std::vector<Case> cases = {
        {1, {"AGE", "age", "AGE_2"}, {"AGE", "age_2", "AGE_3"}},
        {1, {"Q", "Q"}, {"Q", "Q_2"}},
        {1, {"Q", "Q", "Q"}, {"Q", "Q_2", "Q_3"}},
        {1, {"ABC_", "ABC_"}, {"ABC_", "ABC_1"}},
        {1, {"X_10", "X_10"}, {"X_10", "X_11"}},
        {1, {"Q_9", "Q_9"}, {"Q_9", "Q_10"}},
        {1, {"Q_09", "Q_09"}, {"Q_09", "Q_10"}},
        {1, {"Q_99", "Q_99"}, {"Q_99", "Q_100"}},
        {1, {"AB", "ab"}, {"AB", "ab_2"}},
        {1, {"SCORE", "SCORE", "SCORE_2"}, {"SCORE", "SCORE_2", "SCORE_3"}},
        // A "_" too far from the end, or a letter after it: not numbered.
        {1, {"A_B1", "A_B1"}, {"A_B1", "A_B1_2"}},
        {1, {"Q_1X", "Q_1X"}, {"Q_1X", "Q_1X_2"}},
        {1, {"Q_123", "Q_123"}, {"Q_123", "Q_123_2"}},
        // Names up to the index are left alone, even when equal among themselves.
        {2, {"A", "A", "A"}, {"A", "A", "A_2"}},
        {0, {"A", "A"}, {"A", "A_2"}},
        // Empty names are not renamed.
        {1, {"", "", "B"}, {"", "", "B"}},
    };
    for (const Case& c : cases) {
        ResetCodebook();
        CodebookTables& cb = Codebook();
        cb.VarCount = static_cast<int16_t>(c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i)
            cb.VarNames[i + 1] = c.names[i];
        // The index counts from 1 like the slots: names up to it are taken as given, and the later
        // ones are adjusted.
        MakeNamesUnique(c.index);
        std::vector<std::string> got;
        for (size_t i = 0; i < c.names.size(); ++i)
            got.push_back(cb.VarNames[i + 1]);
        EXPECT_EQ(got, c.expected) << c.names[0] << " index " << c.index;
    }
}

// The renaming rule as stated: compare with every earlier name, rename at the
// first match, compare again from the start.
std::string NextNameByRule(const std::string& name) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const size_t n = name.size();
    // Short names simply get a number. The return also keeps n - 3 below from wrapping around, as
    // n is unsigned.
    if (n < 3) return name + "_2";
    // Searches the last three characters only, so a number of more than two digits does not count
    // as one. In Q_100 the search starts at position 2, behind the underscore, and the name
    // becomes Q_100_2.
    const size_t found = name.find('_', n - 3);
    // The position after the underscore, or 0 if there is none. With n at least 3, 0 equals none
    // of n - 2, n - 1 and n, so a name without an underscore falls through to the last line.
    const size_t at = found == std::string::npos ? 0 : found + 1;
    // One digit at the end: for X_9, n is 3 and at is 2, so the result is X_10.
    if (at == n - 1 && digit(name[n - 1])) return name.substr(0, at) + std::to_string(name[n - 1] - '0' + 1);
    // Two digits: for Q_99, n is 4 and at is 2, so 9 * 10 + 9 + 1 gives Q_100.
    if (at == n - 2 && digit(name[n - 2]) && digit(name[n - 1]))
        return name.substr(0, at) + std::to_string((name[n - 2] - '0') * 10 + (name[n - 1] - '0') + 1);
    // The underscore is the last character, so just the number is added: ABC_ becomes ABC_1.
    if (at == n) return name + "1";
    return name + "_2";
}

std::vector<std::string> UniqueNamesByRule(std::vector<std::string> names, int index) {
    // The vector counts from 0, so the first name after the kept ones has exactly this index; a
    // negative index is treated as 0.
    for (size_t i = static_cast<size_t>(std::max(index, 0)); i < names.size(); ++i) {
        if (names[i].empty()) continue;
        for (size_t j = 0; j < i; ++j) {
            if (!EqualsNoCase(names[j], names[i])) continue;
            names[i] = NextNameByRule(names[i]);
            // The loop's ++j wraps this value round to 0. The new name may equal one that was
            // already passed, so the comparison has to begin again.
            j = static_cast<size_t>(-1); // start again from the first name
        }
    }
    return names;
}

// Runs the real MakeNamesUnique on a list and gives the names back in the same order, shifted by
// one slot on the way in and out.
std::vector<std::string> UniqueNames(const std::vector<std::string>& names, int index) {
    ResetCodebook();
    CodebookTables& cb = Codebook();
    cb.VarCount = static_cast<int16_t>(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        cb.VarNames[i + 1] = names[i];
    MakeNamesUnique(index);
    std::vector<std::string> got;
    for (size_t i = 0; i < names.size(); ++i)
        got.push_back(cb.VarNames[i + 1]);
    return got;
}

TEST_F(CodebookFileTest, MakeNamesUniqueGivesTheNamesOfTheRuleOnClashingAppends) {
    // Names chosen to clash: bases in both cases, numbered forms that the
    // renaming itself produces (Q_2, Q_10, Q_100), short names, a trailing "_",
    // a number too far from the end, bytes above 127.
    const std::vector<std::string> pool = {
        "Q",         "q",         "Q_2",         "q_3",   "Q_9",     "Q_10", "Q_99",   "Q_100",
        "Q_100_2",   "AB",        "ab_2",        "X_",    "x_1",     "A_B1", "A_B1_2", "Q_09",
        "\xe9t\xe9", "\xc9T\xc9", "\xc9T\xc9_2", "SCORE", "Score_2", ""};
    // The test uses the generator's own output, whose sequence the C++ standard fixes, so the
    // rounds are the same on each platform.
    std::mt19937 gen(5);
    for (int round = 0; round < 400; ++round) {
        // Between 2 and 41 names from a pool of 22 give frequent repeats.
        const size_t count = 2 + gen() % 40;
        std::vector<std::string> names;
        for (size_t k = 0; k < count; ++k)
            names.push_back(pool[gen() % pool.size()]);
        // Runs from 0 to count - 1, so at least one name is open to renaming.
        const int index = static_cast<int>(gen() % count);
        const auto expected = UniqueNamesByRule(names, index);
        ASSERT_EQ(UniqueNames(names, index), expected) << "round " << round;
    }
}

TEST_F(CodebookFileTest, MakeNamesUniqueWithTwoThousandClashes) {
    // A merge appending 1,999 names that all clash with the study's own.
    std::vector<std::string> names(2000, "Q");
    // Places a small letter and an already numbered name among the equal ones, so that three
    // different chains compete for names.
    names[500] = "q";
    names[1500] = "Q_2";
    const auto got = UniqueNames(names, 1);
    // Each new name is the first free one on its renaming chain. Names are
    // only ever taken, so a search may go on where the last one from the same
    // name ended.
    std::set<std::string> taken = {"Q"};
    // Holds for each original name the last result of its chain. The model rescans the chain from
    // there instead of comparing every pair, which would be slow for 2000 names.
    std::map<std::string, std::string> resume;
    for (size_t i = 1; i < names.size(); ++i) {
        auto at = resume.find(names[i]);
        std::string expected = at == resume.end() ? names[i] : at->second;
        // The set holds names in capitals, so the search ignores case just as the renaming does.
        while (taken.count(UpperCase(expected)) != 0)
            expected = NextNameByRule(expected);
        taken.insert(UpperCase(expected));
        resume[names[i]] = expected;
        ASSERT_EQ(got[i], expected) << i;
    }
    EXPECT_EQ(got[1], "Q_2");
    EXPECT_EQ(got[98], "Q_99");
    // The number grows with the index up to Q_100. Three digits are no longer read as a number, so
    // the next name starts a new part with _2.
    EXPECT_EQ(got[99], "Q_100");
    EXPECT_EQ(got[100], "Q_100_2");
    // A part runs from _2 to _100, which is 99 names. Five full parts end at index 495, and index
    // 500 is five further on, so the sixth part has reached _6.
    EXPECT_EQ(got[500], "q_100_100_100_100_100_6") << "a name in small letters keeps them";
}

TEST(CodebookTablesTest, FieldWidthIsTheWholeNumberAfterTheTypeLetter) {
    // The part after the point does not count, and a format without digits after its letter has
    // width 0.
    const std::vector<std::pair<std::string, int>> cases = {
        {"N6.2", 6}, {"A20", 20}, {"N1", 1}, {"", 0}, {"N", 0}, {"A", 0}, {"N22.21", 22}, {"Nx", 0},
    };
    for (const auto& [format, width] : cases)
        EXPECT_EQ(FieldWidth(format), width) << format;
}

// Slot 0 with format N1 at column 0 works as a variable before the first one: 0 + 1 gives column
// 1, the free column of an empty codebook.
TEST(CodebookTablesTest, FreshTablesHoldTheSentinel) {
    Codebook().VarFormats[0] = "A3";
    Codebook().VarCount = 12;
    ResetCodebook();
    EXPECT_EQ(Codebook().VarFormats[0], "N1");
    EXPECT_EQ(Codebook().VarStartColumns[0], 0);
    EXPECT_EQ(Codebook().VarCount, 0);
    EXPECT_EQ(Codebook().VarCapacity, 2000);
}

} // namespace

// A received study whose codebook is a link to a file of the user's outside
// its folder: the save is refused, the File Error box says where the link
// leads, and the user's file stays as it was.
TEST_F(CodebookFileTest, ACodebookLinkedOutOfItsFolderIsNotWritten) {
    TempDir d;
    const std::string victim = d.Write("outside/profile", "the user's own file\n");
    std::filesystem::create_directory(d.File("study"));
    // A relative link is resolved from the folder it lies in, so from study this leads to
    // outside/profile.
    std::filesystem::create_symlink("../outside/profile", d.File("study/Study.cod"));
    ResetCodebook();
    FillRandomTables(3, 5);
    std::string path = d.File("study/Study");
    // The save must look at where the link leads before it writes, as the name itself lies inside
    // the study's folder.
    EXPECT_FALSE(WriteCodeBook(path));
    // The target is compared in its canonical form, since the temporary folder may itself be
    // reached through a link.
    EXPECT_EQ(platform.messages.Last().text,
              "An error occured while saving the file.\r\n\r\nCannot write \"" + d.File("study/Study.cod") +
                  "\": it is a link to \"" + std::filesystem::canonical(victim).string() +
                  "\", outside its folder. Nothing was changed.");
    EXPECT_EQ(platform.messages.Last().title, "File Error");
    std::string after;
    ASSERT_TRUE(ReadWholeFile(victim, after));
    EXPECT_EQ(after, "the user's own file\n");
    // The link has to remain a link; a save that replaced it with a regular file would spare the
    // target but still change the folder.
    EXPECT_TRUE(std::filesystem::is_symlink(d.File("study/Study.cod")));
}
