/*
 * Runs data entry sessions against real files in a temporary folder, with doubles for the form
 * files, the form compiler and the message boxes. The fixture writes a codebook and a form for the
 * study Survey; a test then opens a session on Survey.dat, types through Key or calls session
 * commands, and compares both the session's fields and the records in the file. Answers to
 * questions are queued before the command that asks them. Settings, histories and the codebook are
 * program-wide state, so they are reset around each test. Other copies of the program are played
 * by a second store, a raw file lock or forked processes.
 */
#include "datamanager/DataEntrySession.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "base/SafeFile.h"
#include "datamanager/StudyFixture.h"
#include "search/SearchHistory.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/DataRecords.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"
#include "support/state/ProgramState.h"

namespace {

using namespace dmtest;

// A file that cannot be read fails the test and names the path, but the test goes on with whatever
// is in the string. A caller that looks at single bytes must therefore check for an empty result
// first.
std::string Bytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    return bytes;
}

// Holds what a session borrows while it opens files. The services keep pointers to the fixture's
// doubles, and their lambdas capture the fixture, so a session belongs in the test body, where it
// is gone before these members are destroyed.
class DataEntrySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        Settings().HistoryLimit = 4;
        Settings().DisableFailSafe = 0;
        // Codebook and form are built from the same variables, so they agree. No Survey.dat is
        // written here: a test that opens without calling WriteData starts on a new data file.
        dir.Write("Survey.cod", CodebookText(SampleVariables()));
        dir.Write("Survey.frm", FakeFormFiles::Serialize(SampleForm("Survey", SampleVariables())));
        services.files = &files;
        services.compiler = &compiler;
        // Stands for the form dialog. An empty formChoice acts as Cancel, and the suggested path
        // is kept so that a test can check it even when the dialog was cancelled.
        services.chooseForm = [this](const std::string& suggested, std::string& chosen) {
            suggestedForm = suggested;
            chosen = formChoice;
            return !formChoice.empty();
        };
        // Works like the form chooser, with an empty choice as Cancel. The count lets a test prove
        // that a codebook was found without asking.
        services.chooseCodebook = [this](std::string& chosen) {
            ++codebookAsked;
            chosen = codebookChoice;
            return !codebookChoice.empty();
        };
    }
    void TearDown() override { ResetProgramState(); }

    std::string DataPath() const { return dir.File("Survey.dat"); }
    void WriteData(const std::vector<std::string>& records) { dir.Write("Survey.dat", DataOf(records)); }
    bool Open(DataEntrySession& s) { return s.OpenDataFile(DataPath(), services); }

    // Types a value into the current field and presses Enter.
    CommandResult Key(DataEntrySession& s, const std::string& text) {
        // The order matters: CheckInput judges InputText before SaveContents stores it, so a
        // refused value returns here with the field neither stored nor left. CheckInput also fills
        // in skip, which LeaveFieldForward needs to pass over fields.
        s.InputText = text;
        int skip = 0;
        bool asked = false;
        if (!s.CheckInput(skip, asked)) return CommandResult::kRefused;
        s.SaveContents();
        const CommandResult r = s.LeaveFieldForward(skip);
        // Runs whatever LeaveFieldForward returned, so after a beep the same field is entered
        // again. Tests that move with other commands or set CurrentField have to call EnterField
        // themselves.
        s.EnterField();
        return r;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    ScopedPlatform platform;
    TempDir dir;
    FakeFormFiles files;
    TableCompiler compiler;
    OpenServices services;
    std::string formChoice, codebookChoice, suggestedForm;
    int codebookAsked = 0;
};

TEST_F(DataEntrySessionTest, OpensANewFileOnANewRecordAndWritesTheCompiledForm) {
    DataEntrySession s;
    ASSERT_TRUE(Open(s)) << (platform.messages.Shown().empty() ? "" : platform.messages.Last().text);
    // 22 data characters plus the carriage return and line feed that end a record.
    EXPECT_EQ(s.EntryRecordLength, 24);
    EXPECT_TRUE(s.NewRecord);
    EXPECT_EQ(s.CurrentRecord, 1);
    EXPECT_EQ(s.FirstField, 1);
    EXPECT_EQ(s.LastField, 7);
    // Variable 5 is in the codebook and in the record but has no field on the form, so moving
    // between fields has to step over it.
    EXPECT_FALSE(s.HasField(5));
    EXPECT_EQ(s.MakeCaption(), "Data File:  SURVEY");
    // Codes are separated by slashes, and a number after a semicolon is the field to skip to. Here
    // 1 has no skip, while 2 and a blank both go to field 6.
    EXPECT_EQ(s.ValidCodes[3], "1/2;6/ ;6/");
    EXPECT_EQ(s.StudyName, "Survey");
    EXPECT_EQ(compiler.calls, 1);
    EXPECT_EQ(files.writes, 1);
    // The list of recent data files counts from 1, with the newest first.
    EXPECT_EQ(Settings().DataList[1], DataPath());

    // The compiled form is used next time, until the form is newer.
    DataEntrySession again;
    // The first session is still open here. The compile count stays at 1 because this open reads
    // Survey.frc, which the first one wrote.
    ASSERT_TRUE(Open(again));
    EXPECT_EQ(compiler.calls, 1);
    EXPECT_EQ(files.readPaths.back(), dir.File("Survey.frc"));
    // A form saved after its compiled form is compiled again.
    struct timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    struct timespec older[2] = {{1000, 0}, {1000, 0}};
    // The compiled form is dated 1000 seconds after the epoch and the form now. Setting both times
    // outright keeps the comparison independent of how fast the test runs and how finely the file
    // system keeps times.
    ASSERT_EQ(utimensat(AT_FDCWD, dir.File("Survey.frc").c_str(), older, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, dir.File("Survey.frm").c_str(), later, 0), 0);
    DataEntrySession third;
    ASSERT_TRUE(Open(third));
    EXPECT_EQ(compiler.calls, 2);
}

