#pragma once
// The start and the footnote of every generated page.
//
// BeginHTML opens the page (GenerationState::PageText) and writes its head,
// body tag, outer table and, on survey and popup pages, the survey form
// "OrvalisForm" with the hidden fields the server script reads; the page's
// elements follow, and the page end (or the finishing pages' writer) closes
// what it opened.

#include <string>

struct GenerationState;

// Draws the phrase set of the next page.
void SetPageTheme(GenerationState& state);
// Opens OutputFilePath as the page being written and writes its start;
// `whichFile` is a PageKinds value.
void BeginHTML(GenerationState& state, int whichFile);
// The footnote paragraph; nothing when the footnote text is blank.
void AddPageFootnote(GenerationState& state);
// The file name (with extension) of a path, without its folder.
void RemoveImagePath(std::string& text);
