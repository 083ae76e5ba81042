#pragma once
// The state of the data manager window and every command on it that does not
// need a widget: opening and closing a data file with its form and codebook,
// the input check, moving between fields and records, new, duplicate and
// deleted records, storing the record shown, double-entry verification,
// compaction, find and go to. The window keeps its input box's text in
// InputText before it calls a command and shows what the command leaves.
//
// Questions and messages go through the platform's message service
// (ShowMessage); a command the user may not give (before record 1, past the
// last field ...) comes back as kBeep for the window to sound.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/TaskControl.h"
#include "datamanager/DataFileStore.h"
#include "datamanager/EntryRules.h"
#include "datamanager/FormDescription.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

enum class CommandResult {
    kDone,    // done; the window shows the new state
    kBeep,    // refused without a message
    kRefused, // the input check kept the user in the field (its message was shown)
    kFailed,  // a file step failed (its message was shown); the record is kept
};

// What opening a data file asks of the window.
struct OpenServices {
    FormFileAccess* files = nullptr;
    FormCompiler* compiler = nullptr;
    // The open dialogs: a form for the data file, a codebook for the form.
    // false when cancelled.
    std::function<bool(const std::string& suggested, std::string& chosen)> chooseForm;
    std::function<bool(std::string& chosen)> chooseCodebook;
};

// What opening a data file reads before the session takes it: the form, the
// codebook (into tables and a file context of its own), the compiled form and
// the data file, opened (another copy's lock waited out) with its record
// count and first record. Read on any thread (a window's worker): neither the
// session nor the program's tables change meanwhile.
struct OpenReading {
    std::string DataFilePath;
    CodebookContext Io; // a copy of the program's, taken before the reading
    bool ForceCompile = false;
    // The file open so far when it is compacted before the new one is read
    // (the automatic compaction after deletions), and its record length.
    std::unique_ptr<DataFileStore> CompactFirst;
    int32_t CompactRecordLength = 0;
    std::string CompactError; // why that compaction failed (shown before the open goes on)

    bool Ok = false;
    std::string Message; // why the open failed (empty: a dialog was cancelled)
    std::string FormPath, FormHeader, HeaderName, CodebookPath;
    bool CodebookFound = false; // found beside the form (not chosen)
    FormFileContent Content;
    FormFileChoice Choice;
    bool Compile = false;
    std::shared_ptr<CodebookTables> Tables;
    std::array<std::string, kCodebookTableSize> ValidCodes;
    std::unique_ptr<DataFileStore> Store; // open on the data file
    int32_t RecordCount = 0;
    std::string FirstRecord; // record 1's text when there is one
};

// What a compaction left: read on the window's thread afterwards.
struct CompactionResult {
    bool Ok = false;
    bool Cancelled = false; // stopped by a stop request (a wait for another copy included)
    int32_t Eliminated = 0;
    int32_t Kept = 0;
    std::string Error;
};

// One write of the record shown: what the window's thread hands a worker
// when the write met another copy's lock, and what the write left.
struct RecordWrite {
    int32_t RecordLength = 0;
    int32_t Number = 0;     // the record's number (appended: the number it got)
    bool NewRecord = false; // appended unless blank
    std::string Text;       // the record without its CR LF
    bool ReadBack = false;  // the record read back once written (the fail-safe)

    bool Ok = false;
    bool Blank = false;   // a blank new record: nothing written, Number is the next record's
    bool Busy = false;    // another copy held a lock and the write did not wait
    bool Stopped = false; // a stop request ended the wait; nothing was written
    bool HaveStored = false;
    std::string Stored; // the record as the file holds it (ReadBack)
    std::string Error;
};

// Stores write.Text through `store` (any thread): counts the records, appends
// or writes in place, reads the record back. With a `control` another copy's
// lock is waited out (told in its status, ended by its stop request);
// without one the store's own waiter decides.
void WriteRecord(DataFileStore& store, RecordWrite& write, TaskControl* control);