TEST_F(DataEntrySessionTest, KeyingStoresRecordsColumnByColumn) {
    DataEntrySession s;
    ASSERT_TRUE(Open(s));
    // Record 1: Q3 = 2 skips to Q6 (variable 6), past NAME.
    EXPECT_EQ(Key(s, "12"), CommandResult::kDone);
    EXPECT_EQ(Key(s, "1"), CommandResult::kDone);
    EXPECT_EQ(Key(s, "2"), CommandResult::kDone);
    // Code 2 in field 3 carries the skip to 6, so field 4 is passed without being entered.
    EXPECT_EQ(s.CurrentField, 6);
    // Up goes back along the skip.
    EXPECT_EQ(s.ReturnToPreviousField(), CommandResult::kDone);
    // Going back by number alone would stop at field 4. Landing on 3 shows that the session goes
    // by the fields really visited.
    EXPECT_EQ(s.CurrentField, 3);
    s.EnterField();
    EXPECT_EQ(Key(s, "2"), CommandResult::kDone);
    EXPECT_EQ(Key(s, "4"), CommandResult::kDone);
    // Past the last field without automatic record advance: a beep.
    EXPECT_EQ(Key(s, "AB"), CommandResult::kBeep);
    // The beep comes from leaving the field, after SaveContents has run, so AB is already in the
    // record although the cursor stays in field 7.
    EXPECT_EQ(s.CurrentField, 7);
    // Beginning a new record stores the current one first; that is how record 1 gets into the
    // file.
    EXPECT_EQ(s.BeginNewRecord(), CommandResult::kDone);
    EXPECT_EQ(s.CurrentRecord, 2);
    // Record 2: a blank Q3 skips to 6 as well; NAME typed as text.
    Key(s, "7");
    Key(s, "2");
    EXPECT_EQ(Key(s, ""), CommandResult::kDone);
    EXPECT_EQ(s.CurrentField, 6);
    // The blank in field 3 skipped NAME, so the test puts the cursor there by hand.
    s.CurrentField = 4;
    s.EnterField();
    Key(s, "Smith, J");
    Key(s, "9");
    // The setting is on when it is -1. Leaving field 7 now stores the record and begins the next
    // one, where it beeped before.
    Settings().AutoRecordAdvance = -1;
    EXPECT_EQ(Key(s, "XY"), CommandResult::kDone); // advance stores it and begins record 3
    EXPECT_TRUE(s.NewRecord);
    // The file holds two records at this point; 3 is the number the new record would get if it
    // were stored.
    EXPECT_EQ(s.CurrentRecord, 3);
    EXPECT_EQ(s.CurrentField, 1);
    // A blank new record is never written (its blank ID is accepted first).
    platform.messages.QueueAnswer(kAnswerYes);
    EXPECT_EQ(s.PreviousRecord(), CommandResult::kDone);
    EXPECT_EQ(s.CurrentRecord, 2);
    EXPECT_EQ(s.Contents[4], "Smith, J");
    // Two records, not three: the blank third one left no trace when PreviousRecord moved away
    // from it.
    EXPECT_EQ(Records(DataPath()),
              (std::vector<std::string>{SampleRecord("12", "1", "2", "", "", " 4", "AB"),
                                        SampleRecord("7", "2", "", "Smith, J", "", "9", "XY")}));
}

