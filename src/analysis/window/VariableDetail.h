#pragma once
// Corrections made in the analysis window's variable detail panel, applied to
// the program-wide codebook tables: a new name, a question, a response list.
// Each marks the codebook changed only when it changes something.

#include <cstdint>
#include <string>
#include <string_view>

// The list item of variable n: "n. NAME".
std::string VariableItemText(int n, std::string_view name);

// The name typed into the name box: the part after a "n." prefix, trimmed
// (the design window keeps a rule of its own, TypedVariableName).
// "3. AGE" and " AGE " give "AGE"; "AGE GROUP" stays "AGE GROUP" (the check
// then makes it "AGE_GROUP").
std::string TypedDetailName(std::string_view typed);

struct RenameResult {
    bool Ok = false;
    std::string name;    // the name stored (checked and made unique)
    std::string Message; // why the name was refused
};
// Renames variable n (1..VarCount) through the codebook's name check and
// makes it unique among the other variables. An empty name, a name refused
// by the check and a variable out of range change nothing.
RenameResult RenameVariable(int n, std::string_view typed);

// The question box's text as stored: line breaks become single blanks,
// trimmed.
std::string QuestionFromBox(std::string_view boxText);
// The response box's text as stored: one entry per line ended by "^^", no
// empty lines, nothing for an empty box.
std::string ResponsesFromBox(std::string_view boxText);
// The stored texts as the boxes show them ("^^" become line feeds).
std::string BoxTextFromStored(std::string_view stored);

// Store a question or a response list of variable n; true when it changed
// (the codebook is then marked changed).
bool StoreQuestion(int n, std::string_view boxText);
bool StoreResponses(int n, std::string_view boxText);
