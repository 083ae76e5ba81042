/*
 * Runs data entry over one file of fixed-length records: opening it with its form and codebook,
 * moving among fields and records, comparing re-typed data, searching and compacting. Opening has
 * three steps in fixed order: StartOpen closes the old session and fills an OpenReading,
 * ReadForOpen works on that reading alone, and FinishOpen moves the result into the session. Typed
 * text passes from InputText to Contents through SaveContents, then to the store through
 * PutDataRecord; DisplayRecord brings a record back into Contents. A write that meets a held lock
 * can be parked in pendingWrite_, carried out through WriteRecord and reported to AfterWrite,
 * after which the command runs again.
 */
#include "datamanager/DataEntrySession.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "base/ThreadBound.h"
#include "search/SearchHistory.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/DataRecords.h"

namespace {

const std::string kCrLf = "\r\n";

// True for a regular file only: an empty path, a folder or a failed stat counts as absent. stat
// follows symbolic links, so a link to a regular file passes.
bool FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Changes the ASCII letters a to z and leaves other bytes alone, whatever the locale. Comparisons
// built on it therefore ignore case for those letters only.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string Digits(int64_t value) {
    return IntegerText(value);
}

// A number typed into a box: its leading number, rounded half to even.
int64_t TypedNumber(const std::string& text) {
    return CLngClamped(Val(text));
}

// An empty folder gives the bare name, and a slash is added only where one is lacking: "forms" and
// "forms/" with "a.frm" both give "forms/a.frm".
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

// Only capitals A to Z build words, so callers pass the text through Upper first; a lower-case
// letter would act as a separator. "IT'S 2 LATE" gives IT, S and LATE.
std::vector<std::string> ParseIntoWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    // A word that runs to the end of the text has no separator after it to push it.
    if (!word.empty()) words.push_back(word);
    return words;
}

// The codes are joined without a separator, in word order, so a search for several words matches
// where their codes stand next to each other. The loop takes a copy of the word because Soundex
// puts the code in its place.
std::string SoundexOfWords(std::string_view text) {
    std::string codes;
    for (std::string word : ParseIntoWords(text)) {
        Soundex(word);
        codes += word;
    }
    return codes;
}

DataEntrySession::DataEntrySession() : codebook_(Codebook()) {}

// --- Opening and closing -------------------------------------------------------

bool DataEntrySession::FailOpen(const std::string& message) {
    // An empty message stands for a stop request or a cancelled file choice: nothing is shown, but
    // the session is still closed, so a failed opening leaves nothing half open.
    if (!message.empty()) ShowMessage(message, "Error", kStyleError);
    CloseDataFile();
    return false;
}

// Returns the session to its state without a file, also after a failed opening. DeletionCount,
// VerificationMode and the saved codebook path and study name are not touched here; StartOpen
// resets the deletion count itself.
void DataEntrySession::CloseDataFile() {
    store_.Close();
    pendingWrite_.reset();
    // Dropped with the file: a record of the next file with the same number and text would
    // otherwise pass in PutDataRecord as stored already.
    storedByWorker_.reset();
    CodebookPath.clear();
    StudyName.clear();
    DataFilePath.clear();
    DataFileName.clear();
    FormPath.clear();
    FormName.clear();
    FormHeader.clear();
    EntryRecordLength = 0;
    CurrentRecord = 1;
    NewRecord = false;
    CurrentField = 1;
    FirstField = 1;
    LastField = 0;
    LastVisitedField = 0;
    InputText.clear();
    PageDocument.clear();
    FormPage = FormHeaderValues{};
    for (auto& text : Contents)
        text.clear();
    FormFields.fill(FormField{});
    FieldVerified.fill(false);
    ReturnField.fill(0);
    NewCodeBook();
}

// False covers both an unreadable file and a form over the field limit. ReadForOpen uses this for
// the compiled form and takes either case as a reason to compile again.
bool DataEntrySession::ReadForm(FormFileAccess& files, const std::string& path, FormFileContent& content) {
    std::string error;
    if (!files.ReadForm(path, content, error)) return false;
    if (content.fields.size() > 2000) {
        Errors().ErrorMessage = "The form file has more than 2000 fields.";
        return false;
    }
    return true;
}

// Runs the three steps in a row on the calling thread. No task control is passed, so nothing can
// request a stop during the reading.
bool DataEntrySession::OpenDataFile(const std::string& path, OpenServices& services) {
    OpenReading reading;
    StartOpen(path, reading);
    ReadForOpen(reading, services);
    return FinishOpen(reading, services);
}

// The order matters: AskAutoCompact needs the old store open and its deletion count intact, and
// both are gone after the lines below.
void DataEntrySession::StartOpen(const std::string& path, OpenReading& reading) {
    // The file open so far is compacted by the reading, before it reads.
    if (AskAutoCompact()) {
        reading.CompactFirst = std::make_unique<DataFileStore>();
        // The store and its record length are taken over before CloseDataFile, which closes store_
        // and sets EntryRecordLength to 0.
        reading.CompactFirst->Adopt(store_);
        reading.CompactRecordLength = EntryRecordLength;
    }
    // The deletions were of the file open so far.
    DeletionCount = 0;
    // Nothing of the file open so far is kept: no record of it can be written
    // through the new codebook.
    CloseDataFile();
    DataFilePath = path;
    std::string folder;
    SplitPath(path, folder, DataFileName);
    Settings().ProjectPath = folder;
    // Reads DataFilePath, so it comes after that is set. The path enters the recent list here,
    // even if the opening fails later.
    UpdateDBMList();
    reading.DataFilePath = path;
    reading.Io = CodebookIo();
    reading.ForceCompile = Settings().ForceCompile != 0;
}

