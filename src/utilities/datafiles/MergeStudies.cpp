/*
 * Joins variables chosen from several studies into one new codebook and, if a data path is given,
 * one new data file. A format statement such as "(1) 1-3 (2) 2" is parsed into items, and these
 * are turned into the new codebook plus a parallel list saying where each new variable comes from.
 * The data pass then takes one record per study and round, either line by line or matched on a
 * common variable, and writes the chosen fields in the order of that list. Matching is a single
 * forward pass, so it relies on each file being in ascending order of its key.
 */
#include "utilities/datafiles/MergeStudies.h"

#include <algorithm>
#include <optional>

#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/CodebookFile.h"
#include "study/DataFileReader.h"
#include "utilities/datafiles/UtilityFiles.h"

namespace {

constexpr int kMaxItems = 2004;
// The message in Build spells out this number in its text, so the two must be changed together.
constexpr int kMaxVariables = 2000;

// Brings the statement to a form that can be split at blanks. "(1)V1 - V3(2)v2" loses its Vs, then
// the blanks around the dash, and gets blanks around the parentheses: "(1) 1-3 (2) 2". Without
// this a range typed with blanks would fall into separate items.
std::string Normalise(std::string_view statement) {
    std::string text;
    for (char c : statement)
        if (c != 'V' && c != 'v') text += c;
    for (size_t at; (at = text.find(" -")) != std::string::npos;)
        text.erase(at, 1);
    for (size_t at; (at = text.find("- ")) != std::string::npos;)
        text.erase(at + 1, 1);
    std::string spaced;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' && i > 0 && text[i - 1] != ' ') spaced += ' ';
        spaced += c;
        if (c == ')' && i + 1 < text.size() && text[i + 1] != ' ') spaced += ' ';
    }
    return spaced;
}

// " 6" or "-6": the number as the messages show it.
std::string Shown(double number) {
    return Str(number);
}

bool IsBlankRecord(std::string_view record) {
    return IsAllBlanks(record);
}

} // namespace

// Only splits and converts; whether the numbers make sense is tested in Build, which knows the
// studies.
std::vector<MergeItem> ParseMergeStatement(std::string_view statement) {
    const std::string text = Normalise(statement);
    std::vector<MergeItem> items;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == ',' || text[i] == '\r' || text[i] == '\n' || text[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '\r' && text[i] != '\n' &&
               text[i] != '\t')
            ++i;
        // Separators at the end of the statement leave an empty item, and the code below reads
        // item[0].
        if (i == start) continue;
        const std::string_view item(text.data() + start, i - start);
        MergeItem parsed;
        if (item[0] == '(') {
            parsed.IsStudy = true;
            parsed.Study = Val(item.substr(1));
        } else {
            parsed.First = Val(item);
            // The search starts at the second character so that a leading minus sign is not taken
            // for a range. "-5" becomes the single number -5, which Build refuses. An item without
            // a dash is a range of one.
            const size_t dash = item.find('-', 1);
            parsed.Last = dash == std::string_view::npos ? parsed.First : Val(item.substr(dash + 1));
        }
        items.push_back(parsed);
    }
    return items;
}

namespace {

// A variable of the new study: where it comes from.
struct Source {
    size_t Study = 0;
    FieldLayout Field;
};

// Each variable added to the codebook adds one entry to `sources`, in the same order. MergeStudies
// depends on this when it writes the fields.
MergeOutcome Build(const MergeRequest& request, std::vector<Source>& sources) {
    MergeOutcome out;
    const int studyCount = static_cast<int>(request.Studies.size());
    const std::vector<MergeItem> items = ParseMergeStatement(request.Statement);
    if (static_cast<int>(items.size()) > kMaxItems) {
        out.Message = "The format statement holds too many items.";
        return out;
    }
    auto cb = std::make_unique<CodebookTables>();
    int32_t nextColumn = 1;
    // A study number stays in force for the items after it until another one appears; it is empty
    // until the first, so a leading variable number can be refused.
    std::optional<size_t> study;
    for (const MergeItem& item : items) {
        if (item.IsStudy) {
            // The numbers are still doubles here and are tested before the conversion, so the
            // index made from them lies within the list of studies.
            if (item.Study < 1 || item.Study > studyCount) {
                out.Message = "Invalid Study Number" + Shown(item.Study);
                return out;
            }
            study = static_cast<size_t>(item.Study) - 1;
            continue;
        }
        if (!study) {
            out.Message = "The format statement must begin with a study number, such as (1).";
            return out;
        }
        const CodebookTables& in = *request.Studies[*study].Codebook;
        const double count = in.VarCount;
        // A range must run upwards and lie wholly within the study: with 10 variables, 3-12 and
        // 5-2 are both refused. Nothing stops a variable from being chosen twice; each choice gets
        // columns of its own.
        if (item.First > item.Last || item.First < 1 || item.First > count || item.Last < 1 ||
            item.Last > count) {
            out.Message =
                "Invalid variable number or range specified for study number" + Shown(double(*study + 1));
            return out;
        }
        const int before = cb->VarCount;
        const std::vector<FieldLayout> layout = LayoutOf(in);
        for (int v = static_cast<int>(item.First); v <= static_cast<int>(item.Last); ++v) {
            if (cb->VarCount >= kMaxVariables) {
                out.Message = "The merged codebook would hold more than 2000 variables.";
                return out;
            }
            const size_t m = static_cast<size_t>(++cb->VarCount);
            const size_t from = static_cast<size_t>(v);
            cb->VarNames[m] = in.VarNames[from];
            cb->VarQuestions[m] = in.VarQuestions[from];
            cb->VarResponses[m] = in.VarResponses[from];
            cb->VarFormats[m] = in.VarFormats[from];
            // The start columns are laid end to end in the order of the statement, whatever
            // columns the variables had in their own study.
            cb->VarStartColumns[m] = nextColumn;
            cb->VarMissingAllowedFlags[m] = -1;
            cb->VarCapsLockFlags[m] = 0;
            cb->VarAutoAdvanceFlags[m] = 0;
            nextColumn += FieldWidth(in.VarFormats[from]);
            // The old position is kept because the data pass cuts the field from the original
            // record. The layout counts from 0, the variables from 1.
            sources.push_back(Source{*study, layout[from - 1]});
        }
        // Runs after each item, when its names are in the tables; `before` is the count of
        // variables that were there already.
        MakeNamesUniqueIn(*cb, before);
    }
    cb->NextFreeColumn = nextColumn;
    out.NewCodebook = std::move(cb);
    out.Ok = true;
    return out;
}

} // namespace