TEST_F(DataEntrySessionTest, RefusedValuesAskAndKeepTheUserInTheField) {
    DataEntrySession s;
    ASSERT_TRUE(Open(s));
    Key(s, "1");
    // The answer has to be queued before the key, because the question is asked and answered
    // inside CheckInput.
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_EQ(Key(s, "3"), CommandResult::kRefused);
    EXPECT_EQ(platform.messages.Last().title, "Data Input Error");
    EXPECT_EQ(platform.messages.Last().text, "3 is not valid.\r\n\r\nAccept invalid data?");
    EXPECT_EQ(platform.messages.Last().style, 292);
    EXPECT_EQ(s.CurrentField, 2);
    platform.messages.QueueAnswer(kAnswerYes);
    // Yes lets the invalid 3 through: it is stored and the cursor moves on as for a valid code.
    EXPECT_EQ(Key(s, "3"), CommandResult::kDone);
    EXPECT_EQ(s.CurrentField, 3);
    EXPECT_EQ(s.Contents[2], "3");
    // Missing data where none is allowed: back on ID.
    s.CurrentField = 1;
    s.EnterField();
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_EQ(Key(s, ""), CommandResult::kRefused);
    EXPECT_EQ(platform.messages.Last().text, "Missing data is not allowed.\r\n\r\nAccept invalid data?");
    // A refused check stops the record commands too.
    s.InputText = "";
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_EQ(s.BeginNewRecord(), CommandResult::kRefused);
    // The refusal comes before anything is stored or moved, so the session is still on record 1.
    EXPECT_EQ(s.CurrentRecord, 1);
}

TEST_F(DataEntrySessionTest, NavigationDeleteDuplicateAndRecordNumbers) {
    // Three full records, the first with a value in HIDDEN, so that rewriting and deleting can be
    // checked for damage to their neighbours.
    WriteData({SampleRecord("1", "1", "1", "ANN", "3", "1", "A"),
               SampleRecord("2", "2", "1", "BOB", "", "2", "B"),
               SampleRecord("3", "1", "2", "CAT", "", "3", "C")});
    Settings().DisableSkips = -1; // existing records: no skips
    DataEntrySession s;
    ASSERT_TRUE(Open(s));
    EXPECT_FALSE(s.NewRecord);
    EXPECT_EQ(s.Contents[4], "ANN");
    // There is nothing before record 1, so the command beeps and stays.
    EXPECT_EQ(s.PreviousRecord(), CommandResult::kBeep);
    EXPECT_EQ(s.NextRecord(), CommandResult::kDone);
    s.EnterField();
    EXPECT_EQ(s.CurrentRecord, 2);
    // Changing an existing record rewrites it in place; HIDDEN keeps its value.
    s.CurrentField = 3;
    s.EnterField();
    // Code 2 would skip to field 6, but with DisableSkips on the cursor goes to the next field, 4.
    EXPECT_EQ(Key(s, "2"), CommandResult::kDone);
    EXPECT_EQ(s.CurrentField, 4); // no skip while editing
    // DUP copies the stored value of the record before and moves on.
    s.CurrentField = 6;
    s.EnterField();
    // Record 1 holds 1 in field 6 and record 2 holds 2, so a 1 afterwards can only have come from
    // the record before.
    EXPECT_EQ(s.DuplicateField(), CommandResult::kDone);
    EXPECT_EQ(s.Contents[6], "1");
    EXPECT_EQ(s.CurrentField, 7);
    s.EnterField();
    EXPECT_EQ(s.GoToRecordNumber("3"), CommandResult::kDone);
    s.EnterField();
    EXPECT_EQ(s.CurrentRecord, 3);
    // 0 and -1 are below the first record, x is not a number, and 4 is past the last of three
    // records. Each beeps and leaves the current record alone.
    for (const char* refused : {"0", "-1", "x", "4"})
        EXPECT_EQ(s.GoToRecordNumber(refused), CommandResult::kBeep);
    EXPECT_EQ(s.GoToRecordNumber("1.5"), CommandResult::kDone); // rounds half to even
    s.EnterField();
    EXPECT_EQ(s.CurrentRecord, 2);
    // Deleting blanks the record and keeps its place; the NextRecord that follows stores the
    // blank. Unlike a blank new record, a blank existing one is written.
    s.DeleteRecord();
    EXPECT_EQ(s.NextRecord(), CommandResult::kDone);
    s.EnterField();
    // Record 3 is the last. Moving on from it beeps and does not begin a new record.
    EXPECT_EQ(s.NextRecord(), CommandResult::kBeep);
    // The fields run from 1 to 7: 0 and 8 are outside, 5 has no field on the form, and x is not a
    // number.
    for (const char* refused : {"0", "5", "8", "x"})
        EXPECT_EQ(s.GoToFieldNumber(refused), CommandResult::kBeep);
    EXPECT_EQ(s.GoToFieldNumber("6"), CommandResult::kDone);
    s.CurrentField = 1;
    EXPECT_EQ(s.PreviousFieldButton(), CommandResult::kBeep);
    s.CurrentField = 4;
    EXPECT_EQ(s.NextFieldButton(), CommandResult::kDone);
    EXPECT_EQ(s.CurrentField, 6); // HIDDEN has no field
    // Record 2 is now 22 blanks, so record 3 keeps its number. The edits made to record 2 above
    // went with the deletion; records 1 and 3 are as they were written.
    EXPECT_EQ(
        Records(DataPath()),
        (std::vector<std::string>{SampleRecord("1", "1", "1", "ANN", "3", "1", "A"), std::string(22, ' '),
                                  SampleRecord("3", "1", "2", "CAT", "", "3", "C")}));
}

