// The work study's codebook, the labels that LABELS, LET and STACK give it,
// and its installation as the study the analysis reads (or a WRITE/SAVE
// output study).

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "analysis/interpreter/DataPassState.h"

#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/FileCommit.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/SafeCopy.h"
#include "base/SafeFile.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

using compiler_text::Trim;

// Where an entry "code=" stands as a whole entry of a label list: at the
// start or right after a "^^" (so "2=" is not found inside "12=").
size_t FindWholeEntry(const std::string& labels, const std::string& search) {
    size_t from = 0;
    while (from <= labels.size()) {
        size_t at = labels.find(search, from);
        if (at == std::string::npos) return at;
        // The size test comes first because `at - 2` would wrap around for a hit at position 1. In
        // "12=a^^2=b", the search "2=" hits position 1 and is rejected, then hits position 6,
        // right after a "^^", and is accepted.
        if (at == 0 || (at >= 2 && labels.compare(at - 2, 2, "^^") == 0)) return at;
        from = at + 1;
    }
    return std::string::npos;
}

} // namespace

// Collects each "(...)" group of `text` as one "code=label" entry. Without a trailing "!" the
// groups replace `labels` outright; with it they are merged in, so "(2=Maybe)!" applied to
// "1=Yes^^2=No^^" gives "1=Yes^^2=Maybe^^".
std::string ParseLabelsText(std::string_view text, std::string_view labels) {
    std::string t(text);
    std::string trimmed = t;
    trimmed = RTrim(trimmed);
    bool merge = !trimmed.empty() && trimmed.back() == '!';
    std::string result = merge ? std::string(labels) : std::string();
    size_t pos = 0;
    while ((pos = t.find('(', pos)) != std::string::npos) {
        size_t close = t.find(')', pos + 1);
        std::string item =
            t.substr(pos + 1, close == std::string::npos ? std::string::npos : close - pos - 1);
        pos = close == std::string::npos ? t.size() : close + 1;
        if (!merge) {
            result += item + "^^";
            continue;
        }
        // An entry that starts with "=" labels the blank code, so the blank is written out to give
        // the search a code to match.
        if (!item.empty() && item[0] == '=') item = " " + item;
        size_t equals = item.find('=');
        // The search text keeps its "=", so code "1" cannot match an entry for code "10".
        std::string search = item.substr(0, equals == std::string::npos ? item.size() : equals + 1);
        size_t at = FindWholeEntry(result, search);
        if (at != std::string::npos) {
            size_t end = result.find("^^", at);
            // Only the text before the marker is replaced, which leaves the old "^^" in place to
            // close the new entry.
            result.replace(at, (end == std::string::npos ? result.size() : end) - at, item);
        } else {
            // A list whose last entry lacks its marker gets one first, so the
            // new entry stays an entry of its own.
            if (!result.empty() && (result.size() < 2 || result.compare(result.size() - 2, 2, "^^") != 0))
                result += "^^";
            result += item + "^^";
        }
    }
    return result;
}