// Puts results and error text into the reading and shows no message itself, so it can run away
// from the session's thread; FinishOpen does the reporting. Stop requests are looked at between
// the steps, and a null control means none can come.
void ReadForOpen(OpenReading& reading, OpenServices& services, TaskControl* control) {
    auto fail = [&reading](std::string message) {
        reading.Ok = false;
        reading.Message = std::move(message);
    };
    auto stopped = [control] { return control != nullptr && control->StopRequested(); };
    if (reading.CompactFirst) {
        if (control != nullptr) control->ReportStatus("Compacting the data file");
        const CompactionResult compacted =
            CompactDataFile(*reading.CompactFirst, reading.CompactRecordLength, control);
        // A failed compaction does not end the opening: its error waits in the reading for
        // FinishOpen to show. One that was cancelled adds no error, and the stop check below then
        // ends the opening quietly.
        if (!compacted.Ok && !compacted.Cancelled) reading.CompactError = compacted.Error;
        // Let go before the new data file is opened, since that can be the very file just
        // compacted.
        reading.CompactFirst.reset();
        if (control != nullptr) control->ReportStatus("Reading the form and the codebook");
    }
    if (stopped()) return fail({});
    if (services.files == nullptr) return fail("No form file reader is available.");
    const std::string& path = reading.DataFilePath;
    std::string folder, dataFileName;
    SplitPath(path, folder, dataFileName);

    // Replaces the last four characters, taken as a dot and three letters: "survey.dat" gives
    // "survey.frm". A path of four characters or fewer keeps its whole text, so "abc" gives
    // "abc.frm".
    std::string formPath = path.size() > 4 ? path.substr(0, path.size() - 4) + ".frm" : path + ".frm";
    if (!FileExists(formPath)) {
        std::string chosen;
        if (!services.chooseForm || !services.chooseForm(JoinPath(folder, dataFileName + ".frm"), chosen)) {
            return fail({});
        }
        formPath = chosen;
    }
    if (stopped()) return fail({});
    FormFileContent& content = reading.Content;
    std::string error;
    if (!services.files->ReadForm(formPath, content, error)) {
        return fail("The form file cannot be read." + kCrLf + kCrLf + error);
    }
    reading.FormPath = formPath;
    std::string formFolder, formName;
    SplitPath(formPath, formFolder, formName);
    reading.FormHeader = content.header;
    // The name is the header's text up to its first comma; without a comma, find returns npos and
    // the whole header is taken.
    const std::string headerName = PlainStudyName(reading.FormHeader.substr(0, reading.FormHeader.find(',')));
    reading.HeaderName = headerName;

    bool found = false;
    // The name in the form's header wins over the data file's name, and both are looked for in the
    // form's folder, which differs from the data file's when the user chose the form.
    for (const std::string& name : {headerName, dataFileName}) {
        if (name.empty()) continue;
        const std::string candidate = JoinPath(formFolder, name + ".cod");
        if (FileExists(candidate)) {
            reading.CodebookPath = candidate;
            found = true;
            break;
        }
    }
    if (!found) {
        std::string chosen;
        if (!services.chooseCodebook || !services.chooseCodebook(chosen)) return fail({});
        reading.CodebookPath = chosen;
    }
    if (stopped()) return fail({});
    // Remembers whether the codebook was found without asking; FinishOpen records it as the saved
    // codebook only in that case.
    reading.CodebookFound = found;
    // The codebook is read into tables of the reading's own, as the program's
    // would be.
    reading.Tables = std::make_shared<CodebookTables>();
    {
        // NewCodeBook and ReadCodeBook take no tables as arguments and reach them through this
        // thread's bindings. The bindings end with the block, so the calls that follow name
        // reading.Tables outright.
        ThreadBinding<CodebookTables> tables(*reading.Tables);
        ThreadBinding<CodebookContext> io(reading.Io);
        NewCodeBook();
        int16_t errorFlag = 0;
        std::string errorMessage;
        ReadCodeBook(0, reading.CodebookPath, errorFlag, errorMessage);
        if (errorFlag != 0) return fail(errorMessage);
    }
    if (!MakeValid(*reading.Tables, reading.ValidCodes)) {
        return fail("At least one starting column in the codebook is set to zero." + kCrLf + kCrLf +
                    "This problem must be corrected before entering data." + kCrLf +
                    "Use Design, Grid, Options, Automatic Start Columns to" + kCrLf +
                    "fix this problem. Data Manager will end.");
    }

    if (stopped()) return fail({});
    // The compiled form, unless it must be compiled (again).
    reading.Choice = ChooseFormFile(reading.FormPath, reading.CodebookPath, reading.ForceCompile);
    reading.Compile = reading.Choice.compileNeeded;
    if (!reading.Compile) {
        FormFileContent compiled;
        // The compiled form is read into a separate object, so a failed read leaves the plain form
        // in content, ready for FinishOpen to compile.
        if (DataEntrySession::ReadForm(*services.files, reading.Choice.path, compiled)) {
            content = std::move(compiled);
        } else {
            reading.Compile = true;
        }
    }
    // The plain form was read straight through the services, without the limit that ReadForm
    // applies, so it is tested here.
    if (content.fields.size() > 2000) return fail("The form file has more than 2000 fields.");

    if (stopped()) return fail({});
    // The data file: a lock another copy holds is waited out here, the wait
    // ended by a stop request.
    reading.Store = std::make_unique<DataFileStore>();
    std::unique_ptr<TaskLockWaiter> waiter;
    if (control != nullptr) {
        waiter = std::make_unique<TaskLockWaiter>(*control);
        reading.Store->SetWaiter(waiter.get());
    }
    auto dataFailed = [&](const std::string& message) {
        reading.Store.reset();
        // A stop during a lock wait makes the store call fail as well; its message is dropped so
        // that the user's own stop is not reported as an error.
        return fail(stopped() ? std::string() : message);
    };
    if (!reading.Store->Open(reading.DataFilePath)) return dataFailed(reading.Store->ErrorMessage());
    const int32_t recordLength = EntryRecordLength(*reading.Tables);
    if (!reading.Store->Count(recordLength, reading.RecordCount))
        return dataFailed(reading.Store->ErrorMessage());
    // The first record is fetched here, where a wait for a lock can still be stopped; FinishOpen
    // only displays it.
    if (reading.RecordCount > 0) {
        int16_t endFlag = 0;
        if (!reading.Store->Read(recordLength, 1, reading.FirstRecord, endFlag))
            return dataFailed(reading.Store->ErrorMessage());
    }
    // The waiter is local to this function while the store lives on in the reading, so the pointer
    // must be cleared before returning. The failure path destroys the store instead.
    reading.Store->SetWaiter(nullptr);
    reading.Ok = true;
}