TEST_F(DataEntrySessionTest, DoubleEntryVerification) {
    WriteData({SampleRecord("21", "1", "1", "ANN", "", "1", "A")});
    DataEntrySession s;
    ASSERT_TRUE(Open(s));
    s.ToggleVerification();
    EXPECT_EQ(s.MakeCaption(), "Data Verification:  SURVEY");
    s.EnterField();
    EXPECT_EQ(s.InputText, ""); // stored values are hidden
    // A mismatch asks; No keeps the stored value and the user in the field.
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_EQ(Key(s, "12"), CommandResult::kRefused);
    EXPECT_EQ(platform.messages.Last().title, "Verification Error");
    EXPECT_EQ(platform.messages.Last().text,
              "Previous Data: 21\r\n\r\nCurrent Data: 12\r\n\r\nUse new data?");
    // After No the stored value is put into the input, while the field still counts as unverified.
    EXPECT_EQ(s.InputText, "21");
    EXPECT_FALSE(s.FieldVerified[1]);
    // Counting the messages shows that the matching value raised no question at all.
    const size_t asked = platform.messages.Shown().size();
    EXPECT_EQ(Key(s, "21"), CommandResult::kDone);
    EXPECT_EQ(platform.messages.Shown().size(), asked);
    // An empty keying changes nothing; a match with blanks around verifies.
    EXPECT_EQ(Key(s, ""), CommandResult::kDone);
    EXPECT_FALSE(s.FieldVerified[2]);
    // The empty keying moved on to field 3 and left field 2 unverified, so the test goes back to
    // verify it.
    s.CurrentField = 2;
    s.EnterField();
    EXPECT_EQ(Key(s, " 1 "), CommandResult::kDone);
    EXPECT_TRUE(s.FieldVerified[2]);
    // Yes takes the new value.
    platform.messages.QueueAnswer(kAnswerYes);
    EXPECT_EQ(Key(s, "2"), CommandResult::kDone);
    EXPECT_EQ(s.Contents[3], "2");
    // The accepted value is so far only in Contents; leaving the record writes it. The file
    // comparison below means nothing unless this worked, hence the ASSERT.
    ASSERT_EQ(s.LeaveRecord(false), CommandResult::kDone);
    EXPECT_EQ(Records(DataPath()),
              (std::vector<std::string>{SampleRecord("21", "1", "2", "ANN", "", "1", "A")}));
    // A new record ends verification.
    EXPECT_EQ(s.BeginNewRecord(), CommandResult::kDone);
    EXPECT_FALSE(s.VerificationMode);
}

TEST_F(DataEntrySessionTest, CompactionRemovesBlankRecordsInOrder) {
    std::vector<std::string> records, expected;
    for (int i = 1; i <= 60; ++i) {
        std::string r = SampleRecord(std::to_string(i), "1", "1", "P" + std::to_string(i), "", "1", "");
        // Records 5 and 30 are blanks and record 60 is null bytes. Both kinds count as deleted,
        // which leaves 60 - 3 = 57 records.
        if (i == 5 || i == 30) r = std::string(22, ' ');
        if (i == 60) r = std::string(22, '\0');
        records.push_back(r);
        if (i != 5 && i != 30 && i != 60) expected.push_back(r);
    }
    WriteData(records);
    DataEntrySession s;
    ASSERT_TRUE(Open(s));
    // Answered No first: the command still returns kDone, but the file keeps its 60 records.
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_EQ(s.CompactCommand(), CommandResult::kDone);
    EXPECT_EQ(Records(DataPath()).size(), 60u);
    platform.messages.QueueAnswer(kAnswerYes);
    EXPECT_EQ(s.CompactCommand(), CommandResult::kDone);
    EXPECT_EQ(platform.messages.Last().text, "The data file has been compacted.\r\n\r\n3 records were "
                                             "deleted.\r\nThe data file now contains 57 records.");
    const std::string bytes = Bytes(DataPath());
    // Calling back() on an empty string is undefined, so the test stops here if nothing was read.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), kZ);
    EXPECT_EQ(Records(DataPath()), expected);
    // Record numbers change when blanks are removed, so the session starts over at record 1 and
    // loads it again.
    EXPECT_EQ(s.CurrentRecord, 1);
    EXPECT_EQ(s.Contents[4], "P1");
    // The store is open on the new file: keying goes on.
    EXPECT_EQ(s.NextRecord(), CommandResult::kDone);
    EXPECT_EQ(s.Contents[4], "P2");
    // No temporary file is left behind.
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"Survey.cod", "Survey.dat", "Survey.frc", "Survey.frm"}));
}

