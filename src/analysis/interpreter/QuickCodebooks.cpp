#include "analysis/interpreter/QuickCodebooks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/StudyPaths.h"
#include "analysis/interpreter/VariableLists.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "study/CodebookTables.h"

using namespace compiler_text;

namespace {
const char* const kCrLf = "\r\n";

void Fail(const std::string& message) {
    Errors().ErrorFlag = -1;
    Errors().ErrorMessage = message;
}

// The run's private folder, made on first use (mode 0700).
bool PrivateFolder(std::string& folder) {
    ProcedureState& s = Procedure();
    if (!s.QuickCodebookFolder.empty() && IsDirectory(s.QuickCodebookFolder)) {
        folder = s.QuickCodebookFolder;
        return true;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvalis-qck-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    s.QuickCodebookFolder = pattern;
    folder = pattern;
    return true;
}

void AppendBlock(std::string& out, int v) {
    const CodebookTables& cb = Codebook();
    size_t i = static_cast<size_t>(v);
    out += "Name = " + cb.VarNames[i] + kCrLf;
    out += "Format = " + cb.VarFormats[i] + kCrLf;
    out += "StartColumn = " + PrintNumber(cb.VarStartColumns[i]) + kCrLf;
    out += "Question = " + cb.VarQuestions[i] + kCrLf;
    out += "Response = " + cb.VarResponses[i] + kCrLf;
}
} // namespace

std::string FindQuickCodebook(std::string_view studyStem) {
    const ProcedureState& s = Procedure();
    for (int i = 1; i <= s.TempFileCount; ++i)
        if (EqualsNoCase(s.QuickCodebookStudies[static_cast<size_t>(i)], studyStem))
            return s.TempFileList[static_cast<size_t>(i)];
    return {};
}

void CheckWriteCommand(std::string& statement) {
    ProcedureState& s = Procedure();
    ErrorChannel& err = Errors();
    // The study name keeps its letter case: on this system it names a file.
    std::string list = statement;
    std::string name;
    SplitStatementArguments(list, kArgsDropCommand, name);
    if (err.ErrorFlag != 0) return;
    // A bare WRITE names no study, whatever the word itself would give.
    if (name.empty() || EqualsNoCase(Trim(statement), "WRITE")) {
        Fail("Output study name is required.");
        return;
    }
    std::string study = QuickCodebookStudy(name);
    std::string rest = Trim(list);
    std::string contents;
    bool listFailed = false;
    std::string listMessage;
    if (rest.empty()) {
        for (int v = 1; v <= s.VariableCount && v < kCodebookTableSize; ++v)
            AppendBlock(contents, v);
    } else {
        CheckVariableNumbers(rest);
        if (err.ErrorFlag != 0) {
            listFailed = true;
            listMessage = err.ErrorMessage;
        }
        SplitToWorkList(rest);
        for (int i = 1; i <= s.WorkListCount; ++i) {
            const std::string item = s.WorkList[static_cast<size_t>(i)];
            double v = Val(item);
            if (v == 0 && !StartsWith(item, "0")) {
                Fail(Msg(kMsgInvalidVariable) + kCrLf + item + kCrLf + " in WRITE command.");
                return;
            }
            if (v > s.VariableCount + 1 || v < 0 || v >= kCodebookTableSize) {
                Fail(Msg(kMsgInvalidVariable) + kCrLf + item + kCrLf + "in WRITE command.");
                return;
            }
            AppendBlock(contents, static_cast<int>(Fix(v)));
        }
    }

    std::string file = FindQuickCodebook(study);
    bool listed = !file.empty();
    if (!listed) {
        std::string folder;
        if (!PrivateFolder(folder)) {
            Fail("Error writing scratch file " + UpperCase(study) + ".Qck");
            return;
        }
        file = JoinPath(folder, IntegerText(s.TempFileCount + 1) + ".Qck");
    }
    errno = 0;
    FileResult written = ReplaceFile(file, contents);
    if (!written) {
        Fail(errno == ENOSPC ? "Insufficient disk space to perform analysis."
                             : "Error writing scratch file " + file);
        return;
    }
    if (!listed) {
        ++s.TempFileCount;
        size_t need = static_cast<size_t>(s.TempFileCount) + 1;
        if (s.TempFileList.size() < need) {
            s.TempFileList.resize(need);
            s.QuickCodebookStudies.resize(need);
        }
        s.TempFileList[static_cast<size_t>(s.TempFileCount)] = file;
        s.QuickCodebookStudies[static_cast<size_t>(s.TempFileCount)] = study;
    }
    if (listFailed) {
        Fail(listMessage);
        return;
    }
    err.ErrorFlag = 0;
}

void DeleteTempFiles() {
    ProcedureState& s = Procedure();
    // Every listed file goes, even when one of them cannot be removed.
    for (int i = 1; i <= s.TempFileCount && i < static_cast<int>(s.TempFileList.size()); ++i) {
        std::string& file = s.TempFileList[static_cast<size_t>(i)];
        if (!file.empty()) std::remove(file.c_str());
        file.clear();
        s.QuickCodebookStudies[static_cast<size_t>(i)].clear();
    }
    s.TempFileCount = 0;
    if (!s.QuickCodebookFolder.empty()) {
        ::rmdir(s.QuickCodebookFolder.c_str());
        s.QuickCodebookFolder.clear();
    }
}
