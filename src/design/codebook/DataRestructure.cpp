#include "design/codebook/DataRestructure.h"

#include <algorithm>
#include <limits>

#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/RegularFileStream.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "study/CodebookTables.h"
#include "study/DataRecords.h"

namespace {

// How many of the values that do not fit the message lists.
constexpr size_t kValuesInMessage = 10;

// One variable's way from the old record into the new one.
struct FieldMove {
    int16_t Variable = 0;
    int32_t OldStart = 0; // 0: no old field
    int32_t OldWidth = 0;
    int32_t NewStart = 0;
    int32_t NewWidth = 0;
    bool Alpha = false;
};

std::vector<FieldMove> PlanFieldMoves(const CodebookTables& cb, int32_t& newRecordWidth, std::string& error) {
    std::vector<FieldMove> moves;
    newRecordWidth = 0;
    for (int i = 1; i <= cb.VarCount && i < kCodebookTableSize; ++i) {
        FieldMove move;
        move.Variable = static_cast<int16_t>(i);
        move.NewWidth = std::max(0, FieldWidth(cb.VarFormats[i]));
        move.NewStart = cb.VarStartColumns[i];
        move.Alpha = !cb.VarFormats[i].empty() && cb.VarFormats[i][0] == 'A';
        if (cb.VarOldStartColumns[i] > 0 && cb.VarOldWidths[i] > 0) {
            move.OldStart = cb.VarOldStartColumns[i];
            move.OldWidth = cb.VarOldWidths[i];
        }
        if (move.NewWidth > 0) {
            if (move.NewStart < 1) {
                error =
                    "Variable " + NumberToText(i) + " has no start column. The data file was not changed.";
                return {};
            }
            const int64_t lastColumn = static_cast<int64_t>(move.NewStart) + move.NewWidth - 1;
            if (lastColumn > std::numeric_limits<int32_t>::max()) {
                error = "Variable " + NumberToText(i) +
                        " reaches beyond the last possible column. The data file was not changed.";
                return {};
            }
            newRecordWidth = std::max(newRecordWidth, static_cast<int32_t>(lastColumn));
        }
        moves.push_back(move);
    }
    return moves;
}

// The piece of the new record for one variable; false when the value does
// not fit (the piece is then what a permitted loss leaves).
bool FitField(const FieldMove& move, std::string_view line, std::string& piece) {
    std::string field;
    if (move.OldStart > 0) {
        const size_t from = static_cast<size_t>(move.OldStart - 1);
        if (from < line.size()) field = std::string(line.substr(from, static_cast<size_t>(move.OldWidth)));
        // A short line counts as filled with blanks to the old record length.
        field.resize(static_cast<size_t>(move.OldWidth), ' ');
    }
    const size_t width = static_cast<size_t>(move.NewWidth);
    if (field.size() == width) {
        piece = std::move(field);
        return true;
    }
    const std::string_view value = TrimBlanks(field);
    if (value.size() <= width) {
        const std::string blanks(width - value.size(), ' ');
        piece = move.Alpha ? std::string(value) + blanks : blanks + std::string(value);
        return true;
    }
    piece = move.Alpha ? std::string(value.substr(0, width)) : std::string(width, ' ');
    return false;
}

std::string NotFittingMessage(const std::string& path, const RestructureResult& result) {
    std::string text = "The data file " + path +
                       " was not changed: " + NumberToText(result.ValuesNotFittingCount) +
                       " value(s) do not fit in the new field widths.";
    for (size_t k = 0; k < result.NotFitting.size() && k < kValuesInMessage; ++k) {
        const ValueNotFitting& value = result.NotFitting[k];
        text += std::string(CRLF) + "Record " + NumberToText(value.Record) + ", variable " +
                NumberToText(value.Variable) + ": " + value.Value;
    }
    if (result.ValuesNotFittingCount > static_cast<int32_t>(kValuesInMessage))
        text += std::string(CRLF) + "...";
    return text;
}

RestructureResult Failed(RestructureResult result, std::string error) {
    result.Rewritten = false;
    result.Message = std::move(error);
    Errors().ErrorFlag = -1;
    Errors().ErrorMessage = result.Message;
    return result;
}

} // namespace