TEST_F(DataEntrySessionTest, CompactionIsRefusedWhileAnotherCopyHasTheFileOpen) {
    WriteData({SampleRecord("1", "1", "1", "A", "", "1", ""), std::string(22, ' ')});
    DataEntrySession mine;
    ASSERT_TRUE(Open(mine));
    // A second store in the same process plays the other copy. The blank second record gives the
    // compaction something to remove, so an unchanged file shows that it did not run.
    DataFileStore other;
    ASSERT_TRUE(other.Open(DataPath()));
    const std::string before = Bytes(DataPath());
    platform.messages.QueueAnswer(kAnswerYes);
    // Yes does not override the refusal: with the file open elsewhere the command fails and the
    // bytes stay the same.
    EXPECT_EQ(mine.CompactCommand(), CommandResult::kFailed);
    EXPECT_EQ(platform.messages.Last().text,
              "The data file cannot be compacted while other users have it open.");
    EXPECT_EQ(Bytes(DataPath()), before);
    other.Close();
    platform.messages.QueueAnswer(kAnswerYes);
    EXPECT_EQ(mine.CompactCommand(), CommandResult::kDone);
    EXPECT_EQ(Records(DataPath()).size(), 1u);
}

TEST_F(DataEntrySessionTest, AReplacedFileIsNoticedBeforeWriting) {
    WriteData({SampleRecord("1", "1", "1", "A", "", "1", ""), SampleRecord("2", "1", "1", "B", "", "1", "")});
    DataEntrySession s;
    ASSERT_TRUE(Open(s));
    // Another program replaces the file (as a sort would).
    ASSERT_TRUE(ReplaceFile(DataPath(), DataOf({SampleRecord("9", "1", "1", "Z", "", "1", "")})).Ok);
    // Changes the record directly, without Key, so the first check against the file on disk comes
    // when the record is stored.
    s.Contents[4] = "CHANGED";
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_EQ(s.LeaveRecord(false), CommandResult::kFailed);
    EXPECT_NE(platform.messages.Last().text.find("replaced by another program"), std::string::npos);
    // The old record 1 was not written over the new file's record 1, which belongs to another
    // case.
    EXPECT_EQ(Records(DataPath()), (std::vector<std::string>{SampleRecord("9", "1", "1", "Z", "", "1", "")}));
    EXPECT_EQ(s.Contents[4], "CHANGED"); // kept on the form
    // A new record goes to the new file.
    s.NewRecord = true;
    // The new file holds one record, so the next number is 2. An appended record cannot overwrite
    // a case, which is why it is stored where the rewrite was not.
    s.CurrentRecord = 2;
    EXPECT_EQ(s.LeaveRecord(false), CommandResult::kDone);
    EXPECT_EQ(Records(DataPath()).size(), 2u);
}

