#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TaskControl.h"
#include "design/codebook/CodebookObserver.h"
#include "design/codebook/DataRestructure.h"
#include "design/codebook/StructureEdits.h"
#include "design/window/DesignState.h"
#include "design/window/StudyFiles.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/FileSizeLimit.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

// Every rename of this process goes through here, so that a test can have it
// die at a chosen rename, before the rename is made, whatever makes it.
namespace {
std::atomic<int> renamesToDieAt{-1};
int RenameOrDie(int fromDir, const char* from, int toDir, const char* to) {
    if (renamesToDieAt.load() >= 0 && renamesToDieAt.fetch_sub(1) == 0) raise(SIGKILL);
    return static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, 0));
}
} // namespace

extern "C" int rename(const char* from, const char* to) {
    return RenameOrDie(AT_FDCWD, from, AT_FDCWD, to);
}
extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    return RenameOrDie(fromDir, from, toDir, to);
}

namespace {

std::string Contents(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// Answers the save's dialogs from the test.
class Answers : public SaveCodebookQuestions {
public:
    std::optional<std::string> name;
    std::optional<std::vector<std::string>> dataFiles;
    int nameAsked = 0;
    int filesAsked = 0;
    std::string studyFileOffered;
    std::vector<bool> waits;
    std::optional<std::string> AskCodebookName(const std::string&) override {
        ++nameAsked;
        return name;
    }
    std::optional<std::vector<std::string>> AskDataFiles(const std::string& studyDataFile) override {
        ++filesAsked;
        studyFileOffered = studyDataFile;
        return dataFiles;
    }
    void ShowWait(bool shown) override { waits.push_back(shown); }
    TaskControl* Control() override { return control; }
    TaskControl* control = nullptr;
};

// A study of three fields, ID N3, NAME A4 and SCORE N2, and its data file.
class StudySave : public ::testing::Test {
protected:
    TempDir dir;
    ScopedPlatform platform;
    std::string codebook;
    std::string data;

    void SetUp() override {
        ResetSettings();
        ResetCodebook();
        ResetCodebookIo();
        ResetCodebookEdits();
        ResetDesignWindow();
        ResetMessageChannels();
        codebook = dir.Write("Study.cod", "");
        NewCodeBook();
        CodebookTables& cb = Codebook();
        const char* names[] = {"ID", "NAME", "SCORE"};
        const char* formats[] = {"N3", "A4", "N2"};
        int start = 1;
        for (int i = 1; i <= 3; ++i) {
            cb.VarNames[i] = names[i - 1];
            cb.VarFormats[i] = formats[i - 1];
            cb.VarStartColumns[i] = start;
            start += FieldWidth(formats[i - 1]);
        }
        cb.VarCount = 3;
        std::string path = codebook;
        ASSERT_TRUE(WriteCodeBook(path));
        data = dir.Write("Study.dat", "  1ANNA 7\r\n 12BOB 42\r\n\x1a");
        cb.CodebookPath = codebook;
        ASSERT_TRUE(LoadCodebookFile());
    }
    void TearDown() override {
        ResetSettings();
        ResetCodebook();
        ResetCodebookEdits();
        ResetDesignWindow();
    }
    void Widen(int n, const std::string& format) {
        Codebook().VarFormats[n] = format;
        RecalculateStartColumns();
        Codebook().CodebookChanged = -1;
    }
    CodebookTables ReadBack() {
        const CodebookTables saved = Codebook();
        int16_t flag = 0;
        std::string message;
        NewCodeBook();
        ReadCodeBook(0, codebook, flag, message);
        EXPECT_EQ(flag, 0) << message;
        CodebookTables read = Codebook();
        Codebook() = saved;
        return read;
    }
};

} // namespace

TEST_F(StudySave, LoadingTakesTheStudyAndItsLock) {
    EXPECT_EQ(DesignWindow().StudyName, "Study");
    EXPECT_EQ(Settings().ProjectPath, dir.Path());
    EXPECT_EQ(DesignWindow().DataFileExists, -1);
    EXPECT_EQ(DesignWindow().CodebookLocked, -1) << "CodebookSafety 0 with a data file";
    EXPECT_EQ(Codebook().VarOldWidths[2], 4);
    EXPECT_EQ(Codebook().VarOldWidths[4], 0);
    Settings().CodebookSafety = 2;
    UpdateCodebookLock();
    EXPECT_EQ(DesignWindow().CodebookLocked, 0);
}

TEST_F(StudySave, AnUnchangedLayoutIsWrittenInPlaceWithoutQuestions) {
    Codebook().VarQuestions[1] = "Respondent";
    Codebook().CodebookChanged = -1;
    Answers answers;
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Saved);
    EXPECT_EQ(answers.nameAsked, 0);
    EXPECT_TRUE(platform.messages.Shown().empty());
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    EXPECT_EQ(ReadBack().VarQuestions[1], "Respondent");
}

