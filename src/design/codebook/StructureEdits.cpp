/*
 * Changes the codebook's parallel per-variable tables as one unit, so that names, formats,
 * columns, labels and flags of a variable stay under the same index. An insertion or deletion
 * first shifts the entries and corrects VarCount, then tells the observers, and only then adjusts
 * the skip codes and start columns that depend on the new numbering. The tables behind Codebook()
 * and the observer list and dropped-field flag behind CodebookEdits() are shared by these
 * functions. TakeOldLayout records the columns the data files have, and LayoutChanged later
 * compares the edited tables with that record. Index 0 is a sentinel that gives variable 1 its
 * starting column, so real variables count from 1.
 */
#include "design/codebook/StructureEdits.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "design/codebook/CodebookObserver.h"
#include "design/codebook/VariableRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

// Both limits are tested because VarCount is a stored number while the tables end at
// kCodebookTableSize; an index that passes is usable in every table.
bool IsVariable(const CodebookTables& cb, int n) {
    return n >= 1 && n <= cb.VarCount && n < kCodebookTableSize;
}

// The column behind a field. An alphanumeric width has no upper limit, so
// the column stops at the largest one rather than running over.
int32_t ColumnBehind(int32_t start, int width) {
    // The sum is taken in 64 bits because a 32-bit one could overflow before the limit is applied.
    // A field at column 10 with width 3 gives 13, the first column after it.
    const int64_t behind = static_cast<int64_t>(start) + width;
    return static_cast<int32_t>(std::min<int64_t>(behind, std::numeric_limits<int32_t>::max()));
}

// The end of variable i-1's field: where variable i starts in an end-to-end
// layout (the sentinel entry 0 gives column 1 to variable 1).
int32_t StartBehind(const CodebookTables& cb, int i) {
    return ColumnBehind(cb.VarStartColumns[i - 1], FieldWidth(cb.VarFormats[i - 1]));
}

template <typename Notify> void NotifyObservers(Notify notify) {
    // A copy: an observer may unregister itself while it is told.
    const std::vector<CodebookObserver*> observers = CodebookEdits().Observers;
    for (CodebookObserver* observer : observers)
        notify(*observer);
}

// VarStartColumns is deliberately left out: callers set it themselves, since it is either
// recomputed or carried along depending on ContiguousColumns. The old column and width do travel
// with the entry, so the variable can still be found in existing data after its number changes.
void CopyEntry(CodebookTables& cb, int to, int from) {
    cb.VarNames[to] = cb.VarNames[from];
    cb.VarFormats[to] = cb.VarFormats[from];
    cb.VarQuestions[to] = cb.VarQuestions[from];
    cb.VarResponses[to] = cb.VarResponses[from];
    cb.VarMissingAllowedFlags[to] = cb.VarMissingAllowedFlags[from];
    cb.VarAutoAdvanceFlags[to] = cb.VarAutoAdvanceFlags[from];
    cb.VarCapsLockFlags[to] = cb.VarCapsLockFlags[from];
    cb.VarOldStartColumns[to] = cb.VarOldStartColumns[from];
    cb.VarOldWidths[to] = cb.VarOldWidths[from];
}

// An entry ready for a new variable: empty texts, the default flags, and no
// field in any existing data file.
void ClearEntry(CodebookTables& cb, int n) {
    ClearVariableEntry(cb, n);
    // A zero old width differs from any real width, so FieldMoved reports the new variable as soon
    // as it has a format.
    cb.VarOldStartColumns[n] = 0;
    cb.VarOldWidths[n] = 0;
}

// Skip codes: in a value-label text, the number after a ";" (after a "#"
// condition up to a further ";" when one stands there) names the variable
// data entry goes to. `map` gives the new number for a code, or nothing to
// keep it. Only the number (and the blanks before it) is replaced; every
// other character of the text stays where it was.
using SkipCodeMap = std::function<std::optional<double>(double)>;

// Skip codes below this are written back digit for digit.
constexpr double kExactSkipCodes = 1e15;