// Must follow ReadForOpen with the same reading, whose content and store it moves out. The
// compaction error belongs to the previous file and is shown whether or not the new one opens.
bool DataEntrySession::FinishOpen(OpenReading& reading, OpenServices& services) {
    if (!reading.CompactError.empty()) ShowMessage(reading.CompactError, "Error", kStyleError);
    if (!reading.Ok) return FailOpen(reading.Message);
    FormPath = reading.FormPath;
    std::string formFolder;
    SplitPath(FormPath, formFolder, FormName);
    FormHeader = reading.FormHeader;
    CodebookPath = reading.CodebookPath;
    std::string codebookFolder;
    SplitPath(CodebookPath, codebookFolder, StudyName);
    // Comes before compiling the form, setting up the contents and displaying the first record,
    // which all work from codebook_.
    codebook_ = *reading.Tables;
    CodebookIo() = reading.Io;
    ValidCodes = reading.ValidCodes;
    if (reading.CodebookFound) {
        SavedCodebookPath = CodebookPath;
        SavedStudyName = StudyName;
    }
    // The study name stays the header's (the codebook may have another).
    if (!reading.HeaderName.empty()) StudyName = reading.HeaderName;

    FormFileContent& content = reading.Content;
    std::string error;
    if (reading.Compile) {
        if (services.compiler == nullptr || !services.compiler->Compile(codebook_, content, error)) {
            return FailOpen("The form cannot be compiled." + kCrLf + kCrLf + error);
        }
        // Written when the choice asks for it, and also when an existing compiled form was chosen
        // but could not be read: then compileNeeded is false although Compile is true, and the
        // unreadable file is replaced.
        if (reading.Choice.writeCompiled || (!reading.Choice.compileNeeded && !reading.ForceCompile)) {
            // A compiled form that cannot be written is compiled again next time.
            services.files->WriteCompiledForm(CompiledFormPath(FormPath), content, error);
        }
    }
    // The form lists its fields from 0 while the session counts variables from 1, so
    // content.fields[0] becomes FormFields[1]. The second condition keeps surplus fields from
    // running past the table.
    for (size_t k = 0; k < content.fields.size() && k + 1 < kCodebookTableSize; ++k) {
        FormFields[k + 1] = content.fields[k];
    }
    FormPage = ParseFormHeader(FormHeader);
    PageDocument = std::move(content.page);
    // Needs the codebook and FormFields filled in above, and sets the EntryRecordLength that
    // RecordSizeMatches compares next.
    InitializeContents();

    store_.Adopt(*reading.Store);
    reading.Store.reset();
    // A mismatch has already been shown and the session closed through FailOpen, so only the
    // result is passed on.
    if (!RecordSizeMatches()) return false;
    const int32_t count = reading.RecordCount;
    CurrentRecord = 1;
    DisplayRecord(count > 0 ? std::string_view(reading.FirstRecord) : std::string_view());
    // A file without records opens on a new record (also one that holds only
    // its end mark).
    NewRecord = count == 0;
    CurrentField = FirstField;
    // Comes after DisplayRecord, because it copies the first field's text from Contents into
    // InputText.
    EnterField();
    return true;
}

// Finds the first and last variables whose form entry has lines; field movement passes over the
// others. With five variables and lines on 2 and 4 only, FirstField is 2 and LastField 4; with
// none on the form they fall back to 1 and 5.
void DataEntrySession::InitializeContents() {
    for (auto& text : Contents)
        text.clear();
    InputText.clear();
    LastVisitedField = 0;
    const int count = codebook_.VarCount;
    FirstField = 0;
    LastField = 0;
    for (int n = 1; n <= count; ++n) {
        if (FormFields[n].lines > 0) {
            if (FirstField == 0) FirstField = n;
            LastField = n;
        }
    }
    if (FirstField == 0) FirstField = 1;
    if (LastField == 0) LastField = count;
    CurrentField = FirstField;
    // The leading colons pick the free function; inside the class the plain name is the member
    // being assigned.
    EntryRecordLength = ::EntryRecordLength(codebook_);
}

// Judges the file by its first record alone. On a mismatch it shows the message and closes the
// session itself, so the caller must not go on using the file.
bool DataEntrySession::RecordSizeMatches() {
    // The first line of the file (the text before its first carriage return).
    std::string first;
    const int fd = store_.Descriptor();
    struct stat info {};
    // A file without bytes has no record to disagree with the codebook; a failed fstat is let
    // through in the same way.
    if (::fstat(fd, &info) != 0 || info.st_size == 0) return true;
    char buffer[4096];
    int64_t offset = 0;
    for (;;) {
        // pread leaves the descriptor's own position alone. The loop is needed because the first
        // carriage return can lie beyond one buffer; without any, the whole file counts as the
        // first line.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got <= 0) break;
        const std::string_view part(buffer, static_cast<size_t>(got));
        const size_t cr = part.find('\r');
        first.append(part.substr(0, cr));
        if (cr != std::string_view::npos) break;
        offset += got;
    }
    // The codebook's length includes the two line-end characters: a first line of 80 characters
    // fits an EntryRecordLength of 82.
    if (static_cast<int64_t>(first.size()) + 2 == EntryRecordLength) return true;
    const std::string message =
        "The data file cannot be edited because the data record size does not match the codebook." + kCrLf +
        kCrLf + "Codebook Name: " + StudyName + kCrLf + "The codebook defines a data record as having" +
        Str(EntryRecordLength - 2) + " characters." + kCrLf + kCrLf + "Data File Name: " + DataFileName +
        kCrLf + "The actual size of the records in the data file is" +
        Str(static_cast<double>(first.size())) + " characters.";
    FailOpen(message);
    return false;
}

