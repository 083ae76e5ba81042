/*
 * Turns what is typed and clicked in the run dialog into checked choices for a run. The model
 * copies its start values, its handlers keep the choices and the box texts in step, and the final
 * acceptance reads the texts again, so the boxes decide. A procedure range must pass one check of
 * its values and one of its form; a batch file name is resolved and probed on disk. A refusal
 * leaves the model usable for another try, and the free functions at either end serve callers that
 * have no dialog.
 */
#include "analysis/run/RunDialogModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"

std::optional<int> DialogNumber(std::string_view text) {
    const std::optional<int16_t> value = CInt(Val(text));
    if (!value) return std::nullopt;
    return *value;
}

bool ProcedureRangeReadable(std::string_view text) {
    // Each side of the dash is a number and nothing else (blanks, tabs and
    // line feeds aside): what the box's reading would otherwise stop at, as
    // the comma of "2,3,11", must not pass unnoticed.
    auto wholeNumber = [](std::string_view part, bool mayBeEmpty) {
        // Blanks go first because DialogNumber passes over them anywhere: "1 2" counts as 12 in
        // both readings.
        std::string kept;
        for (const char c : part)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') kept += c;
        if (kept.empty()) return mayBeEmpty;
        size_t i = 0;
        if (kept[i] == '+') ++i;
        size_t digits = 0;
        // The cast matters: isdigit is undefined for a negative char, which a non-ASCII byte can
        // be.
        while (i < kept.size() && std::isdigit(static_cast<unsigned char>(kept[i])))
            ++i, ++digits;
        if (i < kept.size() && kept[i] == '.') {
            ++i;
            while (i < kept.size() && std::isdigit(static_cast<unsigned char>(kept[i])))
                ++i, ++digits;
        }
        // A plus sign or a point alone has no digit and is refused.
        if (digits == 0) return false;
        if (i < kept.size() && (kept[i] == 'e' || kept[i] == 'E' || kept[i] == 'd' || kept[i] == 'D')) {
            ++i;
            if (i < kept.size() && (kept[i] == '+' || kept[i] == '-')) ++i;
            const size_t from = i;
            while (i < kept.size() && std::isdigit(static_cast<unsigned char>(kept[i])))
                ++i;
            // An exponent needs digits. "1e-1" fails here too, since the split at its dash leaves
            // "1e" on the left.
            if (i == from) return false;
        }
        return i == kept.size();
    };
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) return wholeNumber(text, false);
    // Only the right side may be empty: "2-" passes and "-3" does not. "1-2-3" fails because its
    // right part, "2-3", still holds a dash.
    return wholeNumber(text.substr(0, dash), false) && wholeNumber(text.substr(dash + 1), true);
}

std::optional<ProcedureRange> ParseProcedureRange(std::string_view text, int procedureCount) {
    std::optional<int> first;
    std::optional<int> last;
    const size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        // In "-3" the left part is empty and reads as 0, so the lower bound below refuses it.
        first = DialogNumber(text.substr(0, dash));
        // "a-" runs from a to the last procedure.
        last = dash + 1 == text.size() ? std::optional<int>(procedureCount)
                                       : DialogNumber(text.substr(dash + 1));
    } else {
        first = DialogNumber(text);
        last = first;
    }
    if (!first || !last) return std::nullopt;
    // With five procedures "2-4" gives 2 and 4, while "4-2", "0" and "3-6" are refused. With a
    // count of 0 no entry can pass.
    if (*first > *last || *first < 1 || *last > procedureCount) return std::nullopt;
    return ProcedureRange{*first, *last};
}

// With procedure 3 of 5 current, CurrentToEnd gives "3-5"; with procedure 5 current it gives "5".
// The result is in the form ParseProcedureRange reads back.
std::string ProcedureRangeText(ProcedureChoice choice, int currentProcedure, int lastProcedure,
                               int procedureCount) {
    if (choice == ProcedureChoice::Current) return IntegerText(currentProcedure);
    int first = 1;
    int last = procedureCount;
    if (choice == ProcedureChoice::CurrentToEnd) first = currentProcedure;
    if (choice == ProcedureChoice::Selected) {
        first = currentProcedure;
        last = lastProcedure;
    }
    if (first == last) return IntegerText(first);
    return IntegerText(first) + "-" + IntegerText(last);
}

bool NamesFolder(std::string_view path) {
    return path.find_first_of("/\\:") != std::string_view::npos;
}