// What a width change does to a study with a data file, by codebook safety.
TEST_F(StudySave, AWidthChangeFollowsCodebookSafety) {
    const std::string before = Contents(data);
    const std::string codebookBefore = Contents(codebook);
    struct Case {
        int safety;
        SaveOutcome outcome;
        bool dataRewritten;
    };
    for (const Case c : {Case{0, SaveOutcome::Refused, false}, Case{1, SaveOutcome::Saved, false},
                         Case{2, SaveOutcome::Saved, true}}) {
        SCOPED_TRACE(c.safety);
        ASSERT_TRUE(ReplaceFile(data, before));
        ASSERT_TRUE(ReplaceFile(codebook, codebookBefore));
        Codebook().CodebookPath = codebook;
        ASSERT_TRUE(LoadCodebookFile());
        Settings().CodebookSafety = static_cast<int16_t>(c.safety);
        Widen(2, "A6");
        Answers answers;
        EXPECT_EQ(SaveCodebook(answers, true), c.outcome);
        if (c.dataRewritten) {
            EXPECT_EQ(Contents(data), "  1ANNA   7\r\n 12BOB   42\r\n\x1a");
            EXPECT_EQ(ReadBack().VarFormats[2], "A6");
            EXPECT_EQ(ReadBack().VarStartColumns[3], 10);
        } else {
            EXPECT_EQ(Contents(data), before);
        }
        if (c.outcome == SaveOutcome::Refused) {
            EXPECT_EQ(Contents(codebook), codebookBefore);
            EXPECT_EQ(platform.messages.Last().title, "Codebook & Data File Adjustment");
            EXPECT_EQ(platform.messages.Last().text.rfind(
                          "Codebook not saved!\r\n\r\nThe current \"Codebook Safety\"", 0),
                      0u);
            EXPECT_EQ(Codebook().CodebookChanged, -1);
        }
    }
}

// A new user's settings come from the shipped template: there a width change
// in a study with data asks which data files to adjust before the columns
// move, and never leaves the data behind the codebook.
TEST_F(StudySave, TheShippedSettingsAskBeforeTheColumnsMove) {
    TempDir home;
    ScopedEnv env{std::optional<std::string>(home.Path())};
    ScopedEnv share("ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR));
    ScopedEnv store("ORVALIS_SECRET_STORE", std::optional<std::string>("file"));
    ResetSecretStore();
    ASSERT_TRUE(ReadSettings());
    Widen(2, "A6");
    Answers answers;
    answers.dataFiles = std::vector<std::string>{data};
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Saved);
    EXPECT_EQ(answers.filesAsked, 1);
    EXPECT_EQ(Contents(data), "  1ANNA   7\r\n 12BOB   42\r\n\x1a");
    EXPECT_EQ(ReadBack().VarStartColumns[3], 10);
    ResetSecretStore();
}

// Closing a gap moves fields: with a data file that is a layout change too.
TEST_F(StudySave, ClosingAGapInAStudyWithDataRestructuresIt) {
    Settings().CodebookSafety = 2;
    DeleteVariable(2); // NAME goes; SCORE keeps its columns 8-9
    Codebook().CodebookChanged = -1;
    Answers answers;
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Saved);
    EXPECT_EQ(Contents(data), "  1 7\r\n 1242\r\n\x1a");
    const CodebookTables read = ReadBack();
    EXPECT_EQ(read.VarCount, 2);
    EXPECT_EQ(read.VarStartColumns[2], 4);
}