std::string DataEntrySession::MakeCaption() const {
    if (DataFileName.empty()) return VerificationMode ? "Data Verification" : "Data Manager";
    return (VerificationMode ? "Data Verification:  " : "Data File:  ") + Upper(DataFileName);
}

// Puts the open file first and closes up the rest, comparing paths without regard to case. With a
// limit of 4 and the list A, B, C, D, opening B gives B, A, C, D, and opening E gives E, A, B, C.
// Slots beyond the limit are not touched.
void DataEntrySession::UpdateDBMList() {
    SettingsValues& settings = Settings();
    const int limit = std::clamp<int>(settings.HistoryLimit, 1, kRecentListLimit);
    std::vector<std::string> kept;
    for (int k = 1; k <= limit; ++k) {
        const std::string& entry = settings.DataList[k];
        if (!entry.empty() && Upper(entry) != Upper(DataFilePath)) kept.push_back(entry);
    }
    settings.DataList[1] = DataFilePath;
    for (int k = 2; k <= limit; ++k) {
        settings.DataList[k] =
            static_cast<size_t>(k - 2) < kept.size() ? kept[static_cast<size_t>(k - 2)] : "";
    }
    settings.SettingsChanged = -1;
}

// --- Fields ------------------------------------------------------------------------

bool DataEntrySession::HasField(int variable) const {
    return variable >= 1 && variable <= codebook_.VarCount && FormFields[variable].lines > 0;
}

// The DisableSkips setting has effect only on an existing record outside verification; new records
// and verification follow the skips regardless.
bool DataEntrySession::SkipsInForce() const {
    return NewRecord || VerificationMode || Settings().DisableSkips == 0;
}

// True means the field may be left, with skipTarget 0 when no skip applies. False means the user
// stays in the field. questionShown tells the caller that a message box came up, whatever the
// answer was.
bool DataEntrySession::CheckInput(int& skipTarget, bool& questionShown) {
    skipTarget = 0;
    questionShown = false;
    const int v = CurrentField;
    if (v < 1 || v > codebook_.VarCount) return true;
    if (VerificationMode) {
        // An empty box in verification means the field was not typed again: it is left without
        // being marked verified and without following a skip.
        if (InputText.empty()) return true;
        const std::string stored = Contents[v];
        if (Trim(InputText) == Trim(stored)) {
            FieldVerified[v] = true;
        } else {
            FieldVerified[v] = false;
            questionShown = true;
            const int answer = ShowMessage("Previous Data: " + stored + kCrLf + kCrLf +
                                               "Current Data: " + InputText + kCrLf + kCrLf + "Use new data?",
                                           "Verification Error", kStyleYesNo);
            if (answer != kAnswerYes) {
                // Refusing the new data puts the stored text back into the box and keeps the user
                // in the field, with the verified mark off.
                InputText = stored;
                return false;
            }
            // Accepted text goes into Contents before the judgement below, which is given Contents
            // along with the input.
            Contents[v] = InputText;
            FieldVerified[v] = true;
        }
    }
    const InputJudgement judgement =
        JudgeInput(InputText, v, codebook_, ValidCodes[v], SkipsInForce(), Contents);
    if (!judgement.valid) {
        questionShown = true;
        const int answer = ShowMessage(judgement.reason + kCrLf + kCrLf + "Accept invalid data?",
                                       "Data Input Error", kStyleYesNo + kStyleSecondDefault);
        // Invalid data that the user accepts is left without a skip, since skipTarget is still 0
        // here.
        return answer == kAnswerYes;
    }
    skipTarget = judgement.skipTarget;
    return true;
}

void DataEntrySession::SaveContents() {
    const int v = CurrentField;
    if (v < 1 || v > codebook_.VarCount) return;
    // Only trailing blanks are dropped; leading ones stay part of the text. In verification, text
    // that differs from Contents is not stored here, because CheckInput has already put it there
    // if the user agreed to it.
    const std::string text = RTrim(InputText);
    if (VerificationMode && (InputText.empty() || text != Contents[v])) return;
    Contents[v] = text;
}

void DataEntrySession::NullContents() {
    for (int n = 1; n <= codebook_.VarCount; ++n)
        Contents[n].clear();
    InputText.clear();
}

// Runs after CurrentField has changed: moving within a record sets only the number, and this call
// fetches the new field's text.
void DataEntrySession::EnterField() {
    if (CurrentField < 1 || CurrentField >= kCodebookTableSize) return;
    // Remembers where a forward move came from, so going back retraces skips: after a skip from 3
    // to 9, ReturnField[9] is 3. Moving backwards leaves the entries alone, and 0 means no earlier
    // field in this record.
    if (LastVisitedField < CurrentField) ReturnField[CurrentField] = LastVisitedField;
    LastVisitedField = CurrentField;
    // A field not yet verified opens empty, so that it is typed again without the stored text in
    // view.
    InputText = VerificationMode && !FieldVerified[CurrentField] ? std::string() : Contents[CurrentField];
}

// Moves to the next field on the form; at the last one it beeps or, with AutoRecordAdvance, stores
// the record and goes on. With 10 records, record 4 leads to record 5 and record 10 to a new one.
CommandResult DataEntrySession::FindNextField() {
    if (CurrentField != LastField) {
        for (int k = CurrentField + 1; k <= LastField; ++k) {
            if (FormFields[k].lines > 0) {
                CurrentField = k;
                break;
            }
        }
        return CommandResult::kDone;
    }
    if (Settings().AutoRecordAdvance == 0) return CommandResult::kBeep;
    if (!PutDataRecord()) return CommandResult::kFailed;
    int32_t count = 0;
    if (!CountDataRecords(count)) return CommandResult::kFailed;
    // Still beyond the count after the write, so this is a new record without text, which is not
    // stored; the entry stays where it is.
    if (CurrentRecord > count) return CommandResult::kDone;
    // The record was stored just now; the new one needs no second check.
    if (CurrentRecord == count) return BeginNewRecord(false);
    if (!ShowRecord(CurrentRecord + 1)) return CommandResult::kFailed;
    CurrentField = FirstField;
    return CommandResult::kDone;
}

