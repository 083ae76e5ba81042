/*
 * Converts a study's codebook to and from a line-based text that begins with "FIXED", and copies
 * the data file beside it. Export reads the study's codebook, writes the text under the external
 * name with ".cod", then copies the records to the same name with ".dat". Import parses such a
 * text into the tables of a fresh PrivateCodebook, stages the new codebook, stages a copy of the
 * data if there is one to copy, and commits at the end. Both directions compare paths before they
 * write, and both use the CopyDataRecords that takes an open writer, which leaves the commit to
 * its caller.
 */
#include "utilities/importexport/OlderCodebook.h"

#include <filesystem>

#include "base/Encoding.h"
#include "base/FileCommit.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/DataFileReader.h"

namespace {

// The external name without its extension, so that ".cod" and ".dat" can each be added to it.
std::string Stem(const std::string& completed) {
    return WithExtension(completed, "");
}

} // namespace

bool SameStudyFile(const std::string& a, const std::string& b) {
    return SameFile(a, b);
}

// Each variable becomes a block: label, start column, width, type, its "code=value" lines and a
// closing "@". ImportOlderCodebook reads the blocks back in this order, so a change here must be
// matched there.
std::string OlderCodebookText(const CodebookTables& cb) {
    std::string text = "FIXED" + std::string(CRLF);
    auto line = [&](const std::string& l) { text += l + std::string(CRLF); };
    for (int i = 1; i <= cb.VarCount; ++i) {
        int start = cb.VarStartColumns[i];
        int width = FieldWidth(cb.VarFormats[i]);
        const std::string type = cb.VarFormats[i].substr(0, 1);
        // The name stands in quotes before the question, which lets the import tell them apart. An
        // unnamed variable has its question alone, without quotes.
        std::string label =
            cb.VarNames[i].empty() ? cb.VarQuestions[i] : "\"" + cb.VarNames[i] + "\" " + cb.VarQuestions[i];
        // The cut can take away the closing quote of a long name; the import then takes the rest
        // of the label as the name.
        if (label.size() > 40) label.resize(40);
        line(label);
        // A field wider than 78 is written as several blocks of text type, each but the last 78
        // wide. A width of 200 from column 10 gives 78 at 10, 78 at 88 and 44 at 166; the
        // variable's own type and its value labels go with the last piece.
        while (width > 78) {
            line(IntegerText(start));
            line("78");
            line("A");
            line("@");
            start += 78;
            width -= 78;
            line("\"\" " + cb.VarQuestions[i]);
        }
        line(IntegerText(start));
        line(IntegerText(width));
        line(type);
        const std::string& labels = cb.VarResponses[i];
        size_t pos = 0;
        // Each label ends with "^^", so text after the last marker is not written.
        for (;;) {
            const size_t marker = labels.find("^^", pos);
            if (marker == std::string::npos) break;
            std::string entry = labels.substr(pos, marker - pos);
            pos = marker + 2;
            if (entry.find('=') == std::string::npos) continue;
            const size_t semicolon = entry.find(';');
            // What follows a semicolon is dropped before the "=" is looked for again: ";1=Old" has
            // an "=" at first but is empty after the cut, so it is passed over.
            if (semicolon != std::string::npos) entry.resize(semicolon);
            const size_t equals = entry.find('=');
            if (equals == std::string::npos) continue;
            entry = Trim(entry);
            const size_t eq = entry.find('=');
            std::string code = entry.substr(0, eq);
            const std::string value = Trim(entry.substr(eq + 1));
            // Codes are filled out to the field's width as they would stand in a record, text to
            // the left and other types to the right: in a width of 3 the code 1 becomes "1  " for
            // type A and "  1" otherwise. A code already as wide or wider is left as it is.
            if (static_cast<int>(code.size()) < width) {
                const std::string pad(static_cast<size_t>(width) - code.size(), ' ');
                code = type == "A" ? code + pad : pad + code;
            }
            line(code + "=" + value);
        }
        line("@");
    }
    return text;
}

// The copy only stages the new file, so the commit here is what puts it in place. A failed or
// stopped copy returns before that.
int64_t CopyDataRecords(const std::string& source, const std::string& target, TaskControl& control) {
    SafeFileWriter out;
    if (!out.Open(target)) return -1;
    const int64_t records = CopyDataRecords(source, out, control);
    if (records < 0 || !out.Commit()) return -1;
    return records;
}