// Compacts the data file `store` has open (any thread; a worker's waits for
// another copy's lock go through `control`, which may stop it).
CompactionResult CompactDataFile(DataFileStore& store, int32_t recordLength, TaskControl* control);

// Reads what `reading` names (DataFilePath, Io and ForceCompile set): first
// compacts the file open so far when StartOpen handed it over, then reads the
// form (its dialog asked through services.chooseForm when it is missing), the
// codebook beside it or the one services.chooseCodebook gives, the compiled
// form unless it must be compiled again, and opens the data file. A stop
// request (tested between the files, and while another copy's lock is waited
// out) ends it as a cancelled open; `control` also gets the status.
void ReadForOpen(OpenReading& reading, OpenServices& services, TaskControl* control = nullptr);

class DataEntrySession {
public:
    // Works on the program-wide codebook tables.
    DataEntrySession();

    // --- Window state ---------------------------------------------------
    std::string DataFilePath, DataFileName, FormPath, FormName, FormHeader;
    std::string StudyName, CodebookPath, SavedCodebookPath, SavedStudyName;
    int32_t EntryRecordLength = 0; // 0 while no data file is open
    int32_t CurrentRecord = 1;
    bool NewRecord = false;
    int CurrentField = 1;
    int FirstField = 1;
    int LastField = 0;
    bool VerificationMode = false;
    bool AutoAdvanceDisabled = false;
    int LastVisitedField = 0;
    int DeletionCount = 0;
    std::array<std::string, kCodebookTableSize> ValidCodes;
    FieldTexts Contents; // the field labels' texts
    std::array<bool, kCodebookTableSize> FieldVerified{};
    std::array<int, kCodebookTableSize> ReturnField{};
    std::array<FormField, kCodebookTableSize> FormFields{};
    FormHeaderValues FormPage; // the form's page settings
    std::string PageDocument;  // the compiled page (RTF)
    std::string InputText;     // the input box's text

    // Find state that outlives the find dialog (the search texts are the
    // history every window's find dialogs share).
    int FindDirection = 0; // 0 All, 1 Forward, 2 Backward
    int FindMethod = 0;    // 0 Exact, 1 Partial, 2 Soundex
    bool SearchWrapped = false;

    CodebookTables& Tables() { return codebook_; }
    DataFileStore& Store() { return store_; }
    bool IsOpen() const { return EntryRecordLength != 0; }

    // --- Opening and closing ---------------------------------------------
    // Opens a data file with its form and codebook. On any failure (a
    // cancelled dialog, an unreadable form or codebook, a zero start column, a
    // record size that does not match) the message has been shown and the
    // session is empty: nothing of a previous file stays open.
    bool OpenDataFile(const std::string& path, OpenServices& services);
    // The same open in three steps, for a window that reads on a worker:
    // StartOpen (window's thread) ends what is open, names the new file and
    // fills in what the reading needs; ReadForOpen (any thread); FinishOpen
    // (window's thread) takes what was read, compiles the form when it must
    // and opens the data file. A failed reading is shown and closes here.
    void StartOpen(const std::string& path, OpenReading& reading);
    bool FinishOpen(OpenReading& reading, OpenServices& services);
    // Closes the data file and empties the session (no record is stored here).
    void CloseDataFile();
    // The window's caption.
    std::string MakeCaption() const;

    // --- Fields -----------------------------------------------------------
    bool HasField(int variable) const;
    bool SkipsInForce() const;
    // Judges the input for the current field; skipTarget 0 for none. false
    // when the user must stay in the field. questionShown: a message box was
    // answered (the window then ignores the release of the key that answered).
    bool CheckInput(int& skipTarget, bool& questionShown);
    void SaveContents();
    void NullContents();
    // The input box arrives at CurrentField: the skip trail and its text.
    void EnterField();
    CommandResult FindNextField();
    CommandResult FindPrevField();
    // After a passed check and SaveContents: to the skip target, or on.
    CommandResult LeaveFieldForward(int skipTarget);
    // The Up key: back along the skip trail, or to the previous field.
    CommandResult ReturnToPreviousField();
    // Previous and Next Field buttons, and a field number typed.
    CommandResult PreviousFieldButton();
    CommandResult NextFieldButton();
    CommandResult GoToFieldNumber(const std::string& text);

