/*
 * Joins data files line by line into one new file, and turns the text of a file list into the
 * paths for it. SplitFileList cuts the text into entries and ListEntryPath makes a data file path
 * of an entry. FirstRecordLength measures a first line, which can serve as the record size that
 * ConcatenateDataFiles pads to. The copy goes through one SafeFileWriter, committed only after the
 * last input has been read to its end, so a return before that leaves the commit undone.
 */
#include "utilities/datafiles/Concatenate.h"

#include <algorithm>
#include <filesystem>

#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "study/DataFileReader.h"
#include "utilities/datafiles/UtilityFiles.h"

std::vector<std::string> SplitFileList(std::string_view text) {
    // A line end becomes a comma and a blank, not a bare comma, so an empty line still yields an
    // entry: "a", an empty line and "b" become "a, , b" and give "a", "" and "b", while "a,,b"
    // gives just "a" and "b".
    std::string all;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            all += ", ";
            ++i;
        } else if (text[i] == '\n') {
            all += ", ";
        } else {
            all += text[i];
        }
    }
    std::vector<std::string> entries;
    if (all.empty()) return entries;
    std::string current;
    bool open = false;
    for (char c : all) {
        if (c == ',') {
            if (!open) continue;
            entries.push_back(current);
            current.clear();
            open = false;
            continue;
        }
        current += c;
        open = true;
    }
    if (open) entries.push_back(current);
    for (std::string& entry : entries)
        entry = std::string(TrimBlanks(entry));
    return entries;
}

std::string ListEntryPath(std::string_view entry, std::string_view projectPath) {
    std::string folder;
    std::string base;
    SplitPath(entry, folder, base);
    const std::string name = base + ".dat";
    if (folder.empty()) return ResolvePath(name, projectPath);
    return ResolvePath(JoinPath(folder, name), projectPath);
}

bool FirstRecordLength(const std::string& path, int64_t& length, std::string& message) {
    DataFileReader reader;
    if (!reader.Open(path)) {
        message = FileProblemMessage("Cannot read", path, reader.ErrorMessage());
        return false;
    }
    // Next is false both for an empty file and on a read error. The first gives length 0 and true;
    // only Failed tells the second apart.
    length = reader.Next() ? static_cast<int64_t>(reader.Record().size()) : 0;
    if (reader.Failed()) {
        message = FileProblemMessage("Cannot read", path, reader.ErrorMessage());
        return false;
    }
    return true;
}

ConcatenateOutcome ConcatenateDataFiles(const std::vector<std::string>& paths, int64_t recordSize,
                                        const std::string& newPath, TaskControl& control) {
    ConcatenateOutcome out;
    uint64_t total = 0;
    for (const std::string& path : paths) {
        if (SameFile(path, newPath)) {
            out.Message = "The new data file must not be one of the files to be concatenated.";
            return out;
        }
        // The total is used for progress only. This form of file_size does not throw, so a missing
        // file is left for Open in the copy loop to report.
        std::error_code error;
        total += std::filesystem::file_size(path, error);
    }
    SafeFileWriter writer;
    if (FileResult opened = writer.Open(newPath); !opened) {
        out.Message = FileProblemMessage("Cannot write", newPath, opened.Message);
        return out;
    }
    uint64_t done = 0;
    std::string line;
    for (const std::string& path : paths) {
        DataFileReader reader;
        if (!reader.Open(path)) {
            out.Message = FileProblemMessage("Cannot read", path, reader.ErrorMessage());
            return out;
        }
        reader.SetStopHook([&control] { return control.StopRequested(); });
        while (reader.Next()) {
            line.assign(reader.Record());
            // Only shorter lines change: with a recordSize of 80, a line of 72 bytes gets 8
            // blanks, and one of 90 is written at full length.
            if (static_cast<int64_t>(line.size()) < recordSize)
                line.resize(static_cast<size_t>(recordSize), ' ');
            line += "\r\n";
            if (FileResult written = writer.Write(line); !written) {
                out.Message = FileProblemMessage("Cannot write", newPath, written.Message);
                return out;
            }
            ++out.Records;
            if ((out.Records & 4095) == 0)
                control.ReportProgress(static_cast<int64_t>(done + reader.Progress().bytesRead),
                                       static_cast<int64_t>(total));
        }
        // A stop or a read error also ends the loop above. Both must be tested before the next
        // file, or a partly read input would be committed as if complete.
        if (reader.Stopped()) {
            out.Message = "Stopped.";
            return out;
        }
        if (reader.Failed()) {
            out.Message = FileProblemMessage("Cannot read", path, reader.ErrorMessage());
            return out;
        }
        done += reader.Progress().totalBytes;
    }
    if (FileResult committed = writer.Commit(); !committed) {
        out.Message = FileProblemMessage("Cannot write", newPath, committed.Message);
        return out;
    }
    out.Ok = true;
    return out;
}