// Works through the text from one ";" to the next, copying what it passes. With a map that raises
// codes from 5 on by one, "1 Yes; 5^^2 No;7" becomes "1 Yes;6^^2 No;8": the blank before the 5
// goes with the number, the "^^" stays.
std::string RewriteSkipCodes(std::string_view text, const SkipCodeMap& map) {
    std::string out;
    out.reserve(text.size() + 8);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t semicolon = text.find(';', pos);
        if (semicolon == std::string_view::npos) break;
        out.append(text.substr(pos, semicolon + 1 - pos));
        pos = semicolon + 1;

        size_t q = pos;
        while (q < text.size() && text[q] == ' ')
            ++q;
        if (q < text.size() && text[q] == '#') {
            // In ";#condition;7" the number after the second ";" is the target, so digits inside
            // the condition must not be taken for one. Without a second ";" there is no target,
            // and the rest is copied unchanged after the loop.
            size_t conditionEnd = text.find(';', q);
            if (conditionEnd == std::string_view::npos) break;
            out.append(text.substr(pos, conditionEnd + 1 - pos));
            pos = conditionEnd + 1;
            q = pos;
            while (q < text.size() && text[q] == ' ')
                ++q;
        }
        // pos is not advanced here, so the skipped characters are copied with the next piece or by
        // the final append.
        if (q >= text.size() || !IsDigit(text[q])) continue; // not a number: kept as written
        // The number as data entry reads it: digits, blanks between digits.
        size_t end = q;
        while (end < text.size()) {
            if (IsDigit(text[end])) {
                ++end;
                continue;
            }
            // Blanks are taken in only when another digit follows: from "1 2 x" the number covers
            // "1 2", and the blank before the x remains text.
            size_t next = end;
            while (next < text.size() && text[next] == ' ')
                ++next;
            if (next > end && next < text.size() && IsDigit(text[next])) {
                end = next;
                continue;
            }
            break;
        }
        const std::optional<double> replacement = map(Val(text.substr(q, end - q)));
        // Beyond 15 digits the new number would be written rounded or in
        // exponent form and no longer read back as itself.
        if (!replacement || !(std::abs(*replacement) < kExactSkipCodes)) continue;
        out += NumberToText(*replacement);
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

// The form the grid's move and the library copy store a text with skip codes
// in: no trailing blanks, ending with "^^".
std::string WithLineBreakEnd(std::string text) {
    // Trimming comes first so that a marker followed by blanks is recognized and not added a
    // second time.
    text = RTrim(text);
    if (text.size() < LineBreakMarker.size() ||
        std::string_view(text).substr(text.size() - LineBreakMarker.size()) != LineBreakMarker)
        text += LineBreakMarker;
    return text;
}

void NotifyValueLabels(const CodebookTables& cb) {
    // Cells are indexed by variable number, so cell 0 exists but stays empty.
    std::vector<std::string> cells(static_cast<size_t>(cb.VarCount) + 1);
    for (int i = 1; i <= cb.VarCount; ++i)
        cells[i] = FirstValueLabelLine(cb.VarResponses[i]);
    NotifyObservers([&](CodebookObserver& o) { o.ValueLabelsRewritten(cb, cells); });
}

// A variable's contribution to the layout: a field of width 0 has no columns,
// so where it "starts" does not matter.
bool FieldMoved(const CodebookTables& cb, int i) {
    const int width = FieldWidth(cb.VarFormats[i]);
    // Width is compared first, so a field that shrank to 0 still counts as changed although its
    // start is then ignored.
    if (width != cb.VarOldWidths[i]) return true;
    return width > 0 && cb.VarStartColumns[i] != cb.VarOldStartColumns[i];
}

} // namespace

std::string FirstValueLabelLine(std::string_view responses) {
    const size_t marker = responses.find(LineBreakMarker);
    return std::string(marker == std::string_view::npos ? responses : responses.substr(0, marker));
}

