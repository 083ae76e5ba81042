#include "analysis/interpreter/DataPassState.h"

#include "analysis/procedure/ProcedureState.h"

DataPassState& DataPass() {
    static DataPassState state;
    return state;
}

void ClearDataPass() {
    DataPassState& s = DataPass();
    DataPassState fresh;
    fresh.SortMemoryBudget = s.SortMemoryBudget;
    fresh.FixedSeedGiven = s.FixedSeedGiven;
    fresh.FixedSeed = s.FixedSeed;
    fresh.StopHook = std::move(s.StopHook);
    fresh.ProgressHook = std::move(s.ProgressHook);
    s = std::move(fresh);
}

void ResetDataPass() {
    DataPass() = DataPassState();
}

std::string& WorkListField(int v) {
    std::vector<std::string>& list = Procedure().WorkList;
    static std::string scratch;
    if (v < 0 || static_cast<size_t>(v) >= list.size()) {
        scratch.clear();
        return scratch;
    }
    return list[static_cast<size_t>(v)];
}

void WatchDataPass(DataFileReader& reader) {
    const DataPassState& d = DataPass();
    if (d.StopHook) reader.SetStopHook(d.StopHook);
    if (d.ProgressHook) reader.SetProgressHook(d.ProgressHook);
}

bool ReadingEnded(const DataFileReader& reader, std::string& error) {
    if (reader.Failed()) {
        error = reader.ErrorMessage();
        return false;
    }
    if (reader.Stopped()) {
        DataPass().Stopped = true;
        error = "The data preparation was stopped.";
        return false;
    }
    return true;
}