// Another copy holding the lock on a record's block: the OFD lock a copy's
// write takes.
bool LockFirstBlock(int fd, short type) {
    // The empty braces also set l_pid to zero, which the F_OFD commands require; with another
    // value the call fails.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = kDataBlockSize;
    // F_OFD_SETLK does not wait: a lock held elsewhere makes it return false at once. The lock
    // belongs to this open of the file, not to the process, so it stands in the way of a session
    // in the same process too.
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// With HandOverLockWaits a store that meets another copy's lock leaves the
// write for a worker at once, asking and writing nothing. The worker's write
// waits the lock out (a stop ends the wait with nothing written); once it
// went through, the command that runs again takes the record as stored and
// does not write it again, so the lock taken anew does not hold it up. A
// worker's write that failed asks whether to try again.
TEST_F(DataEntrySessionTest, AStoreMeetingAnotherCopysLockIsLeftForAWorker) {
    WriteData({SampleRecord("1", "1", "1", "A", "", "1", ""), SampleRecord("2", "1", "1", "B", "", "1", "")});
    const std::vector<std::string> before = Records(DataPath());
    DataEntrySession s;
    ASSERT_TRUE(Open(s));
    s.HandOverLockWaits = true;
    // The file is opened for writing as well, because a write lock cannot be taken through a
    // read-only descriptor.
    const int other = ::open(DataPath().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(LockFirstBlock(other, F_WRLCK));
    s.CurrentField = 4;
    // Typed but not yet saved: LeaveRecord moves the input into Contents[4] before it tries to
    // store, as the check of Contents further down shows.
    s.InputText = "CHANGED";
    const size_t messages = platform.messages.Shown().size();
    EXPECT_EQ(s.LeaveRecord(false), CommandResult::kFailed);
    EXPECT_EQ(platform.messages.Shown().size(), messages);
    // Taking the write also clears it in the session, so one store cannot be handed to two
    // workers.
    std::optional<RecordWrite> pending = s.TakePendingWrite();
    ASSERT_TRUE(pending.has_value());
    EXPECT_FALSE(s.TakePendingWrite().has_value()) << "handed over once";
    EXPECT_EQ(pending->Number, 1);
    EXPECT_FALSE(pending->NewRecord);
    EXPECT_EQ(Records(DataPath()), before);
    EXPECT_EQ(s.Contents[4], "CHANGED");

    // The stop is requested before the write begins, so the wait ends without help from another
    // thread. WriteRecord works on a copy, which keeps pending unused for the later steps.
    TaskControl stopped;
    stopped.RequestStop();
    RecordWrite abandoned = *pending;
    WriteRecord(s.Store(), abandoned, &stopped);
    EXPECT_FALSE(abandoned.Ok);
    EXPECT_TRUE(abandoned.Stopped);
    // Starts as true so that the check below proves AfterWrite cleared it; a stopped write must
    // not be tried again.
    bool retry = true;
    EXPECT_FALSE(s.AfterWrite(abandoned, retry));
    EXPECT_FALSE(retry);
    EXPECT_EQ(platform.messages.Shown().size(), messages) << "a stopped wait says nothing";
    EXPECT_EQ(Records(DataPath()), before);

    // The other copy lets go while the worker waits.
    TaskControl control;
    RecordWrite write = *pending;
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        LockFirstBlock(other, F_UNLCK);
    });
    WriteRecord(s.Store(), write, &control);
    // Joined before the next ASSERT, which returns from the test when it fails: destroying a
    // thread that is still joinable ends the process.
    release.join();
    ASSERT_TRUE(write.Ok) << write.Error;
    EXPECT_TRUE(s.AfterWrite(write, retry));
    const std::string changed = SampleRecord("1", "1", "1", "CHANGED", "", "1", "");
    EXPECT_EQ(Records(DataPath()), (std::vector<std::string>{changed, before[1]}));
    // With the block locked again, a second write attempt would fail and leave a pending write.
    // kDone with nothing pending shows that the record was taken as stored.
    ASSERT_TRUE(LockFirstBlock(other, F_WRLCK));
    EXPECT_EQ(s.LeaveRecord(false), CommandResult::kDone);
    EXPECT_FALSE(s.TakePendingWrite().has_value());
    LockFirstBlock(other, F_UNLCK);
    ::close(other);

    // Made from the untouched pending write with an error text added, so the failure path runs
    // without a full disk. Yes to the question sets retry, while AfterWrite still returns false.
    RecordWrite failed = *pending;
    failed.Error = "The disk is full.";
    platform.messages.QueueAnswer(kAnswerYes);
    EXPECT_FALSE(s.AfterWrite(failed, retry));
    EXPECT_TRUE(retry);
    EXPECT_EQ(platform.messages.Last().text,
              "The disk is full.\r\n\r\nThe record is kept on the form. Try again to store it?");
}

TEST_F(DataEntrySessionTest, FailedOpensLeaveTheSessionEmpty) {
    WriteData({std::string(21, 'x')}); // one byte short
    DataEntrySession s;
    EXPECT_FALSE(Open(s));
    EXPECT_EQ(
        platform.messages.Last().text,
        "The data file cannot be edited because the data record size does not match the codebook.\r\n\r\n"
        "Codebook Name: Survey\r\nThe codebook defines a data record as having 22 characters.\r\n\r\n"
        "Data File Name: Survey\r\nThe actual size of the records in the data file is 21 characters.");
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.MakeCaption(), "Data Manager");
    // The codebook is program-wide, so a failed open has to clear it as well as the session.
    EXPECT_EQ(Codebook().VarCount, 0);

    // No form: the dialog is asked; cancelling it ends the open.
    dir.Write("Other.dat", "");
    // formChoice is still empty, so the dialog acts as cancelled. The suggestion is the data
    // file's own path with the extension .frm.
    EXPECT_FALSE(s.OpenDataFile(dir.File("Other.dat"), services));
    EXPECT_EQ(suggestedForm, dir.File("Other.frm"));
    // A chosen form of another name: the codebook is found by its header.
    formChoice = dir.File("Survey.frm");
    EXPECT_TRUE(s.OpenDataFile(dir.File("Other.dat"), services));
    EXPECT_EQ(s.CodebookPath, dir.File("Survey.cod"));
    EXPECT_EQ(Settings().DataList[1], dir.File("Other.dat"));
    // Survey.dat is listed although opening it failed; the successful open of Other.dat then
    // pushed it down to second place.
    EXPECT_EQ(Settings().DataList[2], DataPath());

    // A zero start column is refused without ending anything.
    std::vector<Variable> bad = SampleVariables();
    // Index 2 is the third variable. Survey.dat still has the wrong record size, so the message
    // checked below also shows that the column check comes first.
    bad[2].column = 0;
    dir.Write("Survey.cod", CodebookText(bad));
    EXPECT_FALSE(Open(s));
    EXPECT_EQ(platform.messages.Last().text.rfind(
                  "At least one starting column in the codebook is set to zero.", 0),
              0u);
    // Other.dat was open before this attempt. The failed open leaves nothing open and does not
    // fall back to it.
    EXPECT_FALSE(s.IsOpen());
}

