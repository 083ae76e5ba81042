#pragma once
// Concatenation of data files of one record layout into a new data file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/TaskControl.h"

// The entries of the file list: lines and commas separate them, each is
// trimmed of blanks (empty entries are kept, and skipped by every later step).
std::vector<std::string> SplitFileList(std::string_view text);

// The path of a list entry: its extension replaced by ".dat", a name without
// a folder taken in the project folder.
std::string ListEntryPath(std::string_view entry, std::string_view projectPath);

// The record length of a data file: the length of its first line. False with
// `message` when it cannot be read.
bool FirstRecordLength(const std::string& path, int64_t& length, std::string& message);

struct ConcatenateOutcome {
    bool Ok = false;
    std::string Message;
    int64_t Records = 0;
};

// Writes every line of `paths`, in order, to `newPath`, shorter lines padded
// with blanks to `recordSize`. Refuses a new file that is one of the inputs;
// the new file appears only when the whole copy succeeded.
ConcatenateOutcome ConcatenateDataFiles(const std::vector<std::string>& paths, int64_t recordSize,
                                        const std::string& newPath, TaskControl& control);