int64_t CopyDataRecords(const std::string& source, SafeFileWriter& out, TaskControl& control) {
    DataFileReader reader;
    if (!reader.Open(source)) return -1;
    int64_t records = 0;
    std::string line;
    while (reader.Next()) {
        line.assign(reader.Record());
        line += CRLF;
        if (!out.Write(line)) return -1;
        // Progress and a stop are looked at once in 4,096 records, to keep their cost out of the
        // loop. A stop returns -1 like a failure, so callers cannot tell the two apart by the
        // result.
        if (++records % 4096 == 0) {
            const DataFileProgress p = reader.Progress();
            control.ReportProgress(static_cast<int64_t>(p.bytesRead), static_cast<int64_t>(p.totalBytes));
            if (control.StopRequested()) return -1;
        }
    }
    // Next() also ends the loop when reading fails, so Failed() must be asked before the count is
    // believed. Staging comes last, when every record has been written.
    if (reader.Failed() || !out.Stage()) return -1;
    return records;
}

ConverterOutcome ExportOlderCodebook(const ConverterRequest& request, const ConverterSettings& settings,
                                     TaskControl& control) {
    PrivateCodebook book(settings.ProjectPath);
    const std::string codebookPath =
        WithExtension(CompleteName(request.Codebook, settings.ProjectPath), ".cod");
    if (!book.Read(codebookPath))
        return Failed("Export", "Export failed!" + std::string(CRLF) + "Unable to read the codebook.");
    const std::string stem = Stem(CompleteName(request.External, settings.ProjectPath));
    const std::string dataPath = CompleteName(request.Data, settings.ProjectPath);
    // Checked before anything is written, since the export would otherwise replace the study's own
    // codebook, and below its data file.
    if (SameStudyFile(stem + ".cod", codebookPath))
        return Failed("Export",
                      "Export failed!" + std::string(CRLF) +
                          "The export file name may not be the same as the Orvalis for Windows codebook "
                          "name.");
    if (SameStudyFile(stem + ".dat", dataPath))
        return Failed("Export",
                      "Export failed!" + std::string(CRLF) +
                          "The export file name may not be the same as the Orvalis for Windows data file "
                          "name.");
    if (!ReplaceFile(stem + ".cod", OlderCodebookText(book.Tables())))
        return Failed("Export", "Export failed!");
    const int64_t records = CopyDataRecords(dataPath, stem + ".dat", control);
    if (records < 0) return Failed("Export", "Export failed!");
    ConverterOutcome o =
        Succeeded("Export", "Export was successful!" + std::string(CRLF) + std::string(CRLF) +
                                "The new file contains" + Str(book.Tables().VarCount) + " variables and" +
                                Str(static_cast<double>(records)) + " records.");
    o.Records = records;
    o.Variables = book.Tables().VarCount;
    return o;
}

