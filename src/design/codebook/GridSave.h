#pragma once
// The design grid's Save command: check every format, close gaps between the
// fields, choose the file, protect or adjust the data files when the data
// record's layout changed (settings CodebookSafety and DataQuery), then
// write the codebook. The rewritten data files and the codebook are one
// change (FileCommit.h): each data file is read once, into its new file
// beside the old one, and a failure anywhere leaves every old file as it
// was; success is reported only once all of them have taken their names.

#include <cstdint>
#include <string>
#include <vector>

#include "base/TaskControl.h"

// What the save asks of its window.
class GridSaveInteraction {
public:
    virtual ~GridSaveInteraction() = default;
    // The save dialog for a codebook never saved; false when cancelled.
    virtual bool AskCodebookPath(std::string& path) = 0;
    // Which data files to adjust (pre-filled with the study's data file when
    // it exists); false when cancelled. Paths of existing files.
    virtual bool AskDataFiles(std::vector<std::string>& files) = 0;
    // The wait panel while data files are checked and rewritten.
    virtual void ShowWait(bool shown) = 0;
    // Progress and Stop of the data files' check and rewrite; none when null.
    virtual TaskControl* Control() { return nullptr; }
};

struct GridSaveState {
    std::string StudyName;   // in and out: the saved study's base name
    std::string ProjectPath; // in and out: the saved study's folder
    bool DataFileExists = false;
    int16_t CodebookSafety = 0;
    int16_t DataQuery = 0;
};

enum class GridSaveOutcome {
    Saved,
    NothingToSave, // no variables
    BadFormat,     // a format failed its check
    Cancelled,     // the save dialog or the data-file query
    Refused,       // CodebookSafety 0 with a data file
    Failed,        // a data file could not be adjusted, or the codebook not written
};

// Runs the whole command on Codebook(); messages go through ShowMessage.
GridSaveOutcome SaveCodebookFromGrid(GridSaveState& state, GridSaveInteraction& interaction);

// 'Variable 12 has an invalid format. This must be fixed before saving the codebook.'
std::string InvalidFormatMessage(int variable);
// The refusal under CodebookSafety 0.
std::string CodebookSafetyRefusalMessage();