CommandResult DataEntrySession::FindPrevField() {
    if (CurrentField == FirstField) return CommandResult::kBeep;
    for (int k = CurrentField - 1; k >= 1; --k) {
        if (FormFields[k].lines > 0) {
            CurrentField = k;
            break;
        }
    }
    return CommandResult::kDone;
}

// A target of 0 means the next field, one up to LastField is a jump, and one beyond LastField ends
// the record. With LastField 12, a target of 9 moves to field 9, while 13 goes on to the next
// record, or to a new one from the last.
CommandResult DataEntrySession::LeaveFieldForward(int skipTarget) {
    if (skipTarget != 0 && skipTarget <= LastField) {
        CurrentField = skipTarget;
        return CommandResult::kDone;
    }
    if (skipTarget > LastField) {
        int32_t count = 0;
        if (!CountDataRecords(count)) return CommandResult::kFailed;
        if (count == CurrentRecord || NewRecord) return BeginNewRecord(false);
        CurrentField = FirstField;
        if (LeaveRecord(false) != CommandResult::kDone) return CommandResult::kFailed;
        if (!ShowRecord(CurrentRecord + 1)) return CommandResult::kFailed;
        NewRecord = false;
        return CommandResult::kDone;
    }
    return FindNextField();
}

// Goes back along the way the user came, past skipped fields, and falls back on the form's order
// when no way was recorded or skips are not in force.
CommandResult DataEntrySession::ReturnToPreviousField() {
    if (SkipsInForce() && CurrentField >= 1 && CurrentField < kCodebookTableSize &&
        ReturnField[CurrentField] != 0) {
        CurrentField = ReturnField[CurrentField];
        return CommandResult::kDone;
    }
    return FindPrevField();
}

CommandResult DataEntrySession::PreviousFieldButton() {
    if (CurrentField == FirstField) return CommandResult::kBeep;
    for (int k = CurrentField - 1; k >= FirstField; --k) {
        if (FormFields[k].lines > 0) {
            CurrentField = k;
            break;
        }
    }
    return CommandResult::kDone;
}

// Stays within the record: unlike FindNextField it beeps at the last field whatever
// AutoRecordAdvance says.
CommandResult DataEntrySession::NextFieldButton() {
    if (CurrentField == LastField) return CommandResult::kBeep;
    for (int k = CurrentField + 1; k <= LastField; ++k) {
        if (FormFields[k].lines > 0) {
            CurrentField = k;
            break;
        }
    }
    return CommandResult::kDone;
}

CommandResult DataEntrySession::GoToFieldNumber(const std::string& text) {
    const int64_t n = TypedNumber(text);
    // The 64-bit number is tested against the variable count before it is narrowed to int, so a
    // huge typed number beeps instead of wrapping round.
    if (n < 1 || n > codebook_.VarCount || !HasField(static_cast<int>(n))) return CommandResult::kBeep;
    CurrentField = static_cast<int>(n);
    return CommandResult::kDone;
}

// --- Records -------------------------------------------------------------------------

void DataEntrySession::DisplayRecord(std::string_view record) {
    // Replaces Contents but not InputText; the box takes the new text through EnterField or an
    // assignment by the caller. The return path and the verified marks belong to one record and
    // start afresh.
    SplitRecord(codebook_, record, Contents);
    ReturnField.fill(0);
    FieldVerified.fill(false);
    LastVisitedField = 0;
}

bool DataEntrySession::CountDataRecords(int32_t& count) {
    count = 0;
    if (store_.Count(EntryRecordLength, count)) return true;
    ShowMessage(store_.ErrorMessage(), "Error", kStyleError);
    return false;
}

// CurrentRecord and Contents change only after a successful read, so a failed one leaves both on
// the old record. NewRecord is not changed here; that is up to the callers.
bool DataEntrySession::ShowRecord(int32_t number) {
    std::string text;
    int16_t endFlag = 0;
    if (!store_.Read(EntryRecordLength, number, text, endFlag)) {
        ShowMessage(store_.ErrorMessage(), "Error", kStyleError);
        return false;
    }
    CurrentRecord = number;
    DisplayRecord(text);
    return true;
}

// Uses only the store and the RecordWrite given, not the session, so a worker can run it;
// ApplyWrite brings the outcome into the session afterwards.
void WriteRecord(DataFileStore& store, RecordWrite& write, TaskControl* control) {
    std::unique_ptr<TaskLockWaiter> waiter;
    if (control != nullptr) {
        waiter = std::make_unique<TaskLockWaiter>(*control);
        store.SetWaiter(waiter.get());
    }
    auto end = [&](bool ok) {
        if (control != nullptr) store.SetWaiter(nullptr);
        write.Ok = ok;
        if (!ok) {
            write.Error = store.ErrorMessage();
            // A wait that was given up has two meanings: with a stop request the user ended it,
            // otherwise the lock was simply held. PutDataRecord passes no control, so a refused
            // wait there comes out as Busy.
            const bool stopped = control != nullptr && control->StopRequested();
            write.Busy = store.Cancelled() && !stopped;
            write.Stopped = store.Cancelled() && stopped;
        }
    };
    // The same RecordWrite comes through again on a retry, so what an earlier attempt left in it
    // is cleared.
    write.Ok = write.Blank = write.Busy = write.Stopped = write.HaveStored = false;
    write.Error.clear();
    write.Stored.clear();
    int32_t count = 0;
    if (!store.Count(write.RecordLength, count)) return end(false);
    // A record beyond the end of the file can only be appended.
    const bool append = write.NewRecord || write.Number > count;
    // A new record without text is not written, yet counts as success: with 10 records its number
    // becomes 11 and it stays pending. An existing record that was blanked is still written, which
    // is how a deletion reaches the file.
    if (append && Trim(write.Text).empty()) {
        write.Blank = true;
        write.Number = count + 1;
        return end(true);
    }
    int32_t number = write.Number;
    // Put works on a copy of the number, so write.Number changes only once the record is stored.
    if (!store.Put(write.RecordLength, number, write.Text, append)) return end(false);
    write.Number = number;
    if (write.ReadBack) {
        int16_t endFlag = 0;
        // A failed read-back does not undo the success of the write: HaveStored stays false and
        // the form keeps the text it has.
        write.HaveStored = store.Read(write.RecordLength, number, write.Stored, endFlag);
    }
    end(true);
}