std::string BatchResultsDisplayName(std::string_view batchResultsFile, std::string_view projectPath) {
    if (batchResultsFile.empty()) return {};
    std::string folder;
    std::string name;
    SplitPath(batchResultsFile, folder, name);
    std::string project(projectPath);
    // Ending separators would spoil the comparison with the file's folder. A lone "/" stays, as it
    // is the root itself.
    while (project.size() > 1 && (project.back() == '/' || project.back() == '\\'))
        project.pop_back();
    if (!folder.empty() && EqualsNoCase(folder, project)) return name + ".rtf";
    return std::string(batchResultsFile);
}

std::optional<std::string> CheckBatchResultsFile(std::string_view entry, std::string_view projectPath) {
    if (entry.empty() || entry == ".rtf") return std::nullopt;
    std::string name(entry);
    // The length test comes first because size() - 4 would wrap around for a shorter name. "out"
    // becomes "out.rtf"; "out.RTF" stays.
    if (name.size() < 4 || LowerCase(name.substr(name.size() - 4)) != ".rtf") name += ".rtf";
    if (!NamesFolder(name)) name = JoinPath(projectPath, name);
    const std::string path = ResolvePath(name, projectPath);

    // The folder must be there and take a new file; an existing file must be
    // readable. Nothing is created or changed here.
    std::string folder =
        path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    // A file directly under the root, such as "/out.rtf", leaves nothing before its slash.
    if (folder.empty()) folder = "/";
    // Adding a file to a folder takes both write and search permission on it.
    if (!IsDirectory(folder) || ::access(folder.c_str(), W_OK | X_OK) != 0) return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // Opened once, without waiting on a named pipe put there since.
        int probe = -1;
        if (!OpenRegularFile(path, O_RDONLY, probe)) return std::nullopt;
        ::close(probe);
    } else if (errno != ENOENT) {
        // Only a missing file counts as a new one. Any other failure of stat leaves the path in
        // doubt, so the entry is refused.
        return std::nullopt;
    }
    return path;
}

void RedirectPrinterRunToFile(RunChoices& choices, std::string_view projectPath) {
    std::string path = JoinPath(projectPath, "Printer Results.rtf");
    // If the plain name and number 2 are taken, the third test finds number 3 free and stops. The
    // bound on n keeps the search finite.
    for (int n = 2; PathExists(path) && n < 10000; ++n)
        path = JoinPath(projectPath, "Printer Results " + std::to_string(n) + ".rtf");
    choices.output = RunOutput::File;
    choices.batchFileStarted = false;
    choices.batchResultsFile = path;
}

std::string NoPrinterRunMessage(std::string_view batchResultsFile) {
    return "No printer is installed, so the results of this run cannot be printed. They go to the file " +
           std::string(batchResultsFile) + " instead.";
}

RunDialogModel::RunDialogModel(const RunDialogStart& start) : start_(start) {
    // Set here because ChooseProcedures leaves it alone for Selected; a selection in the editor
    // then does not displace the remembered choice.
    remembered_ = start.rememberedProcedures;
    batchResultsFile_ = start.batchResultsFile;
    batchTimerInterval_ = start.batchTimerInterval;
    ProcedureChoice choice = start.rememberedProcedures;
    if (start.editorHasSelection) {
        choice = ProcedureChoice::Selected;
        selectedEnabled_ = true;
    }
    // Must precede ChooseMode, which in Batch mode passes output_ on to ChooseOutput. That in turn
    // needs batchResultsFile_, already set above.
    output_ = start.output;
    ChooseProcedures(choice);
    ChooseMode(start.mode);
    // Page 0 stands for no page yet and becomes 1. The value also goes back into start_, where
    // Accept takes it when the page box is empty.
    const int page = start.pageNumber == 0 ? 1 : start.pageNumber;
    if (start.pageNumbering) startingPageText_ = IntegerText(page);
    start_.pageNumber = page;
    if (batchFileNameText_ == ".rtf") batchFileNameText_.clear();
}

void RunDialogModel::ChooseProcedures(ProcedureChoice choice) {
    procedureChoice_ = choice;
    if (choice != ProcedureChoice::Selected) remembered_ = choice;
    // While the user types in the box, the text stays as typed.
    if (proceduresFocused_) return;
    proceduresText_ =
        ProcedureRangeText(choice, start_.currentProcedure, start_.lastProcedure, start_.procedureCount);
}

