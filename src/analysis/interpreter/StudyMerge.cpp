#include "analysis/interpreter/StudyMerge.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

void MergeFailure(const std::string& reason, const std::string& file) {
    std::string text = reason + "\r\n\r\n";
    if (!file.empty()) text += file + "\r\n\r\n";
    text += "Merge not performed.";
    Errors().ErrorFlag = -1;
    Errors().ErrorMessage = text;
    Platform().busy->SetBusy(false);
    Platform().messages->Show(text, "Merge Error", kStyleError);
}

} // namespace

void MergeStudy(std::string_view study, bool deleteMergedStudy) {
    ProcedureState& s = Procedure();
    Platform().busy->SetBusy(true);
    const int countBefore = Codebook().VarCount;
    std::string path(study);
    path = RTrim(path);
    std::string folder;
    std::string name;
    SplitPath(path, folder, name);
    const std::string project = Settings().ProjectPath;
    if (folder.empty()) folder = project;
    std::string stem = ResolvePath(JoinPath(folder, name), project);
    std::string codebook = FindExistingPath(stem + ".cod");
    std::string data = FindExistingPath(stem + ".dat");

    // Opened once, without waiting: a named pipe is refused for what it is,
    // and only a file that is missing is "not found".
    int probe = -1;
    int probeError = 0;
    if (const FileResult opened = OpenRegularFile(codebook, O_RDONLY, probe, 0, &probeError); !opened)
        return MergeFailure(probeError == ENOENT ? "Codebook not found." : opened.Message, codebook);
    ::close(probe);
    const auto unopened = [](const DataFileReader& reader) {
        return reader.ErrorNumber() == ENOENT ? std::string("Data file not found.") : reader.ErrorMessage();
    };
    DataFileReader other;
    if (!other.Open(data)) return MergeFailure(unopened(other), data);
    DataFileReader current;
    if (!current.Open(s.DataPath)) return MergeFailure(unopened(current), s.DataPath);

    // The joined file replaces DataPath only once it is whole.
    SafeFileWriter joined;
    if (FileResult r = joined.Open(s.DataPath); !r) return MergeFailure(r.Message, "");
    std::string line;
    for (;;) {
        bool hasA = current.Next();
        bool hasB = other.Next();
        for (const DataFileReader* in : {&current, &other}) {
            if (in->Failed()) {
                joined.Abort();
                return MergeFailure(in->ErrorMessage(), "");
            }
        }
        if (!hasA && !hasB) break;
        if (hasA != hasB) {
            joined.Abort();
            return MergeFailure("Data files do not contain the same number of records.", "");
        }
        line.assign(current.Record()).append(other.Record()).append("\r\n");
        if (FileResult r = joined.Write(line); !r) {
            joined.Abort();
            return MergeFailure(r.Message, "");
        }
    }

    CodebookTables saved = Codebook();
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(countBefore, codebook, flag, message);
    if (flag != 0) {
        Codebook() = saved;
        joined.Abort();
        return MergeFailure(message, codebook);
    }
    MakeNamesUnique(countBefore);
    // The joined data file and the merged codebook replace the study's together.
    std::string target = s.CodebookPaths[0];
    SafeFileWriter merged;
    FileResult r = StageCodeBook(target, merged);
    if (r) r = CommitFiles(merged.TargetPath(), {&joined, &merged});
    if (!r) {
        Codebook() = saved;
        return MergeFailure(r.Message, "");
    }
    Codebook().CodebookSaved = -1;
    Codebook().CodebookChanged = 0;
    if (deleteMergedStudy) {
        std::remove(codebook.c_str());
        std::remove(data.c_str());
        std::remove(FindExistingPath(stem + ".Vb1").c_str());
        std::remove(FindExistingPath(stem + ".Vb2").c_str());
    }
    Platform().busy->SetBusy(false);
    Errors().ErrorFlag = 0;
}

void InstallStudyMerge() {
    SetStudyMergeHandler([](const std::string& studyPath, bool deleteMergedStudy) {
        MergeStudy(studyPath, deleteMergedStudy);
    });
}
