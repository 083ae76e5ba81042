/*
 * Rewrites marked answer fields as item numbers and builds the codebook that describes the result.
 * MakeMrGroup turns a selection into a group with default names and labels;
 * ConvertMultipleResponse takes such groups and goes through the source data record by record,
 * then applies the same groups to a copy of the codebook. The two steps depend on each other: the
 * width given to a group's fields in the data must equal the width of the format stored in the
 * codebook. The data and the codebook go to separate writers and are handed over together at the
 * end.
 */
#include "utilities/datafiles/MultipleResponse.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/CodebookFile.h"
#include "study/DataFileReader.h"
#include "utilities/datafiles/UtilityFiles.h"

// The row becomes a letter by adding 64, so 1 gives A and 3 gives C; rows outside 1 to 25 are
// clamped, so 26 gives Y as 25 does.
MrGroup MakeMrGroup(const CodebookTables& cb, const std::vector<int>& selected, int row) {
    MrGroup group;
    const std::string letter(1, static_cast<char>(64 + std::clamp(row, 1, 25)));
    int item = 0;
    for (int v : selected) {
        // A number outside the codebook is dropped before it uses up an item number. The k in a
        // "k=label" line therefore stays the variable's place in group.Variables, which is the
        // number the conversion writes.
        if (v < 1 || v > cb.VarCount) continue;
        group.Variables.push_back(v);
        const size_t i = static_cast<size_t>(v);
        std::string label = cb.VarQuestions[i];
        if (label.empty()) label = cb.VarNames[i];
        if (label.empty()) label = "No Value Label";
        group.ValueLabels += IntegerText(++item) + "=" + label + "\r\n";
    }
    group.Name = "MR_Group_" + letter;
    if (!group.Variables.empty())
        group.Label = "Multiple Response Group " + letter + ": V" + IntegerText(group.Variables.front()) +
                      " - V" + IntegerText(group.Variables.back());
    return group;
}

namespace {

// Makes line ends storable in a single line: "1=Yes\r\n2=No\r\n" becomes "1=Yes^^2=No^^". CR LF
// counts as one break, a lone LF also as one, and a lone CR is kept as it is.
std::string OneLine(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "^^";
            ++i;
        } else if (text[i] == '\n') {
            out += "^^";
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

MrOutcome ConvertMultipleResponse(const CodebookTables& cb, const std::vector<MrGroup>& groups,
                                  const std::string& sourceData, const std::string& newCodebookPath,
                                  const std::string& newDataPath, const std::string& today,
                                  TaskControl& control) {
    MrOutcome out;
    const std::string codebookPath = CodebookPathOf(newCodebookPath);
    // Item numbers get at most two columns. With a 100th variable the text would be longer than
    // the width, and the unsigned subtraction that computes the padding below would wrap round.
    for (const MrGroup& group : groups)
        if (group.Variables.size() > 99) {
            out.Message = "A multiple response group can hold at most 99 variables.";
            return out;
        }
    const std::vector<FieldLayout> layout = LayoutOf(cb);
    DataFileReader reader;
    if (!reader.Open(sourceData)) {
        out.Message = FileProblemMessage("Cannot read", sourceData, reader.ErrorMessage());
        return out;
    }
    reader.SetStopHook([&control] { return control.StopRequested(); });
    reader.SetProgressHook([&control](const DataFileProgress& p) {
        control.ReportProgress(static_cast<int64_t>(p.bytesRead), static_cast<int64_t>(p.totalBytes));
    });
    SafeFileWriter data;
    if (FileResult opened = data.Open(newDataPath); !opened) {
        out.Message = FileProblemMessage("Cannot write", newDataPath, opened.Message);
        return out;
    }
    std::vector<std::string> fields(layout.size());
    std::string line;
    FileResult state;
    while (reader.Next()) {
        for (size_t v = 0; v < layout.size(); ++v) {
            // Each field as wide as its format, also from a short record.
            const FieldLayout& f = layout[v];
            fields[v] = FitRecord(CutField(reader.Record(), DataField{f.Start, f.Width}),
                                  static_cast<size_t>(std::max(f.Width, 0)));
        }
        // Groups work in turn on the same fields array, so they must not share a variable: a later
        // group would compare its code with the number an earlier one has just put there.
        for (const MrGroup& group : groups) {
            // Two columns from ten variables on, the same boundary as N1 and N2 in the codebook
            // below. If the two differed, all later columns of the record would be shifted.
            const size_t width = group.Variables.size() > 9 ? 2 : 1;
            for (size_t k = 0; k < group.Variables.size(); ++k) {
                // Variables are numbered from 1 but fields from 0. The numbers are not checked
                // here, so each must lie within the codebook, as those from MakeMrGroup do.
                std::string& field = fields[static_cast<size_t>(group.Variables[k] - 1)];
                const bool chosen = TrimBlanks(field) == group.Code;
                std::string text = chosen ? IntegerText(static_cast<int64_t>(k + 1)) : std::string();
                // Right-aligned: in a group of 12, the third variable becomes " 3" when chosen and
                // two blanks when not.
                field = std::string(width - text.size(), ' ') + text;
            }
        }
        line.clear();
        for (const std::string& field : fields)
            line += field;
        line += "\r\n";
        // A failed write only ends the loop; state carries the reason to the test after it, and
        // Records counts just the lines that were written.
        if (!(state = data.Write(line))) break;
        ++out.Records;
    }
    if (reader.Stopped()) {
        out.Message = "Stopped.";
        return out;
    }
    if (reader.Failed() || !state) {
        out.Message = reader.Failed() ? FileProblemMessage("Cannot read", sourceData, reader.ErrorMessage())
                                      : FileProblemMessage("Cannot write", newDataPath, state.Message);
        return out;
    }

    auto newCb = std::make_unique<CodebookTables>(cb);
    for (const MrGroup& group : groups)
        for (size_t k = 0; k < group.Variables.size(); ++k) {
            const size_t v = static_cast<size_t>(group.Variables[k]);
            newCb->VarNames[v] = group.Name + "_" + IntegerText(static_cast<int64_t>(k + 1));
            newCb->VarFormats[v] = group.Variables.size() < 10 ? "N1" : "N2";
            newCb->VarQuestions[v] = OneLine(group.Label);
            newCb->VarResponses[v] = OneLine(group.ValueLabels);
        }
    // Start columns are computed afresh because a converted field may have changed its width.
    // Widths 2, 1 and 3 give the starts 1, 3 and 4, and 7 as the next free column.
    int32_t column = 1;
    for (int v = 1; v <= newCb->VarCount; ++v) {
        newCb->VarStartColumns[static_cast<size_t>(v)] = column;
        column += FieldWidth(newCb->VarFormats[static_cast<size_t>(v)]);
    }
    newCb->NextFreeColumn = column;
    SafeFileWriter codebook;
    state = codebook.Open(codebookPath);
    if (state) state = codebook.Write(CodebookFileText(*newCb));
    if (!state) {
        out.Message = FileProblemMessage("Cannot write", codebookPath, state.Message);
        return out;
    }
    // Both files are complete: keep what they replace, then put them in place.
    if (!CommitStudyFiles(codebookPath, {&data, &codebook}, today, out.KeptCopies, out.Message)) return out;
    // The caller receives the new codebook only after the commit has succeeded; on each earlier
    // return NewCodebook is null and Message tells why.
    out.NewCodebook = std::move(newCb);
    out.Ok = true;
    return out;
}