TEST_F(DataEntrySessionTest, StudyNameOfAFormIsAPlainFileNameInTheFormsFolder) {
    TempDir elsewhere;
    elsewhere.Write("Secret.cod", CodebookText(SampleVariables()));
    FormFileContent form = SampleForm("Survey", SampleVariables());
    // The header names a codebook that exists, but by a full path outside the form's folder.
    form.header = Header(elsewhere.Path() + "/Secret");
    dir.Write("Survey.frm", FakeFormFiles::Serialize(form));
    DataEntrySession s;
    // Secret.cod is not in the form's folder; Survey.cod (the data file's name) is.
    ASSERT_TRUE(Open(s));
    EXPECT_EQ(codebookAsked, 0);
    EXPECT_EQ(s.CodebookPath, dir.File("Survey.cod"));
    // The name after the folder part is kept as the study's name, even though the codebook in use
    // is Survey.cod.
    EXPECT_EQ(s.StudyName, "Secret");
    // Backslashes separate folders here too, and a bare .. gives an empty name, so a header cannot
    // lead out of the form's folder.
    EXPECT_EQ(PlainStudyName("..\\..\\x"), "x");
    EXPECT_EQ(PlainStudyName("C:\\DATA\\Study"), "Study");
    EXPECT_EQ(PlainStudyName(".."), "");
}

TEST_F(DataEntrySessionTest, FindAndGoTo) {
    WriteData({SampleRecord("1", "1", "1", "SMITH,JOHN", "", "5", ""),
               SampleRecord("2", "1", "1", "JONES", "", "15", ""),
               SampleRecord("3", "1", "1", "BROWN", "", "05", ""),
               SampleRecord("4", "1", "1", "", "", "", "")});
    DataEntrySession s;
    ASSERT_TRUE(Open(s));
    int32_t start = 1;
    // The search looks in the current field, here NAME.
    s.CurrentField = 4;
    s.FindMethod = 1;
    // Method 1 finds text inside a value and ignores case. The session is already on record 1, the
    // one match, so the search comes round to it and says that the region has been searched.
    EXPECT_EQ(s.FindNextStep("john", start), CommandResult::kDone);
    EXPECT_EQ(s.CurrentRecord, 1);
    EXPECT_EQ(platform.messages.Last().text, "The specified region has been searched.");
    s.FindMethod = 0;
    start = 1;
    // The previous search came round to its start, so the wrapped flag is cleared for this new
    // one.
    s.SearchWrapped = false;
    // Method 0 compares whole values, ignoring case and the blanks around the text. The history
    // keeps the text as typed, blanks included.
    EXPECT_EQ(s.FindNextStep(" brown ", start), CommandResult::kDone);
    EXPECT_EQ(s.CurrentRecord, 3);
    EXPECT_EQ(NewestEntry(Histories().FindHistory), " brown ");
    s.FindMethod = 2;
    start = 3;
    // Method 2 accepts another spelling, so Smythe finds SMITH,JOHN. The order of the names still
    // counts: JOHN SMITH finds nothing below.
    EXPECT_EQ(s.FindNextStep("Smythe", start), CommandResult::kDone);
    EXPECT_EQ(s.CurrentRecord, 1);
    const size_t shown = platform.messages.Shown().size();
    start = 1;
    s.SearchWrapped = false;
    EXPECT_EQ(s.FindNextStep("JOHN SMITH", start), CommandResult::kDone);
    EXPECT_EQ(platform.messages.Shown().size(), shown + 1);
    EXPECT_EQ(platform.messages.Last().text, "Search text not found.");
    // Numeric exact: 5 finds 5 and 05, not 15; an empty text finds blanks.
    s.CurrentField = 6;
    s.FindMethod = 0;
    s.FindDirection = 1;
    // The search begins after record 1, which holds 5 itself, passes 15 in record 2 and stops at
    // 05 in record 3.
    EXPECT_EQ(s.FindNextStep("5", start), CommandResult::kDone);
    EXPECT_EQ(s.CurrentRecord, 3);
    EXPECT_EQ(s.FindNextStep("", start), CommandResult::kDone);
    EXPECT_EQ(s.CurrentRecord, 4);
    // Direction 1 does not come round: nothing follows record 4, so it beeps.
    EXPECT_EQ(s.FindNextStep("", start), CommandResult::kBeep);
    s.FindDirection = 2;
    s.FindMethod = 1;
    // Direction 2 goes backwards from record 4. Record 3 holds 05, which contains the 5.
    EXPECT_EQ(s.FindNextStep("5", start), CommandResult::kDone);
    EXPECT_EQ(s.CurrentRecord, 3);
    // Go to.
    EXPECT_TRUE(s.GoToRecordValue("3.6"));
    EXPECT_EQ(s.CurrentRecord, 4);
    // There are four records. Unlike GoToRecordNumber, which beeps, this one explains the refusal
    // in a message.
    EXPECT_FALSE(s.GoToRecordValue("5"));
    EXPECT_EQ(platform.messages.Last().text, "Invalid record number.");
    EXPECT_EQ(platform.messages.Last().title, "Go To");
}