std::string GridRowText(int16_t n) {
    const CodebookTables& cb = Codebook();
    if (n < 0 || n >= kCodebookTableSize) return {};
    const int32_t start = cb.VarStartColumns[n];
    // Without end-to-end columns a start of 0 means that none has been set, and the cell is left
    // blank.
    const bool showStart = cb.ContiguousColumns != 0 || start != 0;
    std::string row = NumberToText(n);
    row += '\t' + cb.VarNames[n];
    row += '\t' + cb.VarFormats[n];
    row += '\t' + (showStart ? NumberToText(start) : std::string());
    row += '\t' + cb.VarQuestions[n];
    row += '\t' + FirstValueLabelLine(cb.VarResponses[n]);
    row += std::string("\t") + (cb.VarMissingAllowedFlags[n] != 0 ? "X" : "");
    row += std::string("\t") + (cb.VarAutoAdvanceFlags[n] != 0 ? "X" : "");
    row += std::string("\t") + (cb.VarCapsLockFlags[n] != 0 ? "X" : "");
    return row;
}

bool InsertVariable(int16_t n) {
    CodebookTables& cb = Codebook();
    // The shift below writes to index VarCount + 1, so that entry must exist before anything is
    // touched.
    if (cb.VarCount >= cb.VarCapacity || cb.VarCount + 1 >= kCodebookTableSize) return false;
    // VarCount + 1 is accepted and appends; the shifting loop then does nothing.
    if (n < 1 || n > cb.VarCount + 1) return false;
    // Runs downwards so that an entry is copied before it is overwritten: inserting at 2 among 3
    // variables copies 3 to 4, then 2 to 3, and frees 2.
    for (int i = cb.VarCount; i >= n; --i) {
        CopyEntry(cb, i + 1, i);
        cb.VarStartColumns[i + 1] = cb.VarStartColumns[i];
    }
    ClearEntry(cb, n);
    // Only the new row is placed here; RenumberGridRows moves the rows behind it at the end.
    cb.VarStartColumns[n] = cb.ContiguousColumns != 0 ? StartBehind(cb, n) : 0;
    cb.VarCount = static_cast<int16_t>(cb.VarCount + 1);

    const std::string rowText = GridRowText(n);
    // Observers are told while VarCount already includes the new row but before skip codes and
    // later start columns are adjusted; those follow in notifications of their own.
    NotifyObservers([&](CodebookObserver& o) { o.VariableInserted(cb, n, rowText); });
    RenumberSkipTargets(n, +1);
    RenumberGridRows();
    return true;
}

bool DeleteVariable(int16_t n) {
    CodebookTables& cb = Codebook();
    // The flag has to be set before the entry is overwritten, because afterwards nothing in the
    // tables shows that the field existed. LayoutChanged then answers true until TakeOldLayout
    // clears it.
    if (!IsVariable(cb, n)) return false;
    // Its columns stay in the data files until they are rewritten.
    if (cb.VarOldStartColumns[n] != 0 && cb.VarOldWidths[n] > 0) CodebookEdits().OldFieldsDropped = -1;
    // Runs upwards, since StartBehind(i) needs entry i-1 in its final state. With end-to-end
    // columns the fields close up; otherwise each variable brings its own start column.
    for (int i = n; i < cb.VarCount; ++i) {
        CopyEntry(cb, i, i + 1);
        cb.VarStartColumns[i] = cb.ContiguousColumns != 0 ? StartBehind(cb, i) : cb.VarStartColumns[i + 1];
    }
    // After the shift the last entry is a duplicate of the one before it, or the deleted variable
    // itself, so it is emptied before the count drops.
    ClearEntry(cb, cb.VarCount);
    cb.VarStartColumns[cb.VarCount] = 0;
    cb.VarCount = static_cast<int16_t>(cb.VarCount - 1);

    NotifyObservers([&](CodebookObserver& o) { o.VariableDeleted(cb, n); });
    RenumberSkipTargets(n, -1);
    RenumberGridRows();
    return true;
}