// Runs the stored LABELS commands in order, each working on the labels the one before it left, and
// returns the outcome. A text that starts with "=" changes no labels: it is stored in
// `QuestionOverrides` under `variable`, so a call made only for its labels can also set a
// question.
std::string ApplyLabelsCommands(int variable, std::string labels) {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    for (int k = 1; k <= s.LabelsCount && k < kLabelsTableSize; ++k) {
        const std::string& list = s.LabelsLists[static_cast<size_t>(k)];
        const std::string& text = s.LabelsTexts[static_cast<size_t>(k)];
        size_t from = 0;
        for (;;) {
            size_t comma = list.find(',', from);
            std::string item =
                list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            if (!item.empty() && Val(item) == variable) {
                if (!text.empty() && text[0] == '=') {
                    if (variable >= 0 && variable < kFieldLayoutSize)
                        d.QuestionOverrides[static_cast<size_t>(variable)] = Trim(text.substr(1));
                } else {
                    labels = ParseLabelsText(text, labels);
                    // A number repeated within one command's list gets that command's labels only
                    // once; the outer loop still goes on to later commands.
                    break;
                }
            }
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    return labels;
}

// Builds the labels of a stacked variable from an entry such as "9=1,2" by pairing every label of
// each source with every label of the next. With one-column sources "1=Yes^^2=No^^" and
// "1=M^^2=F^^" the result is "11=Yes M^^12=Yes F^^21=No M^^22=No F^^". The number of entries is
// the product of the sources' label counts, so it grows quickly.
std::string BuildStackLabels(std::string_view entry) {
    const CodebookTables& cb = Codebook();
    std::string e(entry);
    size_t equals = e.find('=');
    std::string sources = equals == std::string::npos ? std::string() : e.substr(equals + 1);
    struct Item {
        std::string code;
        std::string label;
    };
    std::vector<std::vector<Item>> perSource;
    size_t from = 0;
    while (from <= sources.size()) {
        size_t comma = sources.find(',', from);
        std::string number =
            sources.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // Moving one past the end stops the loop after the last number, since the loop also runs
        // when `from` equals the size.
        from = comma == std::string::npos ? sources.size() + 1 : comma + 1;
        int v = static_cast<int>(Val(number));
        if (v < 1 || v >= kCodebookTableSize) continue;
        const std::string& format = cb.VarFormats[static_cast<size_t>(v)];
        size_t width = static_cast<size_t>(FieldWidth(format));
        bool numeric = !format.empty() && format[0] == 'N';
        // LABELS commands aimed at the source are applied first, so the stacked labels use the
        // source's new wording.
        std::string labels = ApplyLabelsCommands(v, cb.VarResponses[static_cast<size_t>(v)]);
        std::vector<Item> items;
        size_t p = 0;
        while (p < labels.size()) {
            size_t marker = labels.find("^^", p);
            std::string piece =
                labels.substr(p, marker == std::string::npos ? std::string::npos : marker - p);
            p = marker == std::string::npos ? labels.size() : marker + 2;
            size_t semicolon = piece.find(';');
            // Whatever follows a ";" in an entry is left out of the combined label.
            if (semicolon != std::string::npos) piece.resize(semicolon);
            size_t eq = piece.find('=');
            if (eq == std::string::npos || Trim(piece).empty()) continue;
            std::string code = Trim(piece.substr(0, eq));
            // A code wider than its field cannot stand in the stacked field.
            if (code.size() > width) continue;
            // The width check above keeps this unsigned subtraction from wrapping. Codes must fill
            // their field exactly, because the combined code is read by column: in a field of
            // width 2, "5" becomes " 5" for a numeric format and "5 " for another. An empty code
            // becomes all blanks.
            std::string pad(width - code.size(), ' ');
            items.push_back({numeric ? pad + code : code + pad, Trim(piece.substr(eq + 1))});
        }
        // A source with no usable labels still adds its empty list, and the product below is then
        // empty, so the stacked variable gets no labels.
        perSource.push_back(std::move(items));
    }
    if (perSource.empty()) return {};
    // One empty pair seeds the product; starting from an empty list would leave every pass with
    // nothing to extend.
    std::vector<Item> combined = {{"", ""}};
    bool first = true;
    for (const auto& items : perSource) {
        std::vector<Item> next;
        for (const auto& c : combined)
            for (const auto& i : items)
                next.push_back({c.code + i.code, first ? i.label : c.label + " " + i.label});
        combined = std::move(next);
        first = false;
    }
    std::string result;
    for (const auto& c : combined)
        result += c.code + "=" + c.label + "^^";
    return result;
}

// Writes one codebook block per variable, in the order of `VarOriginalNumbers`, and renumbers the
// study to that count once the file is in place. Labels are settled in a fixed order: the
// variable's own, then those from LET or else STACK, then LABELS commands naming the variable
// itself, which therefore have the last word.
bool WriteWorkCodebook(std::string& error) {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    CodebookTables& cb = Codebook();
    const SettingsValues& settings = Settings();
    std::string text = "Version: " + CodebookIo().ProgramVersion + "\r\n";
    text += "Last Modified: " + FormatDate(Platform().clock->Now().date) + "\r\n";
    int column = 1;
    int count = 0;
    for (int i = 1; i <= 2000; ++i) {
        int v = s.VarOriginalNumbers[static_cast<size_t>(i)];
        // A zero ends the list, so numbers after a gap are not read.
        if (v == 0) break;
        if (v < 0 || v >= kCodebookTableSize) {
            error = "Variable number " + NumberToText(v) + " is outside the codebook tables.";
            return false;
        }
        size_t vi = static_cast<size_t>(v);
        ++count;
        // Columns run on without gaps from 1: fields of widths 2 and 3 start at columns 1 and 3,
        // and the next one starts at 6.
        int start = column;
        column += FieldWidth(cb.VarFormats[vi]);
        std::string labels = cb.VarResponses[vi];
        bool letSource = false;
        for (int k = 1; k <= d.LetCount; ++k) {
            const std::string& entry = d.LetEntries[static_cast<size_t>(k)];
            if (Val(entry) == v) {
                size_t eq = entry.find('=');
                // The number leading the right side is the source: "12=3" gives variable 12 the
                // LABELS texts aimed at variable 3. A right side that reads as 0 names no source
                // and leaves STACK to be tried.
                double source = eq == std::string::npos ? 0 : Val(entry.substr(eq + 1));
                if (source != 0) {
                    // Only the LABELS commands of the source are carried over; the labels they
                    // start from are those of `v`.
                    labels = ApplyLabelsCommands(static_cast<int>(source), labels);
                    letSource = true;
                }
                break;
            }
        }
        if (!letSource) {
            for (int k = 1; k <= d.StackCount; ++k) {
                const std::string& entry = d.StackEntries[static_cast<size_t>(k)];
                if (Val(entry) == v) {
                    labels = BuildStackLabels(entry);
                    break;
                }
            }
        }
        labels = ApplyLabelsCommands(v, labels);
        // Numbers above the study's own count belong to variables added to it, which take the
        // default entry flags. This has to compare with the old count, before it is replaced at
        // the end.
        if (v > s.StudyVariableCount) {
            cb.VarMissingAllowedFlags[vi] = settings.DefaultMissingAllowed;
            cb.VarCapsLockFlags[vi] = settings.DefaultCapsLock;
            cb.VarAutoAdvanceFlags[vi] = settings.DefaultAutoAdvance;
        }
        // Has to come after the LABELS commands are applied to `v`, because that call is what
        // fills its override.
        const std::string& question =
            !d.QuestionOverrides[vi].empty() ? d.QuestionOverrides[vi] : cb.VarQuestions[vi];
        text += "\r\nName = " + cb.VarNames[vi] + "\r\n";
        text += "Question = " + question + "\r\n";
        text += "Format = " + cb.VarFormats[vi] + "\r\n";
        text += "StartingColumn =" + PrintNumber(start) + "\r\n";
        text += "Response = " + labels + "\r\n";
        text += "MissingAllowed =" + PrintNumber(cb.VarMissingAllowedFlags[vi]) + "\r\n";
        text += "CapsLock =" + PrintNumber(cb.VarCapsLockFlags[vi]) + "\r\n";
        text += "AutoAdvance =" + PrintNumber(cb.VarAutoAdvanceFlags[vi]) + "\r\n";
    }
    if (FileResult r = ReplaceFile(d.WorkCodebookPath, text); !r) {
        error = r.Message;
        return false;
    }
    // The counts change only after the file was written, so a failed write leaves them as they
    // were.
    s.VariableCount = count;
    s.StudyVariableCount = count;
    return true;
}

// Makes the work study current. Without a write target the paths simply point at the work files;
// with one, the files are copied to the output study, committed, and the paths moved there. On
// failure `error` is set, and the paths and work files stay as they were.
bool InstallWorkStudy(std::string& error) {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    if (d.WriteTarget.empty()) {
        s.CodebookPaths[0] = d.WorkCodebookPath;
        s.DataPath = d.WorkDataPath;
        return true;
    }
    std::string target = d.WriteTarget;
    // The search ignores case, so "out.DAT" pairs with "out.cod"; a plain "out" becomes "out.cod"
    // and "out.dat".
    size_t dat = UpperCase(target).find(".DAT");
    // A target named with ".dat" gets the codebook that describes its data
    // beside it, so the output study's codebook and data agree.
    std::string codebookTarget = dat == std::string::npos ? target + ".cod" : target.substr(0, dat) + ".cod";
    if (dat == std::string::npos) target += ".dat";
    // `SaveToDataFile` redirects only the data; the codebook keeps the name derived from the
    // target.
    std::string destination = s.SaveToDataFile != 0 ? s.ProcedureDataFile : target;
    // The codebook and its data replace the output study's together, through
    // new files beside them (the work folder may be on another disk).
    SafeFileWriter codebook(codebookTarget);
    SafeFileWriter data(destination);
    FileResult r = CopyInto(d.WorkCodebookPath, codebook);
    if (r) r = CopyInto(d.WorkDataPath, data);
    if (r) r = CommitFiles(codebookTarget, {&data, &codebook});
    if (!r) {
        error = r.Message;
        return false;
    }
    // The work files may go only after the commit succeeded, since until then they hold the only
    // complete result.
    std::remove(d.WorkCodebookPath.c_str());
    std::remove(d.WorkDataPath.c_str());
    s.CodebookPaths[0] = codebookTarget;
    s.DataPath = destination;
    return true;
}
