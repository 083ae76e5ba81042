#include "analysis/procedures/SavedLines.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/interpreter/DataFileSort.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/FileCommit.h"
#include "base/RegularFileStream.h"
#include "base/SafeFile.h"
#include "study/DataFileReader.h"

namespace {

constexpr int kLineNumberWidth = 10;
// The sort that puts saved lines back into the study's order keeps at most
// this much in memory; beyond it it works through run files.
constexpr size_t kReorderMemory = size_t{64} << 20;

FileResult Unreadable(const DataFileReader& reader, const std::string& path) {
    return FileFailure("Cannot read " + path + ": " + reader.ErrorMessage());
}

// Writes the saved lines to `keyedPath`, each behind the number (10 digits)
// the procedure's record had before the work file was sorted, then sorts
// them by it: the saved lines in the order of the work file before the sort.
FileResult UndoSort(const std::string& savedDataPath, const std::string& orderPath,
                    const std::string& keyedPath, int64_t savedLines) {
    RegularFileStream order(orderPath);
    if (!order)
        return order.SystemError() != 0 ? FileFailure("Cannot read " + orderPath + ".") : order.Opened();
    DataFileReader saved;
    if (!saved.Open(savedDataPath)) return Unreadable(saved, savedDataPath);
    SafeFileWriter keyed;
    FileResult result = keyed.Open(keyedPath);
    char number[kLineNumberWidth + 1];
    for (int64_t j = 0; result && j < savedLines && saved.Next(); ++j) {
        uint32_t ordinal = 0;
        if (!order.read(reinterpret_cast<char*>(&ordinal), sizeof ordinal))
            result = FileFailure("The saved variables do not match the records the procedure read.");
        if (!result) break;
        std::snprintf(number, sizeof number, "%010u", ordinal);
        const std::string_view record = saved.Record();
        result = keyed.WriteInPlace(kLineNumberWidth + record.size() + 2, [&](char* out) {
            std::memcpy(out, number, kLineNumberWidth);
            std::memcpy(out + kLineNumberWidth, record.data(), record.size());
            out[kLineNumberWidth + record.size()] = '\r';
            out[kLineNumberWidth + record.size() + 1] = '\n';
        });
    }
    if (result && saved.Failed()) result = Unreadable(saved, savedDataPath);
    // One number for every saved line, no more.
    if (result && order.peek() != std::char_traits<char>::eof())
        result = FileFailure("The saved variables do not match the records the procedure read.");
    if (result) result = keyed.Commit();
    if (!result) {
        keyed.Abort();
        return result;
    }
    return SortRecords(keyedPath, keyedPath, {SortKeyField{1, kLineNumberWidth, false}}, false,
                       kReorderMemory);
}

// Writes the saved lines of `savedDataPath` spread to the study's lines into
// `out` (opened, not committed).
FileResult Spread(const ProcedureState& state, const std::string& savedDataPath, SafeFileWriter& out) {
    const std::vector<bool>& held = state.WorkFileLines;
    const bool sorted = !state.WorkFileOrderPath.empty();
    if (state.WorkFileUntraceable)
        return FileFailure(
            "The saved variables cannot be put back on the study's records: the procedure read "
            "them sorted from records that STACK, LAG or WEIGHT made.");
    // The width of a blank line: the widest saved line.
    std::size_t width = 0;
    int64_t savedLines = 0;
    {
        DataFileReader saved;
        if (!saved.Open(savedDataPath)) return Unreadable(saved, savedDataPath);
        while (saved.Next()) {
            width = std::max(width, saved.Record().size());
            ++savedLines;
        }
        if (saved.Failed()) return Unreadable(saved, savedDataPath);
    }
    if (!held.empty() && savedLines != static_cast<int64_t>(std::count(held.begin(), held.end(), true)))
        return FileFailure("The saved variables do not match the records the procedure read.");
    // From a sorted work file the saved lines come in the sort's order: put
    // them back in the order of the study's lines first.
    std::string source = savedDataPath;
    std::size_t skip = 0;
    const std::string keyedPath = out.TargetPath() + ".byline";
    struct RemoveKeyed {
        const std::string* path = nullptr;
        ~RemoveKeyed() {
            if (path) std::remove(path->c_str());
        }
    } removeKeyed;
    if (sorted) {
        removeKeyed.path = &keyedPath;
        if (FileResult r = UndoSort(savedDataPath, state.WorkFileOrderPath, keyedPath, savedLines); !r)
            return r;
        source = keyedPath;
        skip = kLineNumberWidth;
    }
    DataFileReader study;
    if (!study.Open(state.SavedDataPath)) return Unreadable(study, state.SavedDataPath);
    DataFileReader saved;
    if (!saved.Open(source)) return Unreadable(saved, source);
    FileResult result = out.Write({});
    const std::string blank = std::string(width, ' ') + "\r\n";
    std::string line;
    int64_t placed = 0;
    bool missing = false;
    for (std::size_t i = 0; result && study.Next(); ++i) {
        if ((held.empty() || (i < held.size() && held[i])) && saved.Next()) {
            line.assign(saved.Record().substr(std::min(skip, saved.Record().size()))).append("\r\n");
            result = out.Write(line);
            ++placed;
        } else {
            // Every line is held when no line is named: each needs its own.
            missing = missing || held.empty();
            result = out.Write(blank);
        }
    }
    if (result && study.Failed()) result = Unreadable(study, state.SavedDataPath);
    if (result && saved.Failed()) result = Unreadable(saved, source);
    if (result && (placed != savedLines || missing))
        result = FileFailure("The saved variables do not match the lines of " + state.SavedDataPath + ".");
    return result;
}

bool NeedsSpreading(const ProcedureState& state) {
    return state.WorkFileUntraceable || !state.WorkFileLines.empty() || !state.WorkFileOrderPath.empty();
}

} // namespace

FileResult CommitSavedVariables(const ProcedureState& state, SafeFileWriter& data,
                                std::string_view codebookText) {
    const std::string codebookPath = state.SavedVariablesPath + ".cod";
    if (FileResult r = data.Stage(); !r) {
        data.Abort();
        return r;
    }
    SafeFileWriter codebook(codebookPath);
    if (FileResult r = codebook.Write(codebookText); !r) {
        data.Abort();
        return r;
    }
    if (!NeedsSpreading(state)) return CommitFiles(codebookPath, {&data, &codebook});
    // The lines as the procedure wrote them are read from its new file into
    // another new file, which replaces the old data file with the codebook.
    SafeFileWriter spread(data.TargetPath());
    FileResult r = Spread(state, data.TemporaryPath(), spread);
    data.Abort();
    if (!r) {
        spread.Abort();
        codebook.Abort();
        return r;
    }
    return CommitFiles(codebookPath, {&spread, &codebook});
}