// Exchanges variable r with its neighbour, the one above for -1 and the one below for +1. Nothing
// is changed when either row is not a variable, so the first row cannot go up nor the last one
// down.
bool MoveVariable(int16_t r, int direction) {
    CodebookTables& cb = Codebook();
    if (direction != -1 && direction != 1) return false;
    const int o = r + direction;
    if (!IsVariable(cb, r) || !IsVariable(cb, o)) return false;

    std::swap(cb.VarNames[r], cb.VarNames[o]);
    std::swap(cb.VarFormats[r], cb.VarFormats[o]);
    if (cb.ContiguousColumns != 0) {
        // The columns stay with the positions: the lower of the two rows
        // starts behind the upper one as it now is.
        const int lower = std::max<int>(r, o);
        // With widths 2 and 5 at columns 10 and 12, the exchange leaves the upper row at 10 and
        // puts the lower at 15. The row behind them stays at 17, as the two widths still add up to
        // 7.
        cb.VarStartColumns[lower] = StartBehind(cb, lower);
    } else {
        std::swap(cb.VarStartColumns[r], cb.VarStartColumns[o]);
    }
    std::swap(cb.VarQuestions[r], cb.VarQuestions[o]);
    std::swap(cb.VarResponses[r], cb.VarResponses[o]);
    std::swap(cb.VarMissingAllowedFlags[r], cb.VarMissingAllowedFlags[o]);
    std::swap(cb.VarAutoAdvanceFlags[r], cb.VarAutoAdvanceFlags[o]);
    std::swap(cb.VarCapsLockFlags[r], cb.VarCapsLockFlags[o]);
    // Each variable's old field goes with it.
    std::swap(cb.VarOldStartColumns[r], cb.VarOldStartColumns[o]);
    // Having moved with its variable, the old field now differs from the new position, which is
    // how LayoutChanged notices an exchange.
    std::swap(cb.VarOldWidths[r], cb.VarOldWidths[o]);

    // Both directions are decided in one pass; two successive replacements would turn r into o and
    // then straight back again.
    const SkipCodeMap exchange = [r, o](double code) -> std::optional<double> {
        if (code == r) return o;
        if (code == o) return r;
        return std::nullopt;
    };
    for (int i = 1; i <= cb.VarCount; ++i) {
        std::string& responses = cb.VarResponses[i];
        if (responses.find(';') == std::string::npos) continue;
        responses = RewriteSkipCodes(WithLineBreakEnd(responses), exchange);
    }

    NotifyObservers([&](CodebookObserver& obs) { obs.VariablesExchanged(cb, r, o); });
    NotifyValueLabels(cb);
    RenumberGridRows();
    return true;
}

// The start column and old field are not part of the entry, because they belong to a position and
// to existing data. An index outside the tables gives a default entry.
VariableEntry GetVariableEntry(int16_t n) {
    const CodebookTables& cb = Codebook();
    VariableEntry entry;
    if (n < 0 || n >= kCodebookTableSize) return entry;
    entry.Name = cb.VarNames[n];
    entry.Format = cb.VarFormats[n];
    entry.Question = cb.VarQuestions[n];
    entry.Responses = cb.VarResponses[n];
    entry.MissingAllowed = cb.VarMissingAllowedFlags[n];
    entry.AutoAdvance = cb.VarAutoAdvanceFlags[n];
    entry.CapsLock = cb.VarCapsLockFlags[n];
    return entry;
}

// Overwrites an existing variable and never adds one, so a caller has to insert the row first.
bool CopyVariableEntry(const VariableEntry& entry, int16_t n) {
    CodebookTables& cb = Codebook();
    if (!IsVariable(cb, n)) return false;
    cb.VarNames[n] = entry.Name;
    cb.VarFormats[n] = entry.Format;
    // Only row n is placed. If the new width differs, the rows behind it keep their starts until
    // RecalculateStartColumns or RenumberGridRows runs.
    if (cb.ContiguousColumns != 0) cb.VarStartColumns[n] = StartBehind(cb, n);
    cb.VarQuestions[n] = entry.Question;
    cb.VarResponses[n] = entry.Responses;
    cb.VarMissingAllowedFlags[n] = entry.MissingAllowed;
    cb.VarAutoAdvanceFlags[n] = entry.AutoAdvance;
    cb.VarCapsLockFlags[n] = entry.CapsLock;
    // The data files hold no field for the copied-in variable, so its old position is cleared.
    cb.VarOldStartColumns[n] = 0;
    cb.VarOldWidths[n] = 0;
    UpdateNextFreeColumn();
    NotifyObservers([&](CodebookObserver& o) { o.VariablesChanged(cb, n, n); });
    return true;
}