RestructureResult RestructureDataFile(const std::string& dataFilePath, const CodebookTables& cb,
                                      const RestructureOptions& options) {
    RestructureResult result;
    if (dataFilePath.empty() || !PathExists(FindExistingPath(dataFilePath))) {
        result.FileMissing = true;
        return result;
    }
    const std::string path = FindExistingPath(dataFilePath);

    int32_t newRecordWidth = 0;
    std::string planError;
    const std::vector<FieldMove> moves = PlanFieldMoves(cb, newRecordWidth, planError);
    if (!planError.empty()) return Failed(result, planError);

    // Opened once: a named pipe is refused before anything waits on it, also
    // one put in the file's place since it was looked at.
    RegularFileStream in(path);
    if (!in)
        return Failed(result, in.SystemError() != 0 ? "The data file " + path + " could not be read."
                                                    : in.Opened().Message);

    SafeFileWriter ownWriter;
    SafeFileWriter& writer = options.Into ? *options.Into : ownWriter;
    bool writing = !options.CheckOnly;
    if (writing) {
        FileResult opened = writer.Open(path);
        if (!opened) return Failed(result, opened.Message);
    }

    const auto fileSize = static_cast<int64_t>(in.Size());
    bool endMark = false;
    std::string line;
    std::string record;
    std::string piece;
    while (!endMark && std::getline(in, line)) {
        if (options.Control != nullptr && (result.RecordCount & 4095) == 0) {
            options.Control->ReportProgress(static_cast<int64_t>(in.tellg()), fileSize);
            if (options.Control->StopRequested()) return Failed(result, "Stopped.");
        }
        const bool lineEnded = !in.eof();
        const size_t mark = line.find(kDataEndMark);
        if (mark != std::string::npos) {
            line.erase(mark);
            endMark = true;
            if (line.empty()) break;
        } else if (!lineEnded && line.empty()) {
            break;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++result.RecordCount;

        record.assign(static_cast<size_t>(newRecordWidth), ' ');
        for (const FieldMove& move : moves) {
            if (move.NewWidth <= 0) continue;
            if (!FitField(move, line, piece)) {
                ++result.ValuesNotFittingCount;
                if (result.NotFitting.size() < kMaxValuesReported) {
                    std::string value(TrimBlanks(std::string_view(line).substr(
                        std::min(line.size(), static_cast<size_t>(move.OldStart - 1)),
                        static_cast<size_t>(move.OldWidth))));
                    result.NotFitting.push_back({result.RecordCount, move.Variable, std::move(value)});
                }
                if (!options.AllowValueLoss && writing) {
                    writer.Abort();
                    writing = false;
                }
            }
            record.replace(static_cast<size_t>(move.NewStart - 1), piece.size(), piece);
        }
        if (writing) {
            record += CRLF;
            FileResult written = writer.Write(record);
            if (!written) return Failed(result, written.Message);
        }
    }
    if (in.bad()) return Failed(result, "The data file " + path + " could not be read.");

    if (result.ValuesNotFittingCount > 0 && !options.AllowValueLoss)
        return Failed(result, NotFittingMessage(path, result));
    if (options.CheckOnly) return result;

    if (endMark) {
        FileResult written = writer.Write(std::string(1, kDataEndMark));
        if (!written) return Failed(result, written.Message);
    }
    if (options.Into) {
        // Written whole; the caller's commit puts it in place.
        if (FileResult flushed = writer.Stage(); !flushed) return Failed(result, flushed.Message);
        return result;
    }
    FileResult committed = writer.Commit();
    if (!committed) return Failed(result, committed.Message);
    result.Rewritten = true;
    return result;
}

DataFileDecision DecideDataFileStep(bool layoutChanged, std::string_view codebookPath, bool dataFileExists,
                                    int codebookSafety, int dataQuery) {
    DataFileDecision decision;
    if (!layoutChanged || codebookPath.empty()) return decision;
    const size_t keep = codebookPath.size() >= 4 ? codebookPath.size() - 4 : 0;
    decision.StudyDataFile = std::string(codebookPath.substr(0, keep)) + ".dat";
    if (dataFileExists) {
        switch (codebookSafety) {
        case 0:
            decision.Step = DataFileStep::Refuse;
            break;
        case 2:
            decision.Step = DataFileStep::AdjustStudyDataFile;
            break;
        case 3:
            decision.Step = DataFileStep::QueryDataFiles;
            break;
        default:
            break;
        }
    } else if (dataQuery == 1) {
        decision.Step = DataFileStep::QueryDataFiles;
    }
    return decision;
}