    // --- Records ------------------------------------------------------------
    void DisplayRecord(std::string_view record);
    // Stores the record shown (appends a new one unless it is blank). A
    // failure is shown with the question whether to try again; false when it
    // was not stored, the record staying in Contents.
    // With HandOverLockWaits a write that meets another copy's lock does not
    // wait: it returns false at once and leaves the write for TakePendingWrite.
    bool PutDataRecord();
    bool HandOverLockWaits = false;
    // The write PutDataRecord left for a worker (WriteRecord with a control),
    // once; nothing when none is left.
    std::optional<RecordWrite> TakePendingWrite();
    // The end of that write, on the window's thread: true when the record is
    // stored (the command that stored it may then run again: its own store
    // of the same record is taken as done). A failure is shown with the
    // question whether to try again (`retry`); a stopped wait says nothing.
    bool AfterWrite(const RecordWrite& write, bool& retry);
    bool CountDataRecords(int32_t& count);
    bool ShowRecord(int32_t number);
    // Check, save and store the record shown (check: the input check first).
    CommandResult LeaveRecord(bool check);
    CommandResult BeginNewRecord(bool check = true);
    // check: the input check first (false when the command runs again after
    // its record was stored on a worker).
    CommandResult PreviousRecord(bool check = true);
    CommandResult NextRecord(bool check = true);
    // The record number box: stores the record, then shows record n.
    CommandResult GoToRecordNumber(const std::string& text);
    CommandResult DuplicateField();
    void DeleteRecord();

    // --- Verification and compaction ---------------------------------------
    void ToggleVerification();
    // Compact Data File: asks, compacts, shows record 1 and reports.
    CommandResult CompactCommand();
    // The automatic compaction after deletions (setting AutoCompactDataFile).
    void AutoCompact();
    // The same two in steps, for a window that compacts on a worker: the
    // question (false: no compaction), CompactDataFile on Store(), then what
    // follows it here (record 1 shown; `report` says what was removed).
    bool AskCompact();
    bool AskAutoCompact();
    CommandResult AfterCompaction(const CompactionResult& result, bool report);

    // --- Find and go to ------------------------------------------------------
    // One Find Next step with the search text as typed; searchStart is the
    // dialog's start record. kBeep: Forward on the last or Backward on the
    // first record. A record found is shown; nothing found gives the message.
    CommandResult FindNextStep(const std::string& typed, int32_t& searchStart);
    void UpdateFindList(const std::string& typed);
    // The Go To dialog's OK: false (message shown) for a number out of range.
    bool GoToRecordValue(const std::string& text);

    // Puts the data file at the head of the recent list (settings DataList).
    void UpdateDBMList();

private:
    bool FailOpen(const std::string& message);
    static bool ReadForm(FormFileAccess& files, const std::string& path, FormFileContent& content);
    friend void ReadForOpen(OpenReading& reading, OpenServices& services, TaskControl* control);
    void InitializeContents();
    bool RecordSizeMatches();
    bool ScanFor(int32_t from, int32_t to, const std::string& findText, bool numeric, double value,
                 int32_t& found);
    bool FieldMatches(const std::string& record, const std::string& findText, bool numeric,
                      double value) const;

    // Applies a write that went through; false when it did not.
    bool ApplyWrite(const RecordWrite& write);

    CodebookTables& codebook_;
    DataFileStore store_;
    std::optional<RecordWrite> pendingWrite_;
    // The record a worker stored, by number and text, until the next store.
    std::optional<std::pair<int32_t, std::string>> storedByWorker_;
};

// A text's words of capital letters (everything else separates them).
std::vector<std::string> ParseIntoWords(std::string_view text);
// The sound codes of a text's words, joined in order.
std::string SoundexOfWords(std::string_view text);