ConverterOutcome ImportOlderCodebook(const ConverterRequest& request, const ConverterSettings& settings,
                                     TaskControl& control) {
    const std::string failed = "Import failed!";
    const std::string stem = Stem(CompleteName(request.External, settings.ProjectPath));
    const std::string codebookPath =
        WithExtension(CompleteName(request.Codebook, settings.ProjectPath), ".cod");
    const std::string dataPath = WithExtension(CompleteName(request.Data, settings.ProjectPath), ".dat");
    // Only the codebook is refused here. A data file that is the study's own is allowed and simply
    // not copied, further down.
    if (SameStudyFile(stem + ".cod", codebookPath))
        return Failed("Import",
                      failed + std::string(CRLF) +
                          "The name of the file to be imported may not be the same as the Orvalis for "
                          "Windows codebook name.");
    std::string text;
    if (!ReadWholeFile(stem + ".cod", text)) return Failed("Import", failed);
    std::vector<std::string> lines;
    for (std::string_view l : SplitLines(text)) {
        // A carriage return left at the end would make the comparisons with "FIXED" and "@" fail.
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.emplace_back(l);
    }
    if (lines.empty() || lines[0] != "FIXED")
        return Failed("Import",
                      failed + std::string(CRLF) +
                          "The first line in a Orvalis version 1-3 codebook must be the word \"FIXED\".");
    PrivateCodebook book(settings.ProjectPath);
    CodebookTables& cb = book.Tables();
    size_t at = 1;
    int n = 0;
    // The number at the start of the rest of the current line; a comma or the
    // line's end ends it. `column` moves past what was read.
    size_t column = 0;
    // Start, width and type may share a line or have one each: "12,5,A" and the three lines "12",
    // "5", "A" read the same. `endedLine` tells the caller whether the next item is on a new line;
    // past the last line the number is 0.
    auto readNumber = [&](bool& endedLine) {
        endedLine = true;
        if (at >= lines.size()) return 0.0;
        const std::string& l = lines[at];
        const size_t comma = l.find(',', column);
        const std::string part =
            l.substr(column, comma == std::string::npos ? std::string::npos : comma - column);
        if (comma == std::string::npos) {
            ++at;
            column = 0;
        } else {
            column = comma + 1;
            endedLine = false;
        }
        return Val(part);
    };
    while (at < lines.size()) {
        // Tested before `n` grows, so the tables are never indexed beyond VarCapacity.
        if (n >= cb.VarCapacity)
            return Failed("Import", failed + std::string(CRLF) +
                                        "The codebook has more variables than a study can hold.");
        ++n;
        const std::string label = Trim(lines[at++]);
        column = 0;
        // A label that opens with a quote holds a name and then the question; any other label is
        // taken whole as the name.
        if (!label.empty() && label[0] == '"') {
            const size_t close = label.find('"', 1);
            cb.VarNames[n] = label.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            cb.VarQuestions[n] = close == std::string::npos ? "" : Trim(label.substr(close + 1));
        } else {
            cb.VarNames[n] = label;
            cb.VarQuestions[n].clear();
        }
        bool ended = true;
        const double start = readNumber(ended);
        const double width = readNumber(ended);
        std::string type;
        // `ended` now tells of the width, the last number read: after a comma the type is the rest
        // of the same line, otherwise it is the next line.
        if (ended) {
            type = at < lines.size() ? lines[at++] : "";
        } else {
            type = lines[at].substr(column);
            ++at;
        }
        column = 0;
        cb.VarStartColumns[n] = static_cast<int32_t>(start);
        // Type and width are joined into the format the tables use: "A" and 5 give "A5".
        cb.VarFormats[n] = Trim(type) + IntegerText(static_cast<int64_t>(width));
        cb.VarResponses[n].clear();
        // The label lines are joined with "^^" after each, the form OlderCodebookText takes apart.
        // A text that ends without "@" ends the last variable's labels too.
        while (at < lines.size() && lines[at] != "@")
            cb.VarResponses[n] += lines[at++] + "^^";
        if (at < lines.size()) ++at; // the "@"
        // The blocks read here hold nothing for these three settings, so every variable gets the
        // same values.
        cb.VarMissingAllowedFlags[n] = -1;
        cb.VarCapsLockFlags[n] = 0;
        cb.VarAutoAdvanceFlags[n] = 0;
    }
    cb.VarCount = static_cast<int16_t>(n);
    // The codebook and the data file copied with it replace the study's together.
    std::string codebookFile = codebookPath;
    SafeFileWriter codebookOut;
    if (!StageCodeBook(codebookFile, codebookOut)) return Failed("Import", failed);
    // Declared outside the branches because the commit below needs it; it is opened only when
    // there is data to copy.
    SafeFileWriter dataOut;

    std::string message = "Import was successful!" + std::string(CRLF) + std::string(CRLF) +
                          "The new Orvalis file contains" + Str(n) + " variables";
    int64_t records = 0;
    if (!PathExists(stem + ".dat")) {
        message += ". No data file was imported.";
    } else if (SameStudyFile(stem + ".dat", dataPath)) {
        // Copying a file onto itself would empty it.
        message += ". The data file is already in the proper format.";
    } else {
        if (!dataOut.Open(dataPath)) return Failed("Import", failed);
        records = CopyDataRecords(stem + ".dat", dataOut, control);
        if (records < 0) return Failed("Import", failed);
        message += " and" + Str(static_cast<double>(records)) + " records.";
    }
    // With data staged, both files go into one commit; otherwise the codebook is committed alone.
    // Every failure above returns with neither committed.
    const FileResult committed = dataOut.IsStaged()
                                     ? CommitFiles(codebookOut.TargetPath(), {&dataOut, &codebookOut})
                                     : codebookOut.Commit();
    if (!committed) return Failed("Import", failed);
    ConverterOutcome o = Succeeded("Import", message);
    o.Records = records;
    o.Variables = n;
    return o;
}