TEST_F(StudySave, TheDataFileDialogChoosesTheFilesOrCancels) {
    Settings().CodebookSafety = 3;
    const std::string other = dir.Write("Other.dat", "  5CARL 1\r\n");
    Widen(3, "N3");
    Answers answers;
    answers.dataFiles = std::nullopt;
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Cancelled);
    EXPECT_EQ(answers.studyFileOffered, data);
    EXPECT_EQ(platform.messages.Last().text, "The changes to the codebook have NOT been saved.");

    answers.dataFiles = std::vector<std::string>{data, other};
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Saved);
    EXPECT_EQ(Contents(data), "  1ANNA  7\r\n 12BOB  42\r\n\x1a");
    EXPECT_EQ(Contents(other), "  5CARL  1\r\n");
    EXPECT_EQ(platform.messages.Last().text,
              "Operation successful!\r\n\r\nThe codebook and data file(s) have been adjusted.");
    EXPECT_EQ(ReadBack().VarFormats[3], "N3");
}

// A value that would not fit its narrowed field stops the save before any
// file changes: the codebook and every data file stay as they were.
TEST_F(StudySave, AValueThatDoesNotFitLeavesEveryFileAlone) {
    Settings().CodebookSafety = 3;
    const std::string other = dir.Write("Other.dat", "  5CARLOTTA\r\n");
    const std::string before = Contents(data);
    const std::string codebookBefore = Contents(codebook);
    Widen(2, "A3");
    Answers answers;
    answers.dataFiles = std::vector<std::string>{data, other};
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Failed);
    EXPECT_EQ(Contents(data), before);
    EXPECT_EQ(Contents(codebook), codebookBefore);
    EXPECT_EQ(Codebook().CodebookChanged, -1);
    EXPECT_EQ(platform.messages.Last().text.rfind("Codebook not saved!", 0), 0u);
    for (const std::string& name : dir.Entries())
        EXPECT_EQ(name.find("orvalis-save"), std::string::npos) << "no temporary file is left: " << name;
}

// The save reads each data file once, in its rewrite: a value that would not
// fit, here in the second file after the first was written beside its old
// one, is reported as a check of that file reports it, and every file on disk
// stays as it was; a save that goes through reads each file once.
TEST_F(StudySave, EachDataFileIsReadOnceAndABadRecordLeavesEveryFile) {
    Settings().CodebookSafety = 3;
    const std::string other = dir.Write("Other.dat", "  5BOB 1\r\n  6EVE 2\r\n");
    const std::string before = Contents(data);
    const std::string otherBefore = Contents(other);
    const std::string codebookBefore = Contents(codebook);
    Widen(2, "A3");
    TaskControl control;
    int reads = 0;
    control.SetProgressCallback([&](const TaskProgress& progress) {
        if (progress.Done <= 12) ++reads; // a report at a file's first record
    });
    Answers answers;
    answers.control = &control;
    answers.dataFiles = std::vector<std::string>{other, data};
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Failed);
    const std::string shown = platform.messages.Last().text;
    EXPECT_EQ(Contents(data), before);
    EXPECT_EQ(Contents(other), otherBefore);
    EXPECT_EQ(Contents(codebook), codebookBefore);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Other.dat", "Study.cod", "Study.dat"}));
    EXPECT_EQ(Codebook().CodebookChanged, -1);
    // The words a check of the bad file gives.
    const RestructureResult check = RestructureDataFile(data, Codebook(), {.CheckOnly = true});
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.ValuesNotFittingCount, 1);
    EXPECT_EQ(shown, "Codebook not saved!\r\n\r\n" + check.Message);
    EXPECT_NE(shown.find("ANNA"), std::string::npos) << shown;
    Codebook().DataFilePath = StudyDataFileOf(codebook);

    // Narrowed where every value fits: each file is read once and rewritten.
    Codebook().VarFormats[2] = "A4";
    Widen(3, "N3");
    reads = 0;
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Saved);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(Contents(data), "  1ANNA  7\r\n 12BOB  42\r\n\x1a");
    EXPECT_EQ(Contents(other), "  5BOB   1\r\n  6EVE   2\r\n");
}

namespace {
// Many records, so that the rewrite of this file passes the size limit below.
std::string ManyRecords() {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "  5CARL 1\r\n";
    return text;
}
} // namespace