// Shifts the numeric skip codes of one variable by delta, for labels copied to another place: with
// delta 4, ";12" becomes ";16". A text without ";" is left untouched and no observer is told.
void OffsetSkipCodes(int16_t n, int delta) {
    CodebookTables& cb = Codebook();
    if (n < 0 || n >= kCodebookTableSize) return;
    std::string& responses = cb.VarResponses[n];
    if (responses.find(';') == std::string::npos) return;
    responses = RewriteSkipCodes(WithLineBreakEnd(responses),
                                 [delta](double code) -> std::optional<double> { return code + delta; });
    NotifyObservers([&](CodebookObserver& o) { o.VariablesChanged(cb, n, n); });
}

void RecalculateStartColumns() {
    CodebookTables& cb = Codebook();
    if (cb.VarCount >= 1) cb.VarStartColumns[1] = 1;
    // Must go upwards, as each start is built from the row before it.
    for (int i = 2; i <= cb.VarCount; ++i)
        cb.VarStartColumns[i] = StartBehind(cb, i);
    UpdateNextFreeColumn();
}

bool FindColumnGaps() {
    const CodebookTables& cb = Codebook();
    for (int i = 1; i <= cb.VarCount; ++i)
        if (cb.VarStartColumns[i] != StartBehind(cb, i)) return true;
    return false;
}

void CheckContiguousColumns() {
    // The setting is only ever switched off here; a layout without gaps does not switch it on.
    if (FindColumnGaps()) Codebook().ContiguousColumns = 0;
}

// Called after variable p was inserted (d = +1) or deleted (d = -1). Inserting at 5 turns code 5
// into 6 and keeps 4. Deleting 5 turns 6 into 5 but keeps 5, which then names the variable that
// moved up into its place.
void RenumberSkipTargets(int16_t p, int d) {
    CodebookTables& cb = Codebook();
    const SkipCodeMap shift = [p, d](double code) -> std::optional<double> {
        const bool kept = d > 0 ? code < p : code <= p;
        if (kept) return std::nullopt;
        return code + d;
    };
    for (int i = 1; i <= cb.VarCount; ++i) {
        std::string& responses = cb.VarResponses[i];
        if (responses.find(';') != std::string::npos) responses = RewriteSkipCodes(responses, shift);
    }
    NotifyValueLabels(cb);
}

void RenumberGridRows() {
    CodebookTables& cb = Codebook();
    std::vector<std::string> cells(static_cast<size_t>(cb.VarCount) + 1);
    bool goOn = true;
    for (int i = 1; i <= cb.VarCount; ++i) {
        if (!goOn) continue;
        if (cb.ContiguousColumns != 0) {
            // A field without width gives the next row no place to start, so numbering ends there.
            // With widths 3, 0 and 2 the rows show 1, 4 and a blank, and the third keeps its
            // stored start column.
            if (FieldWidth(cb.VarFormats[i - 1]) < 1) {
                goOn = false;
                continue;
            }
            cb.VarStartColumns[i] = StartBehind(cb, i);
            cells[i] = NumberToText(cb.VarStartColumns[i]);
        } else if (cb.VarStartColumns[i] != 0) {
            cells[i] = NumberToText(cb.VarStartColumns[i]);
        }
    }
    UpdateNextFreeColumn();
    NotifyObservers([&](CodebookObserver& o) { o.RowsRenumbered(cb, cells); });
}

