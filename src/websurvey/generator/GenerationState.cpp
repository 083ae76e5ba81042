/*
 * Holds a run's output files in memory and answers lookups against them, along with a few helpers
 * for templates and variable names. A closed page passes through StageFile like other output, so a
 * later lookup finds it before it is on disk.
 */
#include "websurvey/generator/GenerationState.h"

#include <algorithm>
#include <cctype>

#include "base/Paths.h"
#include "base/SafeFile.h"

void GenerationState::StageFile(const std::string& path, std::string contents) {
    for (auto& [stagedPath, stagedContents] : StagedFiles) {
        if (stagedPath == path) {
            // A replaced file keeps its original place in the staging order.
            stagedContents = std::move(contents);
            return;
        }
    }
    StagedFiles.emplace_back(path, std::move(contents));
}

const std::string* GenerationState::StagedFile(const std::string& path) const {
    for (const auto& [stagedPath, stagedContents] : StagedFiles) {
        if (stagedPath == path) {
            // The pointer may dangle once another file is staged, because the vector can
            // reallocate.
            return &stagedContents;
        }
    }
    return nullptr;
}

bool GenerationState::FileExists(const std::string& path) const {
    return StagedFile(path) != nullptr || PathExists(path);
}

void GenerationState::ClosePage() {
    if (!PageOpen) {
        return;
    }
    StageFile(OutputFilePath, std::move(PageText));
    // A moved-from string has unspecified contents, so it is cleared for the next page.
    PageText.clear();
    PageOpen = false;
}

bool GenerationState::ReadTemplate(std::string_view name, std::string& text) {
    const std::string path = JoinPath(ProgramFolder, name);
    if (!ReadWholeFile(path, text)) {
        Fail("The template file " + std::string(name) + " was not found in " + ProgramFolder + ".");
        return false;
    }
    return true;
}

std::string GenerationState::GetVarName(int& varNumber) const {
    if (varNumber > Codebook.VarCount) {
        // With 10 variables, 37 becomes 11 in the caller's variable too.
        varNumber = Codebook.VarCount + 1;
        return std::string(ThankYouPageName);
    }
    if (varNumber < 0 || varNumber >= kCodebookTableSize) {
        return {};
    }
    return Codebook.VarNames[static_cast<size_t>(varNumber)];
}

void AddRetainedName(GenerationState& state, std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper.empty()) {
        return;
    }
    // Slashes on both sides force whole-name matches: "/AGE2/" does not hide AGE, and the list
    // becomes "/AGE2/AGE/".
    if (state.RetainList.find("/" + upper + "/") == std::string::npos) {
        state.RetainList += upper + "/";
    }
}
