#pragma once
// Opening and saving the study's codebook from the design window.
//
// Saving keeps the study's files consistent: the layout is compared field by
// field (start column and width, deleted fields included) with the data file,
// codebook safety decides whether data files are rewritten, asked about or
// the save refused, every data file is checked before any is touched, the
// codebook is written to a temporary file first and takes its name only after
// the data files have their new layout; "Operation successful!" comes last.

#include <optional>
#include <string>
#include <vector>

#include "base/TaskControl.h"

// The study's data file: the codebook path with ".dat" for its last four
// characters.
std::string StudyDataFileOf(const std::string& codebookPath);

// DataFileExists and CodebookLocked (the data file exists and CodebookSafety
// is 0) from the current codebook path.
void UpdateCodebookLock();

// Reads Codebook().CodebookPath (".cod" added when it has no "."), makes its
// folder the project folder and its base name StudyName, and takes the layout
// snapshot. On failure the message is shown ("Error", 16) and false returned;
// the tables are then empty.
bool LoadCodebookFile();

// What the save needs to ask the user.
class SaveCodebookQuestions {
public:
    virtual ~SaveCodebookQuestions() = default;
    // The Save dialog ("Save Codebook"); nothing when cancelled.
    virtual std::optional<std::string> AskCodebookName(const std::string& current) = 0;
    // The data files that use this codebook (the study's own filled in when
    // given); full paths of existing files, or nothing when cancelled.
    virtual std::optional<std::vector<std::string>> AskDataFiles(const std::string& studyDataFile) = 0;
    // The wait notice while data files are rewritten.
    virtual void ShowWait(bool /*shown*/) {}
    // Progress and Stop of the data files' check and rewrite; none when null.
    virtual TaskControl* Control() { return nullptr; }
};

enum class SaveOutcome { Saved, NothingToSave, InvalidFormat, Cancelled, Refused, Failed };

// Saves the codebook: in place (no dialog) when saveInPlace and the study has
// a name, else under the name the Save dialog gives.
SaveOutcome SaveCodebook(SaveCodebookQuestions& questions, bool saveInPlace);

// The data files named in the data-file dialog (one per line or separated by
// commas) as full paths: ProjectPath when a name has no folder, ".dat" after
// a base name. `missing` gets the first name whose file does not exist.
std::vector<std::string> CompleteDataFileNames(const std::string& text, const std::string& projectPath,
                                               std::string& missing);

// The save question (Yes/No/Cancel) when the codebook or the workspace
// changed; the answer in DesignWindow().SharedFlag: 0 Yes, 1 No or nothing
// to ask (both change flags are then cleared), 2 Cancel.
int AbortChanges();