TEST_F(DataEntrySessionTest, AutomaticCompactionAfterDeletions) {
    WriteData({SampleRecord("1", "1", "1", "A", "", "1", ""), SampleRecord("2", "1", "1", "B", "", "1", "")});
    Settings().AutoCompactDataFile = 2;
    DataEntrySession s;
    ASSERT_TRUE(Open(s));
    s.AutoCompact();
    EXPECT_TRUE(platform.messages.Shown().empty()); // nothing deleted
    s.DeleteRecord();
    // DeleteRecord blanks the record on the form; leaving it writes the blank, so that the
    // compaction finds it in the file.
    ASSERT_EQ(s.LeaveRecord(false), CommandResult::kDone);
    platform.messages.QueueAnswer(kAnswerYes);
    s.AutoCompact();
    // The question is the last message, so no report follows it as it does after CompactCommand.
    EXPECT_EQ(platform.messages.Last().text, "Do you want to compact the data file?");
    EXPECT_EQ(Records(DataPath()), (std::vector<std::string>{SampleRecord("2", "1", "1", "B", "", "1", "")}));
    // The count starts again at zero, so the same deletions do not raise the question a second
    // time.
    EXPECT_EQ(s.DeletionCount, 0);
}

// Copies of the program keying into one file at once: every record arrives,
// none is overwritten, and the count is right.
TEST_F(DataEntrySessionTest, TwoProcessesKeyIntoOneFileAtOnce) {
    constexpr int kPerWriter = 120;
    dir.Write("Survey.dat", "");
    {
        DataEntrySession first; // writes the compiled form before the copies start
        ASSERT_TRUE(Open(first));
    }
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // A failed check in a child would not reach the parent's test result, so the child counts
        // its failures and reports them through its exit status.
        if (pid == 0) {
            DataEntrySession s;
            int failures = Open(s) ? 0 : 1;
            // The other copy may have stored records already: begin a new one.
            s.InputText = s.Contents[s.CurrentField];
            if (failures == 0 && s.BeginNewRecord(false) != CommandResult::kDone) ++failures;
            for (int i = 0; i < kPerWriter && failures == 0; ++i) {
                s.Contents[1] = std::to_string(i);
                s.Contents[2] = std::to_string(writer + 1);
                // Copy number and counter together make each name unique, for example W0-17, so a
                // lost or overwritten record shows up in the final comparison.
                s.Contents[4] = "W" + std::to_string(writer) + "-" + std::to_string(i);
                // LeaveRecord takes InputText into the current field. Without this line, older
                // input would replace the value just put into Contents.
                s.InputText = s.Contents[s.CurrentField];
                if (s.LeaveRecord(false) != CommandResult::kDone) ++failures; // appended
                // Read after the store, because the other copy may have appended meanwhile and the
                // record's final number is known only now.
                const int32_t mine = s.CurrentRecord;
                // Now and then this copy's record is changed in place and read again.
                if (i % 10 == 9 && failures == 0) {
                    s.Contents[7] = "OK";
                    if (s.LeaveRecord(false) != CommandResult::kDone) ++failures;
                    // Going to the record by number loads it from the file, so the check that
                    // follows compares stored data and not what was left on the form.
                    if (s.GoToRecordNumber(std::to_string(mine)) != CommandResult::kDone) ++failures;
                    if (s.Contents[7] != "OK" || s.Contents[1] != std::to_string(i)) ++failures;
                }
                s.InputText = s.Contents[s.CurrentField];
                if (s.BeginNewRecord(false) != CommandResult::kDone) ++failures;
            }
            // The last record begun is still blank and so is not written; it adds nothing to the
            // expected count.
            if (s.LeaveRecord(false) != CommandResult::kDone) ++failures;
            // _exit runs no destructors, so the child does not clean up the fixture that the
            // parent is still using.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child killed by a signal has no exit status to read, so this is checked first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Expected independently of the program: every keyed value of both copies.
    std::multiset<std::string> expected;
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < kPerWriter; ++i) {
            expected.insert(SampleRecord(std::to_string(i), std::to_string(writer + 1), "",
                                         "W" + std::to_string(writer) + "-" + std::to_string(i), "", "",
                                         i % 10 == 9 ? "OK" : ""));
        }
    }
    const std::vector<std::string> stored = Records(DataPath());
    // The two copies interleave differently on each run, so order is ignored. A multiset still
    // counts duplicates, so a record stored twice fails the comparison.
    EXPECT_EQ(std::multiset<std::string>(stored.begin(), stored.end()), expected);
    DataEntrySession check;
    ASSERT_TRUE(Open(check));
    int32_t count = 0;
    ASSERT_TRUE(check.CountDataRecords(count));
    // 2 * 120 = 240 records, with neither the blank records nor the in-place changes adding any.
    EXPECT_EQ(count, 2 * kPerWriter);
}

} // namespace
