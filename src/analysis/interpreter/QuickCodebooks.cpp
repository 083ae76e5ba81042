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

bool Fail(const std::string& message) {
    Errors().ErrorMessage = message;
    return false;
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

namespace {

// The codebook blocks of the listed variables (every variable for an empty
// list). A number one past the procedure's variables is written too, so the
// list check's message comes after the file is written.
bool QuickCodebookContents(const std::string& list, std::string& contents) {
    const ProcedureState& s = Procedure();
    if (list.empty()) {
        for (int v = 1; v <= s.VariableCount && v < kCodebookTableSize; ++v)
            AppendBlock(contents, v);
        return true;
    }
    SplitToWorkList(list);
    for (int i = 1; i <= s.WorkListCount; ++i) {
        const std::string item = s.WorkList[static_cast<size_t>(i)];
        double v = Val(item);
        if (v == 0 && !StartsWith(item, "0"))
            return Fail(Msg(kMsgInvalidVariable) + kCrLf + item + kCrLf + " in WRITE command.");
        if (v > s.VariableCount + 1 || v < 0 || v >= kCodebookTableSize)
            return Fail(Msg(kMsgInvalidVariable) + kCrLf + item + kCrLf + "in WRITE command.");
        AppendBlock(contents, static_cast<int>(Fix(v)));
    }
    return true;
}

// Writes the quick codebook of `study`, over the one this run wrote before
// or as a new file of the run's private folder.
bool StoreQuickCodebook(const std::string& study, const std::string& contents) {
    ProcedureState& s = Procedure();
    std::string file = FindQuickCodebook(study);
    const bool listed = !file.empty();
    if (!listed) {
        std::string folder;
        if (!PrivateFolder(folder)) return Fail("Error writing scratch file " + study + ".Qck");
        file = JoinPath(folder, IntegerText(s.TempFileCount + 1) + ".Qck");
    }
    errno = 0;
    FileResult written = ReplaceFile(file, contents, Durability::RenameOnly);
    if (!written)
        return Fail(errno == ENOSPC ? "Insufficient disk space to perform analysis."
                                    : "Error writing scratch file " + file);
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
    return true;
}
} // namespace

bool WriteQuickCodebook(std::string& statement) {
    // The study name keeps its letter case: on this system it names a file.
    std::string list = statement;
    std::string name;
    if (!ExpandArguments(list, kArgsDropCommand, name)) return false;
    // A bare WRITE names no study, whatever the word itself would give.
    if (name.empty() || EqualsNoCase(Trim(statement), "WRITE")) return Fail("Output study name is required.");
    std::string study = QuickCodebookStudy(name);
    std::string rest = Trim(list);
    // A list naming variables the procedure does not know still gets its
    // quick codebook; the list's message is reported once it is written.
    std::string listMessage;
    if (!rest.empty() && !VariableNumbersValid(rest)) listMessage = Errors().ErrorMessage;
    std::string contents;
    if (!QuickCodebookContents(rest, contents) || !StoreQuickCodebook(study, contents)) return false;
    return listMessage.empty() || Fail(listMessage);
}

void CheckWriteCommand(std::string& statement) {
    Errors().ErrorFlag = WriteQuickCodebook(statement) ? 0 : -1;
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