// Takes over the number the write ended with, which for an appended record is its place in the
// file. With a read-back the form then shows what the file really holds.
bool DataEntrySession::ApplyWrite(const RecordWrite& write) {
    if (!write.Ok) return false;
    CurrentRecord = write.Number;
    if (write.Blank) return true; // a blank new record stays pending
    NewRecord = false;
    if (write.HaveStored) DisplayRecord(write.Stored);
    return true;
}

// Writes Contents, not InputText, so the current field must have gone through SaveContents first.
// False means either that the user gave up or, with HandOverLockWaits, that the write is parked
// for TakePendingWrite and no message was shown.
bool DataEntrySession::PutDataRecord() {
    pendingWrite_.reset();
    if (!IsOpen()) return true;
    const std::string record = AssembleRec(codebook_, Contents, EntryRecordLength);
    RecordWrite write;
    write.RecordLength = EntryRecordLength;
    // The assembled record ends with its two line-end characters, which are not part of the text
    // handed to the store.
    write.Text = record.substr(0, record.size() - 2);
    // The worker stored this record just now for the command running again.
    const auto stored = std::exchange(storedByWorker_, std::nullopt);
    // Works once only, as the exchange empties it whether or not it matches. Number and text must
    // both agree, so a change made since the worker's write is still stored.
    if (stored && !NewRecord && stored->first == CurrentRecord && stored->second == write.Text) return true;
    for (;;) {
        write.Number = CurrentRecord;
        write.NewRecord = NewRecord;
        write.ReadBack = Settings().DisableFailSafe == 0;
        if (HandOverLockWaits) {
            // Tried once without waiting for a lock, the block layer's own
            // waits included; a lock held is waited out on the window's worker.
            DataBlockState quick;
            quick.LockWaitMilliseconds = 0;
            ThreadBinding<DataBlockState> bound(quick);
            NoLockWait noWait;
            store_.SetWaiter(&noWait);
            WriteRecord(store_, write, nullptr);
            // Cleared before noWait goes out of scope, so the store keeps no pointer to it.
            store_.SetWaiter(nullptr);
        } else {
            WriteRecord(store_, write, nullptr);
        }
        if (write.Busy && HandOverLockWaits) {
            // The calling command fails for now; once the worker has stored the record and
            // AfterWrite has run, the command can be repeated and gets past the check above.
            pendingWrite_ = std::move(write);
            return false;
        }
        if (ApplyWrite(write)) return true;
        const int answer = ShowMessage(write.Error + kCrLf + kCrLf +
                                           "The record is kept on the form. Try again to store it?",
                                       "Error", kStyleYesNo + kStyleSecondDefault);
        if (answer != kAnswerYes) return false;
    }
}

std::optional<RecordWrite> DataEntrySession::TakePendingWrite() {
    return std::exchange(pendingWrite_, std::nullopt);
}

// Takes the result of a write done on the worker. True means the waiting command can run again;
// retry is set when the user wants another attempt. A write the user stopped ends without a
// question.
bool DataEntrySession::AfterWrite(const RecordWrite& write, bool& retry) {
    retry = false;
    if (ApplyWrite(write)) {
        // Remembered so that the repeated command does not store the record twice. A blank record
        // was never written, so there is nothing to remember.
        if (!write.Blank) storedByWorker_.emplace(write.Number, write.Text);
        return true;
    }
    if (write.Stopped) return false;
    const int answer =
        ShowMessage(write.Error + kCrLf + kCrLf + "The record is kept on the form. Try again to store it?",
                    "Error", kStyleYesNo + kStyleSecondDefault);
    retry = answer == kAnswerYes;
    return false;
}

// Checks, saves the field, then writes the record, in that order, so the field being edited is
// part of what is stored. kRefused means the check kept the user in the field and nothing was
// written.
CommandResult DataEntrySession::LeaveRecord(bool check) {
    if (check) {
        int skip = 0;
        bool asked = false;
        if (!CheckInput(skip, asked)) return CommandResult::kRefused;
    }
    SaveContents();
    return PutDataRecord() ? CommandResult::kDone : CommandResult::kFailed;
}

CommandResult DataEntrySession::BeginNewRecord(bool check) {
    AutoAdvanceDisabled = false;
    const CommandResult left = LeaveRecord(check);
    if (left != CommandResult::kDone) return left;
    // Counted after the old record is stored, so one just appended is included: with 11 records
    // now in the file the new one is number 12. It enters the file only when it is stored with
    // some text.
    int32_t count = 0;
    if (!CountDataRecords(count)) return CommandResult::kFailed;
    // A new record has no earlier data to compare with. Leaving verification refills InputText
    // from Contents, so this must come before NullContents clears both.
    if (VerificationMode) ToggleVerification();
    CurrentRecord = count + 1;
    NewRecord = true;
    NullContents();
    ReturnField.fill(0);
    FieldVerified.fill(false);
    LastVisitedField = 0;
    CurrentField = FirstField;
    return CommandResult::kDone;
}

