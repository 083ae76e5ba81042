#pragma once
// The Options command of the analysis window: the procedure at the caret, its
// two-letter procedure code, the text of its options lines, and the
// procedure rewritten with all options lines merged into one line
// "Options ..." once the options dialog has given the new options.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ProcedureOptionsLines {
    std::string procedureCode;      // empty: the procedure has no procedure command
    std::string options;            // the options lines' items, blank-separated
    int64_t start = 0;              // offset of the procedure's first line
    int64_t length = 0;             // its lines with their line feeds, without the ".." line
    std::vector<std::string> lines; // tabs as blanks
    std::vector<bool> optionsLine;  // lines that belong to an options line
    int lastOptionsLine = -1;       // index of the last options line
};

// Procedure `number` (from 1) of the text.
ProcedureOptionsLines GatherProcedureOptions(std::string_view text, int number);

// The procedure's lines with its options lines merged into "Options " and
// `options` (trimmed) at the place of the last of them, or added at the end
// when it had none and `options` is not empty; each line ends in a line feed.
std::string RebuildProcedureLines(const ProcedureOptionsLines& procedure, std::string_view options);
