#pragma once
// Repair of multiple-response variables: groups of dichotomous variables (one
// per answer option, marked when chosen) become the program's form, where
// each variable holds its item number when chosen and is blank otherwise,
// under the group's names, label and value labels. Every variable keeps its
// place; the fields are laid end to end from column 1 in the new study.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/TaskControl.h"
#include "study/CodebookTables.h"

struct MrGroup {
    std::vector<int> Variables; // codebook numbers, in codebook order
    std::string Code = "1";     // the text that marks a chosen option
    std::string Name;           // stem of the new names: Name_1, Name_2, ...
    std::string Label;          // the new question of every variable
    std::string ValueLabels;    // lines "k=label", CR LF between them
};

// A group of the selected variables with the defaults of group `row` (1 for
// A, 2 for B, ...): names "MR_Group_A", label "Multiple Response Group A: V3 - V7",
// value labels from the variables' questions (else names).
MrGroup MakeMrGroup(const CodebookTables& cb, const std::vector<int>& selected, int row);

struct MrOutcome {
    bool Ok = false;
    std::string Message;
    int64_t Records = 0;
    // Where the files replaced by the new study were kept (empty: none).
    std::vector<std::string> KeptCopies;
    std::unique_ptr<CodebookTables> NewCodebook;
};

// Converts `sourceData` (laid out by `cb`) into the new study. A new file
// that already exists (the study itself, converted in place) is kept under
// "<name>-Deleted-mm-dd-yyyy.<ext>" (a number added when that name is taken);
// `today` gives the date. Both new files are written before either replaces
// anything.
MrOutcome ConvertMultipleResponse(const CodebookTables& cb, const std::vector<MrGroup>& groups,
                                  const std::string& sourceData, const std::string& newCodebookPath,
                                  const std::string& newDataPath, const std::string& today,
                                  TaskControl& control);