CommandResult DataEntrySession::PreviousRecord(bool check) {
    const CommandResult left = LeaveRecord(check);
    if (left != CommandResult::kDone) return left;
    // The record has been stored by now, even when the command ends in a beep on the first record.
    if (CurrentRecord <= 1) return CommandResult::kBeep;
    NewRecord = false;
    return ShowRecord(CurrentRecord - 1) ? CommandResult::kDone : CommandResult::kFailed;
}

CommandResult DataEntrySession::NextRecord(bool check) {
    const CommandResult left = LeaveRecord(check);
    if (left != CommandResult::kDone) return left;
    int32_t count = 0;
    if (!CountDataRecords(count)) return CommandResult::kFailed;
    // Beeps on the last record and on a pending new one; unlike FindNextField it never starts a
    // new record.
    if (CurrentRecord >= count) return CommandResult::kBeep;
    NewRecord = false;
    return ShowRecord(CurrentRecord + 1) ? CommandResult::kDone : CommandResult::kFailed;
}

CommandResult DataEntrySession::GoToRecordNumber(const std::string& text) {
    // Storing comes before counting, so a record appended just now is a valid target: with 10
    // records in the file and an eleventh filled in, 11 is accepted.
    if (!PutDataRecord()) return CommandResult::kFailed;
    const int64_t n = TypedNumber(text);
    int32_t count = 0;
    if (!CountDataRecords(count)) return CommandResult::kFailed;
    if (n > count || n <= 0) return CommandResult::kBeep;
    NewRecord = false;
    return ShowRecord(static_cast<int32_t>(n)) ? CommandResult::kDone : CommandResult::kFailed;
}

// Copies the same field from the record before, read from the file. On a new record that is the
// last one stored; the first record has none before it and beeps.
CommandResult DataEntrySession::DuplicateField() {
    if (CurrentRecord <= 1) return CommandResult::kBeep;
    std::string previous;
    int16_t endFlag = 0;
    if (!store_.Read(EntryRecordLength, CurrentRecord - 1, previous, endFlag)) {
        ShowMessage(store_.ErrorMessage(), "Error", kStyleError);
        return CommandResult::kFailed;
    }
    FieldTexts fields;
    SplitRecord(codebook_, previous, fields);
    Contents[CurrentField] = fields[CurrentField];
    // Both copies are set: FindNextField may store the record from Contents, and a later
    // SaveContents takes InputText.
    InputText = fields[CurrentField];
    FindNextField();
    return CommandResult::kDone;
}

// Only blanks the form. The empty record reaches the file with the next write and keeps its number
// until a compaction removes it; the count is what makes AskAutoCompact act.
void DataEntrySession::DeleteRecord() {
    NullContents();
    ++DeletionCount;
}

// --- Verification and compaction -------------------------------------------------------

void DataEntrySession::ToggleVerification() {
    if (VerificationMode) {
        // Leaving verification brings back the stored text, which a field not yet verified does
        // not show; entering it empties the box for typing again.
        if (CurrentField >= 1 && CurrentField < kCodebookTableSize) InputText = Contents[CurrentField];
        VerificationMode = false;
    } else {
        InputText.clear();
        VerificationMode = true;
    }
}

CompactionResult CompactDataFile(DataFileStore& store, int32_t recordLength, TaskControl* control) {
    std::unique_ptr<TaskLockWaiter> waiter;
    if (control != nullptr) {
        waiter = std::make_unique<TaskLockWaiter>(*control);
        store.SetWaiter(waiter.get());
    }
    CompactionResult result;
    result.Ok = store.Compact(recordLength, result.Eliminated, result.Kept, control);
    // The store outlives the local waiter, so the pointer is cleared on success and on failure
    // alike.
    store.SetWaiter(nullptr);
    if (!result.Ok) {
        // Only a stop request counts as cancelled; a wait given up for another reason stays an
        // error with its message.
        result.Cancelled = store.Cancelled() && control != nullptr && control->StopRequested();
        result.Error = store.ErrorMessage();
    }
    return result;
}

bool DataEntrySession::AskCompact() {
    if (!IsOpen()) return false;
    const int answer = ShowMessage("This process will eliminate blank records from" + kCrLf +
                                       "the data file. Record numbers will change." + kCrLf + kCrLf +
                                       "Do you want to compact the data file?",
                                   "Warning", kStyleYesNo + kStyleSecondDefault);
    return answer == kAnswerYes;
}

bool DataEntrySession::AskAutoCompact() {
    // Compaction follows only after deletions in this file and only if the setting is not 0. A
    // setting of 2 asks first, other values go ahead without a question.
    if (Settings().AutoCompactDataFile == 0 || DeletionCount == 0 || !IsOpen()) return false;
    if (Settings().AutoCompactDataFile == 2) {
        const int answer = ShowMessage("Do you want to compact the data file?", "Warning",
                                       kStyleYesNo + kStyleSecondDefault);
        if (answer != kAnswerYes) return false;
    }
    return true;
}

CommandResult DataEntrySession::AfterCompaction(const CompactionResult& result, bool report) {
    if (!result.Ok) {
        // A compaction stopped by the user says nothing; the file is as it was.
        if (!result.Cancelled) ShowMessage(result.Error, "Error", kStyleError);
        // If the store did not come out of the failed compaction open, the session is closed as
        // well, so that no command works on a file that is gone.
        if (!store_.IsOpen()) CloseDataFile();
        return CommandResult::kFailed;
    }
    DeletionCount = 0;
    // Record numbers have changed, so the old position means nothing and the entry starts again at
    // record 1. If only blank records were there, nothing is left and record 1 is a new one.
    NewRecord = false;
    CurrentField = FirstField;
    CurrentRecord = 1;
    int32_t count = 0;
    if (!CountDataRecords(count)) return CommandResult::kFailed;
    if (count > 0) {
        ShowRecord(1);
    } else {
        DisplayRecord({});
        NewRecord = true;
    }
    if (report) {
        ShowMessage("The data file has been compacted." + kCrLf + kCrLf + Digits(result.Eliminated) +
                        " records were deleted." + kCrLf + "The data file now contains " +
                        Digits(result.Kept) + " records.",
                    "File Information", kStyleInformation);
    }
    return CommandResult::kDone;
}