// Gives the merged codebook without touching a file. The list of sources is needed only for
// writing data and is dropped.
MergeOutcome BuildMergedCodebook(const MergeRequest& request) {
    std::vector<Source> sources;
    return Build(request, sources);
}

MergeOutcome MergeStudies(const MergeRequest& request, TaskControl& control) {
    MergeOutcome fail;
    const size_t studyCount = request.Studies.size();
    const bool withData = !request.NewDataPath.empty();
    const auto keyed = std::count_if(request.Studies.begin(), request.Studies.end(),
                                     [](const MergeInput& s) { return s.CommonVariable > 0; });
    // A key on some studies only would join the others line by line and pair
    // records that do not belong together.
    if (keyed > 0 && static_cast<size_t>(keyed) != studyCount) {
        fail.Message = std::string(kCommonVariableMessage);
        return fail;
    }
    const bool common = keyed > 0;
    std::vector<FieldLayout> keys;
    bool numericKeys = true;
    if (common) {
        // By now every study is known to have a common variable above 0, so only the upper bound
        // is left to test before indexing.
        for (const MergeInput& s : request.Studies) {
            const std::vector<FieldLayout> layout = LayoutOf(*s.Codebook);
            if (s.CommonVariable > static_cast<int>(layout.size())) {
                fail.Message = "Invalid common variable.";
                return fail;
            }
            keys.push_back(layout[static_cast<size_t>(s.CommonVariable - 1)]);
        }
        numericKeys = keys[0].Numeric;
        for (const FieldLayout& k : keys)
            if (k.Numeric != numericKeys) {
                fail.Message = "Common variables are not all the same type.";
                return fail;
            }
    }
    std::vector<Source> sources;
    MergeOutcome out = Build(request, sources);
    if (!out.Ok) return out;
    const std::string codebookPath = CodebookPathOf(request.NewCodebookPath);
    // The inputs are still to be read, so an output path that names one of their data files is
    // refused before any writer is opened.
    for (const MergeInput& s : request.Studies)
        if ((withData && SameFile(s.DataPath, request.NewDataPath)) || SameFile(s.DataPath, codebookPath)) {
            out.Ok = false;
            out.Message = "The new files must not be one of the studies being merged.";
            return out;
        }

    // The codebook is written first but stays uncommitted until the data pass has succeeded.
    SafeFileWriter codebook;
    FileResult state = codebook.Open(codebookPath);
    if (state) state = codebook.Write(CodebookFileText(*out.NewCodebook));
    if (!state) {
        out.Ok = false;
        out.Message = FileProblemMessage("Cannot write", codebookPath, state.Message);
        return out;
    }
    SafeFileWriter data;
    if (withData) {
        std::vector<std::unique_ptr<DataFileReader>> readers;
        std::vector<size_t> blankLength;
        uint64_t totalBytes = 0;
        for (const MergeInput& s : request.Studies) {
            auto reader = std::make_unique<DataFileReader>();
            if (!reader->Open(s.DataPath)) {
                out.Ok = false;
                out.Message = FileProblemMessage("Cannot read", s.DataPath, reader->ErrorMessage());
                return out;
            }
            reader->SetStopHook([&control] { return control.StopRequested(); });
            totalBytes += reader->Progress().totalBytes;
            readers.push_back(std::move(reader));
            blankLength.push_back(static_cast<size_t>(RecordLengthOf(*s.Codebook)));
        }
        if (FileResult opened = data.Open(request.NewDataPath); !opened) {
            out.Ok = false;
            out.Message = FileProblemMessage("Cannot write", request.NewDataPath, opened.Message);
            return out;
        }
        // `current` holds the record each study gives to this output line, and `pending` one that
        // was read but has to wait because its key is higher. `ended` keeps an exhausted reader
        // from being asked again.
        std::vector<std::string> current(studyCount);
        std::vector<std::string> pending(studyCount);
        std::vector<bool> ended(studyCount, false);
        std::vector<std::string> studyKeys(studyCount);
        std::string line;
        while (true) {
            size_t finished = 0;
            for (size_t s = 0; s < studyCount; ++s) {
                // A waiting record is used before the next one is read. The blank record standing
                // in for an ended study can land in `pending` too; being all blanks, it is not
                // taken for a waiting record.
                if (!IsAllBlanks(pending[s])) {
                    current[s] = std::move(pending[s]);
                } else if (ended[s] || !readers[s]->Next()) {
                    ended[s] = true;
                    ++finished;
                    current[s].assign(blankLength[s], ' ');
                } else {
                    current[s].assign(readers[s]->Record());
                }
                pending[s].clear();
            }
            // The merge goes on until no study has anything left. Until then an ended study
            // supplies blanks, so without a common variable the shorter files are filled out to
            // the longest.
            if (finished == studyCount) break;
            if (common) {
                for (size_t s = 0; s < studyCount; ++s)
                    studyKeys[s] = std::string(TrimBlanks(PaddedField(current[s], keys[s])));
                // Equal texts need no further work. Numeric keys such as "05" and "5" differ as
                // text and go into the block, where they compare as equal and are still joined.
                if (!std::all_of(studyKeys.begin(), studyKeys.end(),
                                 [&](const std::string& k) { return k == studyKeys[0]; })) {
                    // The search starts from a study whose key is not empty. There is one, since
                    // the keys are not all equal.
                    size_t lowest = 0;
                    for (size_t s = 0; s < studyCount; ++s)
                        if (!studyKeys[s].empty()) {
                            lowest = s;
                            break;
                        }
                    // As text "10" comes before "9", so numeric keys are compared by value.
                    const auto less = [&](const std::string& a, const std::string& b) {
                        return numericKeys ? Val(a) < Val(b) : a < b;
                    };
                    const auto equal = [&](const std::string& a, const std::string& b) {
                        return numericKeys ? Val(a) == Val(b) : a == b;
                    };
                    // Blank records are left out, because the empty key of an ended study could
                    // otherwise win as the lowest.
                    for (size_t s = 0; s < studyCount; ++s)
                        if (!IsBlankRecord(current[s]) && less(studyKeys[s], studyKeys[lowest])) lowest = s;
                    // Studies with a higher key wait and give blanks to this line. Keys 1, 3 in
                    // one study and 2, 3 in the other give three lines: 1 alone, 2 alone, then 3
                    // with both. A key repeated in one study only is joined once, and its second
                    // record gets blanks from the other.
                    for (size_t s = 0; s < studyCount; ++s)
                        if (!equal(studyKeys[s], studyKeys[lowest])) {
                            pending[s] = std::move(current[s]);
                            current[s].assign(blankLength[s], ' ');
                        }
                }
            }
            line.clear();
            // The new codebook laid its columns in this same order, so joining the fields puts
            // each at its start column, provided that each comes out at its full width.
            for (const Source& source : sources)
                line += PaddedField(current[source.Study], source.Field);
            line += "\r\n";
            if (state = data.Write(line); !state) break;
            ++out.RecordsWritten;
            // Progress is reported once every 4096 records, as the bytes read from all the files
            // together.
            if ((out.RecordsWritten & 4095) == 0) {
                uint64_t done = 0;
                for (const auto& r : readers)
                    done += r->Progress().bytesRead;
                control.ReportProgress(static_cast<int64_t>(done), static_cast<int64_t>(totalBytes));
            }
        }
        // In the loop a reader that stopped or failed looks like one that has ended, and the merge
        // carries on with blanks in its place. This test must therefore come before the commit, or
        // a partly blank result would be kept.
        for (size_t s = 0; s < studyCount; ++s) {
            if (readers[s]->Stopped()) {
                out.Ok = false;
                out.Message = "Stopped.";
                return out;
            }
            if (readers[s]->Failed()) {
                out.Ok = false;
                out.Message = FileProblemMessage("Cannot read", request.Studies[s].DataPath,
                                                 readers[s]->ErrorMessage());
                return out;
            }
        }
        if (!state) {
            out.Ok = false;
            out.Message = FileProblemMessage("Cannot write", request.NewDataPath, state.Message);
            return out;
        }
        std::vector<std::string> kept;
        if (!CommitStudyFiles(codebookPath, {&data, &codebook}, "", kept, out.Message)) {
            out.Ok = false;
            return out;
        }
    } else if (state = codebook.Commit(); !state) {
        out.Ok = false;
        out.Message = FileProblemMessage("Cannot write", codebookPath, state.Message);
        return out;
    }
    return out;
}
