#pragma once
// File rules of the analysis window: the list of recently used procedure
// files, the captions of its menu items, the line a codebook or data file
// opened into the editor becomes, and the save question.

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Puts `path` at the top of the recent list (entries 1..10 of `list`; entry
// 0 unused), keeping `limit` entries (1..10) with no two equal without
// regard to case and empty entries only at the end.
template <size_t N>
void UpdateRecentList(std::array<std::string, N>& list, const std::string& path, int limit);

// The menu captions of the recent list: "&1 NAME" with the path shortened
// (the base name alone in the project folder), one per non-empty entry.
std::vector<std::string> RecentMenuCaptions(const std::vector<std::string>& entries,
                                            std::string_view projectPath);

// What opening a codebook or data file inserts into the text: "STUDY " or
// "DATA ", the path (relative to the project folder when it lies in it)
// without its extension, and a line feed. Empty for other files.
std::string ReferenceLineForFile(std::string_view path, std::string_view projectPath);

// Whether a chosen file is referenced by a line rather than opened.
bool IsStudyOrDataFile(std::string_view path);

// The window caption for a procedure file's base name ("Analysis" when empty).
std::string AnalysisCaption(std::string_view baseName);

// The save question's text: "Procedure file has changed!" or "Codebook file
// has changed!", a line break and "Do you want to save the changes?".
std::string SaveQuestionText(bool codebook);
inline constexpr int kSaveQuestionStyle = 35; // Yes/No/Cancel, question icon
inline constexpr std::string_view kSaveQuestionTitle = "Warning";
