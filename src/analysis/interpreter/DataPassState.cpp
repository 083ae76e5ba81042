/*
 * Manages the one shared state of a data pass: resets it between passes, hands its hooks to
 * readers, turns a reader's end into a result, and reads the record program into a form the record
 * loop can run quickly. The program, field layout and line fields must be in place before
 * FixRecordProgram, which derives program words and copy plans from them. From then until the next
 * clear, word lookups use the derived list and no longer see changes to the entries.
 */
#include "analysis/interpreter/DataPassState.h"

#include "analysis/procedure/ProcedureState.h"

#include <algorithm>
#include <utility>

// Everything not carried over here falls back to its default, Stopped included, so a new caller
// setting must be added to this list or each pass would lose it.
void ClearDataPass() {
    DataPassState& s = DataPass();
    DataPassState fresh;
    fresh.SortMemoryBudget = s.SortMemoryBudget;
    fresh.FixedSeedGiven = s.FixedSeedGiven;
    fresh.FixedSeed = s.FixedSeed;
    fresh.ReadProgramPerRecord = s.ReadProgramPerRecord;
    fresh.StopHook = std::move(s.StopHook);
    fresh.ProgressHook = std::move(s.ProgressHook);
    s = std::move(fresh);
}

void ResetDataPass() {
    DataPass() = DataPassState();
}

std::string& ProcedureWorkListField(int v) {
    std::vector<std::string>& list = Procedure().WorkList;
    static thread_local std::string scratch;
    // The scratch text is emptied on every such call, so anything stored through an earlier
    // reference to it is lost rather than read back as a field.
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
    // Failure is tested first: a reader that both failed and stopped reports its own message and
    // leaves Stopped unset. On success, error is left untouched.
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

ProgramWord ProgramWordOf(const std::string& entry) {
    static const std::pair<const char*, ProgramWord> kWords[] = {
        {"LET", ProgramWord::Let},
        {"STACK", ProgramWord::Stack},
        {"RECODE", ProgramWord::Recode},
        {"COMPUTE", ProgramWord::Compute},
        {"RECODE-IF", ProgramWord::RecodeIf},
        {"COMPUTE-IF", ProgramWord::ComputeIf},
        {"SELECT-IF", ProgramWord::SelectIf},
        {"REJECT-IF", ProgramWord::RejectIf},
        {"AVERAGE", ProgramWord::Average},
        {"SUM", ProgramWord::Sum},
        {"COUNT", ProgramWord::Count},
        {"ELSE", ProgramWord::Else},
        {"AND", ProgramWord::And},
        {"OR", ProgramWord::Or},
        {"NONE", ProgramWord::None},
    };
    // Matching is exact, case included: "let" gives Other, not Let.
    if (entry.empty()) return ProgramWord::Empty;
    for (const auto& [word, code] : kWords)
        if (entry == word) return code;
    return ProgramWord::Other;
}

ProgramWord ReadProgramWordAt(size_t i) {
    const DataPassState& d = DataPass();
    return i < d.RecordProgram.size() ? ProgramWordOf(d.RecordProgram[i]) : ProgramWord::Empty;
}

void FixRecordProgram() {
    DataPassState& d = DataPass();
    const ProcedureState& s = Procedure();
    d.ProgramWords.clear();
    for (const std::string& entry : d.RecordProgram)
        d.ProgramWords.push_back(ProgramWordOf(entry));
    d.OutputFields.clear();
    d.OutputLength = 0;
    for (int i = 1; i <= s.VariableCount && i <= 2000; ++i) {
        const int v = s.VarOriginalNumbers[static_cast<size_t>(i)];
        if (v <= 0 || v >= kFieldLayoutSize) continue;
        const FieldLayoutEntry& f = d.FieldLayout[static_cast<size_t>(v)];
        // A negative width becomes 0, since the cast would otherwise turn it into a huge size.
        const auto width = static_cast<size_t>(std::max(f.width, 0));
        DataPassState::OutputField field;
        field.variable = v;
        field.width = width;
        field.numeric = f.numeric == 1;
        field.fromLine = static_cast<size_t>(v) < d.LineFields.size() && d.LineFields[static_cast<size_t>(v)];
        field.start = static_cast<size_t>(f.start > 0 ? f.start - 1 : 0);
        d.OutputFields.push_back(field);
        d.OutputLength += width;
    }
    // From the last field back: a line field whose successor in the work
    // record is a line field starting where it ends in the line extends
    // that one's run.
    for (size_t i = d.OutputFields.size(); i-- > 0;) {
        // Going backwards, the successor's run is already complete. Line fields of widths 2, 3, 4
        // at starts 4, 6, 9 get runs of 4, then 7, then 9 bytes, the first with runCount 3.
        DataPassState::OutputField& f = d.OutputFields[i];
        if (!f.fromLine) continue;
        f.runWidth = f.width;
        f.runCount = 1;
        if (i + 1 < d.OutputFields.size()) {
            const DataPassState::OutputField& next = d.OutputFields[i + 1];
            if (next.fromLine && next.start == f.start + f.width) {
                f.runWidth += next.runWidth;
                f.runCount += next.runCount;
            }
        }
    }
    d.LineCopies.clear();
    d.ValueFields.clear();
    d.LineCopiesEnd = 0;
    size_t at = 0;
    for (size_t i = 0; i < d.OutputFields.size();) {
        const DataPassState::OutputField& f = d.OutputFields[i];
        if (f.fromLine) {
            // One copy serves the whole run: in that example 9 bytes from 4, LineCopiesEnd at
            // least 13, and i skips 3 fields. runCount is at least 1, so the loop advances even
            // for zero widths.
            d.LineCopies.push_back({at, f.start, f.runWidth});
            d.LineCopiesEnd = std::max(d.LineCopiesEnd, f.start + f.runWidth);
            at += f.runWidth;
            i += f.runCount;
        } else {
            d.ValueFields.push_back({at, f.width, f.variable, f.numeric});
            at += f.width;
            ++i;
        }
    }
    // Set last, once the words and plans it vouches for are complete.
    d.ProgramFixed = true;
}