// The second of two data files cannot be written: the save fails and the
// study stays as it was, the codebook and the first data file included.
TEST_F(StudySave, ASecondDataFileThatCannotBeWrittenLeavesTheStudyWhole) {
    Settings().CodebookSafety = 3;
    const std::string other = dir.Write("Other.dat", ManyRecords());
    const std::string before = Contents(data);
    const std::string otherBefore = Contents(other);
    const std::string codebookBefore = Contents(codebook);
    Widen(3, "N3");
    Answers answers;
    answers.dataFiles = std::vector<std::string>{data, other};
    SaveOutcome outcome;
    {
        FileSizeLimit limit(64 * 1024);
        outcome = SaveCodebook(answers, true);
    }
    EXPECT_EQ(outcome, SaveOutcome::Failed);
    EXPECT_NE(platform.messages.Last().text.find(std::strerror(EFBIG)), std::string::npos)
        << platform.messages.Last().text;
    EXPECT_EQ(Contents(data), before);
    EXPECT_EQ(Contents(other), otherBefore);
    EXPECT_EQ(Contents(codebook), codebookBefore);
    EXPECT_EQ(Codebook().CodebookChanged, -1);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Other.dat", "Study.cod", "Study.dat"}));

    // Once the file can be written the same save goes through.
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Saved);
    EXPECT_EQ(Contents(data), "  1ANNA  7\r\n 12BOB  42\r\n\x1a");
    EXPECT_EQ(Contents(other).substr(0, 12), "  5CARL  1\r\n");
    EXPECT_EQ(ReadBack().VarFormats[3], "N3");
}

namespace {
void KillAfterFirstRename(size_t renamed) {
    if (renamed == 1) raise(SIGKILL);
}
} // namespace

// A save killed between its renames is finished when the study is opened.
TEST_F(StudySave, ASaveCutShortIsFinishedWhenTheStudyIsOpened) {
    Settings().CodebookSafety = 3;
    const std::string other = dir.Write("Other.dat", "  5CARL 1\r\n");
    const std::string codebookBefore = Contents(codebook);
    Widen(3, "N3");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetCommitRenameHook(KillAfterFirstRename);
        Answers answers;
        answers.dataFiles = std::vector<std::string>{data, other};
        SaveCodebook(answers, true);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);

    // The other data file (named after no study of the change, so the journal
    // names it by its path) is renamed first: it has its new layout, the
    // study's own data file and codebook are still old.
    EXPECT_EQ(Contents(other), "  5CARL  1\r\n");
    EXPECT_EQ(Contents(data), "  1ANNA 7\r\n 12BOB 42\r\n\x1a");
    EXPECT_EQ(Contents(codebook), codebookBefore);

    ResetCodebook();
    Codebook().CodebookPath = codebook;
    ASSERT_TRUE(LoadCodebookFile());
    EXPECT_EQ(Codebook().VarFormats[3], "N3");
    EXPECT_EQ(Codebook().VarStartColumns[3], 8);
    EXPECT_EQ(Contents(other), "  5CARL  1\r\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Other.dat", "Study.cod", "Study.dat"}));
}

// A save that restructures a data file in another folder, under another name,
// dies at each rename of its commit (the journal's own first): after the next
// open every file of the change is old, or every one is new.
TEST_F(StudySave, ASaveOfADataFileElsewhereIsWholeWhereverItDies) {
    namespace fs = std::filesystem;
    Settings().CodebookSafety = 3;
    const std::string other = dir.Write("elsewhere/Other.dat", "  5CARL 1\r\n");
    const std::string codebookBefore = Contents(codebook);
    const std::string dataBefore = Contents(data);
    ASSERT_TRUE(ReplaceFile(codebook, codebookBefore)); // the codebook as the save writes it
    std::string codebookAfter;
    // The journal, then the three files: four renames, and a fifth death
    // point once they are all made (before the journal goes).
    for (int at = 0; at <= 4; ++at) {
        SCOPED_TRACE("died at rename " + std::to_string(at));
        ASSERT_TRUE(ReplaceFile(codebook, codebookBefore));
        ASSERT_TRUE(ReplaceFile(data, dataBefore));
        ASSERT_TRUE(ReplaceFile(other, "  5CARL 1\r\n"));
        ResetCodebook();
        Codebook().CodebookPath = codebook;
        ASSERT_TRUE(LoadCodebookFile());
        Widen(3, "N3");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            renamesToDieAt = at;
            Answers answers;
            answers.dataFiles = std::vector<std::string>{data, other};
            SaveCodebook(answers, true);
            if (at == 4) raise(SIGKILL);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);

        // The next open.
        ResetCodebook();
        Codebook().CodebookPath = codebook;
        ASSERT_TRUE(LoadCodebookFile());
        const bool isNew = Codebook().VarFormats[3] == "N3";
        EXPECT_EQ(isNew, at >= 1) << "a change whose journal is down is finished";
        EXPECT_EQ(Contents(data), isNew ? "  1ANNA  7\r\n 12BOB  42\r\n\x1a" : dataBefore);
        EXPECT_EQ(Contents(other), isNew ? "  5CARL  1\r\n" : "  5CARL 1\r\n");
        if (isNew && codebookAfter.empty()) codebookAfter = Contents(codebook);
        EXPECT_EQ(Contents(codebook), isNew ? codebookAfter : codebookBefore);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Study.cod", "Study.dat", "elsewhere"}));
        std::vector<std::string> elsewhere;
        for (const auto& entry : fs::directory_iterator(dir.File("elsewhere"))) {
            const std::string name = entry.path().filename().string();
            // A change that died before its journal leaves its new file in
            // the other folder (no journal names it): the open of the study
            // that file belongs to removes it.
            if (!isNew && !TemporaryNameStem(name).empty()) {
                fs::remove(entry.path());
                continue;
            }
            elsewhere.push_back(name);
        }
        EXPECT_EQ(elsewhere, std::vector<std::string>{"Other.dat"}) << "no new file left waiting";
    }
}