void RunDialogModel::TypeProcedures(std::string_view text) {
    proceduresText_ = text;
    // Only typing moves the choice to Selected. ChooseProcedures then returns before it rewrites
    // the box, so the typed text survives.
    if (proceduresFocused_) {
        selectedEnabled_ = true;
        ChooseProcedures(ProcedureChoice::Selected);
    }
}

void RunDialogModel::ChooseMode(RunMode mode) {
    mode_ = mode;
    // Applies the output again so that the file name box is filled when Batch makes it visible.
    if (mode == RunMode::Batch) ChooseOutput(output_);
}

void RunDialogModel::ChooseOutput(RunOutput output) {
    output_ = output;
    if (output != RunOutput::File) return;
    // Shortens a path in the project folder to its bare name, "/p/out.rtf" to "out.rtf" for
    // project "/p". CheckBatchResultsFile puts the folder back on acceptance.
    if (!batchResultsFile_.empty())
        batchResultsFile_ = BatchResultsDisplayName(batchResultsFile_, start_.projectPath);
    batchFileNameText_ = batchResultsFile_;
}

void RunDialogModel::SetNoDelay(bool noDelay) {
    // An interval of 1 is also the mark that NoDelay() tests.
    batchTimerInterval_ = noDelay ? 1 : start_.batchDelayTime;
}

void RunDialogModel::BrowsedBatchFile(std::string_view path) {
    if (path.empty()) return;
    batchResultsFile_ = path;
    batchFileNameText_ = BatchResultsDisplayName(path, start_.projectPath);
}

// Checks run in order and the first refusal returns at once. The choices may then be half filled,
// so read them only when accepted is true.
RunDialogModel::Outcome RunDialogModel::Accept() {
    Outcome outcome;
    const std::optional<ProcedureRange> range = ParseProcedureRange(proceduresText_, start_.procedureCount);
    if (!range) {
        outcome.error = kBadProcedureRange;
        return outcome;
    }
    // A range read from the start of a longer text ("2,3,11" reads as 2)
    // would run less than was asked for.
    if (!ProcedureRangeReadable(proceduresText_)) {
        outcome.error = kUnreadableProcedureRange;
        return outcome;
    }
    RunChoices& c = outcome.choices;
    c.firstProcedure = range->first;
    c.lastProcedure = range->last;
    c.pageNumber = start_.pageNumber;
    // An empty page box means no page numbering; the number from the start values is then passed
    // on unused by this check.
    if (!startingPageText_.empty()) {
        const std::optional<int> page = DialogNumber(startingPageText_);
        if (!page) {
            outcome.error = kBadProcedureRange;
            return outcome;
        }
        c.pageNumbering = true;
        c.pageNumber = *page;
    }
    c.mode = mode_;
    c.output = output_;
    c.batchRun = mode_ == RunMode::Batch;
    c.batchFileStarted = false;
    c.batchTimerInterval = batchTimerInterval_;
    // The file name is checked only when results will go to a file, so a bad name left in the
    // hidden box cannot block another kind of run.
    if (mode_ == RunMode::Batch && output_ == RunOutput::File) {
        std::string name = batchFileNameText_;
        if (name.size() < 4 || LowerCase(name.substr(name.size() - 4)) != ".rtf") name += ".rtf";
        // Stored before the check, so that after a refusal ChooseOutput can fill the box from this
        // name again.
        batchResultsFile_ = name;
        const std::optional<std::string> path = CheckBatchResultsFile(batchFileNameText_, start_.projectPath);
        if (!path) {
            outcome.error = kBadBatchResultsFile;
            return outcome;
        }
        batchResultsFile_ = *path;
    }
    // A full path after the check above; for other runs it is whatever name the model holds,
    // unchecked.
    c.batchResultsFile = batchResultsFile_;
    outcome.accepted = true;
    return outcome;
}

// Writes to the settings bound to the calling thread. Flags are stored as -1 for true and 0 for
// false, and the starting page number is not kept.
void RememberRunChoices(const RunChoices& choices, ProcedureChoice procedures) {
    SettingsValues& s = Settings();
    s.Procedures = static_cast<int16_t>(procedures);
    s.Mode = static_cast<int16_t>(choices.mode);
    s.Output = static_cast<int16_t>(choices.output);
    s.PageNumbering = choices.pageNumbering ? -1 : 0;
    s.BatchTimerInterval = static_cast<int16_t>(choices.batchTimerInterval);
    s.SettingsChanged = -1;
}
