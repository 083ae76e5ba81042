/*
 * Generates a web survey from a codebook and the script that belongs to it. The settings are read
 * first, then the codebook and the script, whose text is cut into the sections of the request.
 * Study names, folders and settings are put into the state before RunGeneration gets both. A
 * failure in reading or cutting returns kExitUsage, one in the generation itself kExitRunError,
 * with the reason on standard error.
 */
#include "orvalis-run/SurveyBatch.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/Paths.h"
#include "base/RegularFileStream.h"
#include "base/SafeFile.h"
#include "orvalis-run/BatchRun.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/run/GenerationRun.h"
#include "websurvey/script/SurveyScript.h"

namespace fs = std::filesystem;

int RunSurveyBatch(const std::string& codebookPath, const std::string& extraProfile) {
    auto say = [](const std::string& text) { std::fprintf(stderr, "orvalis-run: %s\n", text.c_str()); };
    if (FileResult r = ReadSettings(); !r) {
        say("The settings cannot be read. " + r.Message);
        return kExitUsage;
    }
    std::error_code ec;
    // The folder is taken from the absolute path, so a bare file name works too: "panel.x" run in
    // /s gives the folder "/s".
    const std::string path = fs::absolute(codebookPath, ec).lexically_normal().string();
    const std::string folder = fs::path(path).parent_path().string();

    auto state = std::make_unique<GenerationState>();
    int16_t errorFlag = 0;
    std::string errorMessage;
    // Failure comes back through errorFlag, where anything but 0 means the codebook was not read.
    ReadCodeBookInto(state->Codebook, path, errorFlag, errorMessage);
    if (errorFlag != 0) {
        say("cannot read the codebook " + path + ": " + errorMessage);
        return kExitUsage;
    }
    const std::string scriptPath = ScriptPathFor(path, folder);
    std::string text, error;
    int systemError = 0;
    if (!ReadWholeFile(scriptPath, text, &error, &systemError)) {
        // Only a missing file is "not found"; a named pipe or an unreadable
        // file is named for what it is.
        say(systemError == ENOENT ? "The .script file for this codebook was not found. (" + scriptPath + ")"
                                  : error);
        return kExitUsage;
    }
    GenerationRequest request;
    const CutResult cut = CutIntoSections(WithCrLf(text), true, request.Sections);
    if (!cut.Ok) {
        say(cut.Message);
        return kExitUsage;
    }
    // The study is named after the codebook file without its extension: "/s/panel.x" gives
    // "panel".
    state->StudyName = fs::path(path).stem().string();
    state->ProjectPath = folder;
    state->ProgramFolder = ProgramFolder();
    state->Settings = DefaultSurveySettings(Settings());
    state->InternetExtension = Settings().InternetExtension.empty() ? "txt" : Settings().InternetExtension;
    state->Unicode = Settings().Unicode;
    // Empty records in the settings are skipped, and the profile from the command line comes last
    // in the list.
    for (const std::string& record : Settings().FTPList) {
        if (!record.empty()) state->ServerProfilesList.push_back(record);
    }
    if (!extraProfile.empty()) state->ServerProfilesList.push_back(extraProfile);
    request.ConfirmReplace = false;
    const GenerationOutcome outcome = RunGeneration(*state, request);
    if (!outcome.Ok) {
        say(outcome.Title + ": " + outcome.Message);
        return kExitRunError;
    }
    // File names go to standard output and messages to standard error, so a script can read the
    // names alone. The caller must flush standard output before std::_Exit, which need not do it.
    for (const std::string& file : outcome.WrittenFiles)
        std::printf("%s\n", file.c_str());
    if (outcome.Style == 48) say(outcome.Message);
    return kExitDone;
}