CommandResult DataEntrySession::CompactCommand() {
    if (!AskCompact()) return CommandResult::kDone;
    return AfterCompaction(CompactDataFile(store_, EntryRecordLength, nullptr), true);
}

void DataEntrySession::AutoCompact() {
    if (!AskAutoCompact()) return;
    AfterCompaction(CompactDataFile(store_, EntryRecordLength, nullptr), false);
}

// --- Find and go to --------------------------------------------------------------------------

void DataEntrySession::UpdateFindList(const std::string& typed) {
    // An empty search text is kept as one blank.
    UpdateHistory(Histories().FindHistory, typed.empty() ? std::string(" ") : typed, Settings().HistoryLimit);
}

// Expects findText already in capitals or, for the Soundex method, already turned into codes, as
// FindNextStep prepares it. An empty field matches an empty search only.
bool DataEntrySession::FieldMatches(const std::string& record, const std::string& findText, bool numeric,
                                    double value) const {
    FieldTexts fields;
    SplitRecord(codebook_, record, fields);
    const std::string field = Upper(fields[CurrentField]);
    if (field.empty()) return findText.empty();
    if (numeric) {
        // Method 0 compares numbers by value, so a search for 7 finds "007"; the other methods
        // look for the digits as text, so 12 is found in "3125".
        if (FindMethod == 0) return Val(field) == value;
        return field.find(findText) != std::string::npos;
    }
    switch (FindMethod) {
    case 0:
        return field == findText;
    case 1:
        return field.find(findText) != std::string::npos;
    default:
        return SoundexOfWords(field).find(findText) != std::string::npos;
    }
}

// Reads from one record to the other, both included, downwards when from is the larger: 8 to 1
// tries 8 first. False means no match or a failed read, the latter already shown.
bool DataEntrySession::ScanFor(int32_t from, int32_t to, const std::string& findText, bool numeric,
                               double value, int32_t& found) {
    const int step = from <= to ? 1 : -1;
    for (int32_t r = from;; r += step) {
        std::string text;
        int16_t endFlag = 0;
        if (!store_.Read(EntryRecordLength, r, text, endFlag)) {
            ShowMessage(store_.ErrorMessage(), "Error", kStyleError);
            return false;
        }
        // A read that raises the end flag gave no record to compare and is passed over.
        if (endFlag == 0 && FieldMatches(text, findText, numeric, value)) {
            found = r;
            return true;
        }
        if (r == to) return false;
    }
}

CommandResult DataEntrySession::FindNextStep(const std::string& typed, int32_t& searchStart) {
    // Repeating the newest search does not add it to the history again; blanks at either end make
    // no difference.
    if (Trim(typed) != Trim(NewestEntry(Histories().FindHistory))) UpdateFindList(typed);
    std::string findText = Upper(Trim(typed));
    const bool numeric = IsNumericVariable(codebook_, CurrentField);
    const double value = numeric ? Val(findText) : 0.0;
    if (!numeric && FindMethod == 2) findText = SoundexOfWords(findText);
    int32_t count = 0;
    if (!CountDataRecords(count)) return CommandResult::kFailed;

    int32_t found = 0;
    auto show = [&](int32_t record) {
        // Records that this search has found something, so when it later runs out the message says
        // the region has been searched rather than that nothing was found. The failure message
        // resets it.
        SearchWrapped = true;
        NewRecord = false;
        ShowRecord(record);
        InputText = Contents[CurrentField];
    };
    auto failure = [&] {
        const std::string message = SearchWrapped ? "The specified region has been searched."
                                    : numeric     ? "Search value not found."
                                                  : "Search text not found.";
        ShowMessage(message, "Find Next", kStyleWarning);
        SearchWrapped = false;
        // The user has been told by the message, so the command counts as done and does not beep
        // as well.
        return CommandResult::kDone;
    };
    if (count == 0) return failure();
    switch (FindDirection) {
    case 1:
        if (CurrentRecord >= count) return CommandResult::kBeep;
        if (ScanFor(CurrentRecord + 1, count, findText, numeric, value, found)) {
            show(found);
            return CommandResult::kDone;
        }
        return failure();
    case 2:
        if (CurrentRecord <= 1) return CommandResult::kBeep;
        // A pending new record lies one beyond the count; the minimum keeps the first read inside
        // the file.
        if (ScanFor(std::min(CurrentRecord - 1, count), 1, findText, numeric, value, found)) {
            show(found);
            return CommandResult::kDone;
        }
        return failure();
    default: {
        // Searches in a circle that ends at searchStart, held within the file's present size. With
        // 10 records and a start at 4, record 7 leads to 8 to 10 and then 1 to 4, while record 2
        // leads to 3 to 4 only.
        searchStart = std::clamp(searchStart, 1, count);
        const int32_t first = CurrentRecord + 1 > count ? 1 : CurrentRecord + 1;
        const int32_t last = first < searchStart ? searchStart : count;
        if (ScanFor(first, last, findText, numeric, value, found)) {
            show(found);
            // A match on the starting record itself is shown, but it also closes the circle, so
            // the message follows at once.
            return found == searchStart ? failure() : CommandResult::kDone;
        }
        if (last == searchStart) return failure();
        if (ScanFor(1, searchStart, findText, numeric, value, found)) {
            show(found);
            return found == searchStart ? failure() : CommandResult::kDone;
        }
        return failure();
    }
    }
}

bool DataEntrySession::GoToRecordValue(const std::string& text) {
    const int64_t a = TypedNumber(text);
    int32_t count = 0;
    if (!CountDataRecords(count)) return false;
    if (a > 0 && a <= count) {
        // Sets the number only: the old record is not stored and the new one not read, so Contents
        // still holds the old text on return.
        CurrentRecord = static_cast<int32_t>(a);
        return true;
    }
    ShowMessage("Invalid record number.", "Go To", kStyleWarning);
    return false;
}