TEST_F(StudySave, InsertingCountsAsALayoutChange) {
    InsertVariable(2);
    Codebook().VarNames[2] = "NEW";
    Codebook().VarFormats[2] = "N1";
    RecalculateStartColumns();
    Answers answers;
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Refused);
    Settings().CodebookSafety = 2;
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::Saved);
    EXPECT_EQ(Contents(data), "  1 ANNA 7\r\n 12 BOB 42\r\n\x1a");
}

// Saving under another name asks before replacing a codebook there and
// leaves the study saved from as it was.
TEST_F(StudySave, SavingUnderAnotherNameAsksAndLeavesTheOldStudy) {
    const std::string before = Contents(data);
    const std::string codebookBefore = Contents(codebook);
    const std::string copy = dir.Write("Copy.cod", "old");
    dir.Write("Copy.dat", "x\r\n");
    Settings().CodebookSafety = 2;
    Widen(2, "A6");
    Answers answers;
    answers.name = copy;
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_EQ(SaveCodebook(answers, false), SaveOutcome::Cancelled);
    EXPECT_EQ(platform.messages.Last().text,
              "You are about to write over an existing codebook that also has a data file.\r\n\r\n"
              "Do you want to replace the existing codebook?");
    EXPECT_EQ(Contents(copy), "old");

    platform.messages.QueueAnswer(kAnswerYes);
    EXPECT_EQ(SaveCodebook(answers, false), SaveOutcome::Saved);
    EXPECT_NE(Contents(copy).find("Format = A6"), std::string::npos);
    EXPECT_EQ(Contents(data), before);
    EXPECT_EQ(Contents(codebook), codebookBefore);
    EXPECT_EQ(Codebook().CodebookPath, copy);
    EXPECT_EQ(DesignWindow().StudyName, "Copy");
}

TEST_F(StudySave, NothingToSaveAndInvalidFormatsAreReported) {
    Codebook().VarFormats[2] = "X4";
    Answers answers;
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::InvalidFormat);
    EXPECT_EQ(platform.messages.Last().text,
              "Variable 2 has an invalid format. This must be fixed before saving the codebook.");
    EXPECT_EQ(Errors().ErrorFlag, 2);
    Codebook().VarCount = 0;
    EXPECT_EQ(SaveCodebook(answers, true), SaveOutcome::NothingToSave);
    EXPECT_EQ(platform.messages.Last().text, "There are no variables. There is nothing to save.");
}

TEST_F(StudySave, TheSaveQuestionLeavesItsAnswer) {
    Codebook().CodebookChanged = -1;
    platform.messages.QueueAnswer(kAnswerCancel);
    EXPECT_EQ(AbortChanges(), 2);
    EXPECT_EQ(Codebook().CodebookChanged, -1);
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_EQ(AbortChanges(), 1);
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    EXPECT_EQ(AbortChanges(), 1) << "nothing to ask";
    EXPECT_EQ(platform.messages.Shown().size(), 2u);
}

TEST_F(StudySave, DataFileNamesAreCompletedAndChecked) {
    std::string missing;
    const auto paths = CompleteDataFileNames("Study\r\n  , " + data + "\nNone", dir.Path(), missing);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], data);
    EXPECT_EQ(missing, JoinPath(dir.Path(), "None.dat"));
}
