#pragma once
// What the "Run Procedure(s)" dialog decides, without the window: which
// procedures run, in which mode, where batch results go and from which page
// the results are numbered. The dialog window holds one model, calls the
// handler of each control on it and shows what it says; the batch runner
// uses the same checks for its command line.

#include <optional>
#include <string>
#include <string_view>

// The texts of the dialog's two refusals (title "Run Error", style 16).
inline constexpr std::string_view kRunErrorTitle = "Run Error";
inline constexpr std::string_view kBadProcedureRange = "Error in procedures to run.";
inline constexpr std::string_view kBadBatchResultsFile = "Error in output file name or path.";
// A box text that is more than a number, a range or a number and a dash.
inline constexpr std::string_view kUnreadableProcedureRange =
    "Error in procedures to run.\r\n\r\nType one procedure number (3), a range (2-4), or a number and a "
    "dash (2-) to run from there to the end. A list such as 2,3,11 cannot be run.";

enum class ProcedureChoice { All = 0, Current = 1, CurrentToEnd = 2, Selected = 3 };
enum class RunMode { Interactive = 0, Batch = 1, TestOnly = 2 };
enum class RunOutput { Printer = 0, File = 1 };

struct ProcedureRange {
    int first = 0;
    int last = 0;
};

// The number a dialog box stands for: its leading number (blanks anywhere
// passed over, no digits 0), rounded half to even; nothing outside the
// 16-bit range the run variables hold.
std::optional<int> DialogNumber(std::string_view text);

// "n", "a-" (a to the last procedure) or "a-b", checked against 1..count and
// for a backward range; nothing when the entry is refused.
std::optional<ProcedureRange> ParseProcedureRange(std::string_view text, int procedureCount);
// Whether the box text is wholly a number, a range a-b or a number and a dash
// (blanks, tabs and line feeds aside), with nothing the reading would skip.
bool ProcedureRangeReadable(std::string_view text);

// The range a procedure choice stands for, as the box shows it: one number
// when both ends are equal, else "a-b".
std::string ProcedureRangeText(ProcedureChoice choice, int currentProcedure, int lastProcedure,
                               int procedureCount);

// Whether a path names a folder ("/", "\" or a drive's ":").
bool NamesFolder(std::string_view path);

// The name the file box shows for a remembered batch results file: in the
// project folder (compared without regard to case) its base name and
// ".rtf"; elsewhere the path as it is.
std::string BatchResultsDisplayName(std::string_view batchResultsFile, std::string_view projectPath);

// The batch results file an entry names: ".rtf" added unless the entry ends
// with it (in any case), the project folder when it names none. Refused
// (nothing) for an empty entry or ".rtf" alone, for a folder that does not
// exist or cannot be written, and for an existing file that cannot be read.
// An existing file is accepted and left as it is.
std::optional<std::string> CheckBatchResultsFile(std::string_view entry, std::string_view projectPath);

// What the dialog leaves for the run when it closes with OK.
struct RunChoices {
    int firstProcedure = 1;
    int lastProcedure = 1;
    RunMode mode = RunMode::Interactive;
    RunOutput output = RunOutput::Printer;
    bool batchRun = false;         // mode Batch
    bool batchFileStarted = false; // no result has gone into the batch file yet
    std::string batchResultsFile;  // Batch with File output: the full path
    bool pageNumbering = false;
    int pageNumber = 1;
    int batchTimerInterval = 1; // milliseconds between batch results
};

// A batch run to the printer on a machine without one keeps its results in
// a batch results file of the project folder that is not there yet
// ("Printer Results.rtf", else "Printer Results 2.rtf", ...): the choices
// become those of a run to that file. The message that says so.
void RedirectPrinterRunToFile(RunChoices& choices, std::string_view projectPath);
std::string NoPrinterRunMessage(std::string_view batchResultsFile);

// The program-wide values the dialog opens with.
struct RunDialogStart {
    int procedureCount = 0;
    int currentProcedure = 1;
    int lastProcedure = 1; // the procedure that holds the end of the selection
    bool editorHasSelection = false;
    ProcedureChoice rememberedProcedures = ProcedureChoice::All; // setting Procedures
    RunMode mode = RunMode::Interactive;                         // setting Mode
    RunOutput output = RunOutput::Printer;                       // setting Output
    bool pageNumbering = false;                                  // setting PageNumbering
    int pageNumber = 0;
    std::string batchResultsFile; // chosen earlier in this program run
    int batchTimerInterval = 1;
    int batchDelayTime = 0; // milliseconds (setting BatchDelayTime)
    std::string projectPath;
};

// The dialog's controls and choices. Each method is one handler; the
// window shows the texts and visibility flags afterwards.
class RunDialogModel {
public:
    explicit RunDialogModel(const RunDialogStart& start);

    // Picking a procedure button (also what opening the dialog does).
    void ChooseProcedures(ProcedureChoice choice);
    // The procedures box got or lost the focus.
    void SetProceduresBoxFocused(bool focused) { proceduresFocused_ = focused; }
    // The user typed into the procedures box.
    void TypeProcedures(std::string_view text);
    void ChooseMode(RunMode mode);
    void ChooseOutput(RunOutput output);
    void SetNoDelay(bool noDelay);
    void SetStartingPageText(std::string_view text) { startingPageText_ = text; }
    void SetBatchFileNameText(std::string_view text) { batchFileNameText_ = text; }
    // A file picked with the browse button (empty: cancelled, no change).
    void BrowsedBatchFile(std::string_view path);

    // OK: the choices, or the refusal's text (kBadProcedureRange or
    // kBadBatchResultsFile) with the dialog staying open.
    struct Outcome {
        bool accepted = false;
        std::string error;
        RunChoices choices;
    };
    Outcome Accept();

    // What the window shows.
    ProcedureChoice Procedures() const { return procedureChoice_; }
    bool SelectedEnabled() const { return selectedEnabled_; }
    const std::string& ProceduresText() const { return proceduresText_; }
    const std::string& StartingPageText() const { return startingPageText_; }
    const std::string& BatchFileNameText() const { return batchFileNameText_; }
    RunMode Mode() const { return mode_; }
    RunOutput Output() const { return output_; }
    bool NoDelay() const { return batchTimerInterval_ == 1; }
    bool OutputVisible() const { return mode_ == RunMode::Batch; }
    bool NoDelayVisible() const { return mode_ == RunMode::Batch; }
    bool FileNameVisible() const { return mode_ == RunMode::Batch && output_ == RunOutput::File; }
    // The procedure choice to remember in the settings ("Selected" never is).
    ProcedureChoice RememberedProcedures() const { return remembered_; }

private:
    RunDialogStart start_;
    ProcedureChoice procedureChoice_ = ProcedureChoice::All;
    ProcedureChoice remembered_ = ProcedureChoice::All;
    bool selectedEnabled_ = false;
    bool proceduresFocused_ = false;
    std::string proceduresText_;
    std::string startingPageText_;
    std::string batchFileNameText_;
    std::string batchResultsFile_;
    RunMode mode_ = RunMode::Interactive;
    RunOutput output_ = RunOutput::Printer;
    int batchTimerInterval_ = 1;
};

// Stores what the settings remember of the choices (Procedures, Mode,
// Output, PageNumbering, BatchTimerInterval) and marks the settings changed.
void RememberRunChoices(const RunChoices& choices, ProcedureChoice procedures);