// Makes the present layout the one to compare against, so LayoutChanged is false directly
// afterwards. Entries beyond VarCount are zeroed too, leaving no stale fields behind.
void TakeOldLayout() {
    CodebookTables& cb = Codebook();
    cb.VarOldStartColumns[0] = 0;
    cb.VarOldWidths[0] = 0;
    for (int i = 1; i < kCodebookTableSize; ++i) {
        const bool variable = i <= cb.VarCount;
        cb.VarOldStartColumns[i] = variable ? cb.VarStartColumns[i] : 0;
        cb.VarOldWidths[i] = variable ? FieldWidth(cb.VarFormats[i]) : 0;
    }
    CodebookEdits().OldFieldsDropped = 0;
}

bool LayoutChanged() {
    // A deleted variable has no entry left to compare, so the flag set by DeleteVariable is asked
    // first.
    if (CodebookEdits().OldFieldsDropped != 0) return true;
    const CodebookTables& cb = Codebook();
    for (int i = 1; i <= cb.VarCount; ++i)
        if (FieldMoved(cb, i)) return true;
    return false;
}

void UpdateNextFreeColumn() {
    // Starting from entry 0 gives a codebook without variables a defined column too.
    CodebookTables& cb = Codebook();
    // Taken over every field, so that a variable without a format sharing the
    // highest start column cannot hide the one behind it.
    int32_t next = ColumnBehind(cb.VarStartColumns[0], FieldWidth(cb.VarFormats[0]));
    for (int i = 1; i <= cb.VarCount; ++i)
        next = std::max(next, ColumnBehind(cb.VarStartColumns[i], FieldWidth(cb.VarFormats[i])));
    cb.NextFreeColumn = next;
}

// Checks and stores a typed format in upper case. Until it is stored, result.format holds the
// format in force, so a caller can show that again after a refusal.
FormatStoreResult StoreVariableFormat(int n, const std::string& typed) {
    CodebookTables& cb = Codebook();
    FormatStoreResult result;
    if (n < 1 || n > cb.VarCapacity) {
        result.outcome = FormatStore::NoVariable;
        return result;
    }
    std::string t = UpperCase(typed);
    result.format = cb.VarFormats[static_cast<size_t>(n)];
    if (t == cb.VarFormats[static_cast<size_t>(n)]) return result;
    // Blanks typed into an empty cell count as no change and must not create a variable.
    if (Trim(t).empty() && cb.VarFormats[static_cast<size_t>(n)].empty()) return result;
    int16_t flag = 0;
    // A nonzero flag refuses the format before any table is touched; otherwise t is stored as it
    // stands after this call.
    CheckVariableFormat(t, flag, result.Message);
    if (flag != 0) {
        result.outcome = FormatStore::Refused;
        return result;
    }
    // Has to be noted now, because the next step raises VarCount to n and the difference would be
    // lost.
    const bool wasBlank = n > cb.VarCount;
    if (n >= cb.VarCount) {
        cb.VarCount = static_cast<int16_t>(n);
        cb.VarStartColumns[static_cast<size_t>(n)] = cb.VarStartColumns[static_cast<size_t>(n - 1)] +
                                                     FieldWidth(cb.VarFormats[static_cast<size_t>(n - 1)]);
    }
    cb.VarFormats[static_cast<size_t>(n)] = t;
    // A changed width moves every field behind it, so end-to-end layouts are recalculated from the
    // first row.
    if (cb.ContiguousColumns != 0) RecalculateStartColumns();
    UpdateNextFreeColumn();
    cb.CodebookChanged = -1;
    result.outcome = wasBlank ? FormatStore::StoredNewVariable : FormatStore::Stored;
    result.format = t;
    return result;
}

bool ConfirmVariableDelete(int n) {
    const CodebookTables& cb = Codebook();
    // A row that holds no variable has nothing to lose, so it is confirmed without asking.
    if (n < 1 || n > cb.VarCount) return true;
    const std::string& name = cb.VarNames[static_cast<size_t>(n)];
    const std::string text = "Delete variable " + std::to_string(n) +
                             (name.empty() ? "" : " (" + name + ")") + " with its labels?";
    return ShowMessage(text, "Delete Variable", kStyleYesNo) == kAnswerYes;
}
