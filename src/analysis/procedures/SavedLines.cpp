#include "analysis/procedures/SavedLines.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/procedure/ProcedureState.h"
#include "study/DataFileReader.h"

FileResult SpreadSavedLines(const ProcedureState& state, const std::string& savedDataPath) {
    const std::vector<bool>& held = state.WorkFileLines;
    if (held.empty()) return {};
    const auto unreadable = [](const DataFileReader& reader, const std::string& path) {
        return FileFailure("Cannot read " + path + ": " + reader.ErrorMessage());
    };
    // The width of a blank line: the widest saved line.
    std::size_t width = 0;
    int64_t savedLines = 0;
    {
        DataFileReader saved;
        if (!saved.Open(savedDataPath)) return unreadable(saved, savedDataPath);
        while (saved.Next()) {
            width = std::max(width, saved.Record().size());
            ++savedLines;
        }
        if (saved.Failed()) return unreadable(saved, savedDataPath);
    }
    if (savedLines != static_cast<int64_t>(std::count(held.begin(), held.end(), true)))
        return FileFailure("The saved variables do not match the records the procedure read.");
    DataFileReader study;
    if (!study.Open(state.SavedDataPath)) return unreadable(study, state.SavedDataPath);
    DataFileReader saved;
    if (!saved.Open(savedDataPath)) return unreadable(saved, savedDataPath);
    SafeFileWriter out;
    FileResult result = out.Open(savedDataPath);
    const std::string blank = std::string(width, ' ') + "\r\n";
    std::string line;
    int64_t placed = 0;
    for (std::size_t i = 0; result && study.Next(); ++i) {
        if (i < held.size() && held[i] && saved.Next()) {
            line.assign(saved.Record()).append("\r\n");
            result = out.Write(line);
            ++placed;
        } else {
            result = out.Write(blank);
        }
    }
    if (result && study.Failed()) result = unreadable(study, state.SavedDataPath);
    if (result && saved.Failed()) result = unreadable(saved, savedDataPath);
    if (result && placed != savedLines)
        result = FileFailure("The saved variables do not match the lines of " + state.SavedDataPath + ".");
    if (result) result = out.Commit();
    if (!result) out.Abort();
    return result;
}
