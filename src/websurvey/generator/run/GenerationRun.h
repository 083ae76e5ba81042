#pragma once
// The generation run: a study's survey script and codebook become the pages
// and server files of its Internet survey.
//
//   GenerationState state;
//   state.Codebook = Codebook();  state.StudyName = ...;  state.ProjectPath = ...;
//   state.ProgramFolder = ProgramFolder();  state.Settings = DefaultSurveySettings(Settings());
//   state.ServerProfilesList = {...FTP1.., ...};
//   GenerationOutcome outcome = RunGeneration(state, request);
//   show(outcome.Message, outcome.Title, outcome.Style)  // unless outcome.Message is empty
//
// Every file of the run is made in memory first and written only when the
// whole run succeeded, each through a temporary file renamed into place, so
// a failed run leaves the previous survey's files as they were.

#include <functional>
#include <string>
#include <vector>

#include "base/TaskControl.h"
#include "websurvey/script/SurveyScript.h"

struct GenerationState;

struct GenerationRequest {
    ScriptSections Sections;
    std::string ScriptPath; // saved before the pages are made; "" not saved
    bool Preview = false;
    // Ask before replacing an existing first page (once per opening of the panel).
    bool ConfirmReplace = true;
    // Shows the replace question (Yes/No); Yes returns true. Empty: replace.
    std::function<bool(const std::string& question)> AskReplace;
    // The survey's folder on the hosting service (when its WebFolderURL names it).
    std::string HostingFolderName;
    std::string HostingUser;
    // Pages made so far of all the pages and popups, and a stop request
    // tested before each page (nothing is written then). Null: neither.
    TaskControl* Control = nullptr;
};

struct GenerationOutcome {
    bool Ok = false;
    bool Stopped = false; // No to the replace question or a stop request: nothing written
    std::string Message;  // what to show ("" none)
    std::string Title;
    int Style = 0; // 16 critical, 48 exclamation, 64 information
    bool FocusScriptBox = false;
    bool ConfirmReplace = true; // the panel's flag after the run
    std::vector<std::string> WrittenFiles;
    // The script after the run: on the hosting service its WebFolderURL is
    // the address there (the script panel shows and keeps it).
    ScriptSections Sections;
    std::string LastPagePath;
    // The preview window's values.
    int PreviewPageCount = 0;
    int PreviewPopupCount = 0;
    int PreviewHelpCount = 0;
    std::string PreviewHtmlName;
    std::string PreviewFileStem;
    // Refused because no server profile has this domain (the domain; "" otherwise).
    std::string UnknownDomain;
};

GenerationOutcome RunGeneration(GenerationState& state, const GenerationRequest& request);

// Writes the staged files (all or none are replaced as far as the file
// system allows: every new file is written before the first is renamed).
bool WriteStagedFiles(const GenerationState& state, std::vector<std::string>& written, std::string& error);
