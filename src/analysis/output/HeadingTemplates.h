#pragma once
// The page heading and footnote of results pages, built from the user's RTF
// template files (settings HeadingFileName and FootnoteFileName) with the
// fields "(HEADING)", "(TITLE)", "(FOOTNOTE)" and a page field such as
// "(Page ##)". The blocks and their measured heights live in ResultsWriter().

#include <cstddef>
#include <string>
#include <string_view>

// Loads both templates. A missing, unreadable or unnamed file shows
// "Heading file not found." or "Footnote file not found." (title "Error"),
// sets ErrorFlag -1 with that message in ErrorMessage and returns false; the
// caller stops the run. A name without a folder is taken from the program
// folder and the setting completed with it.
bool LoadHeadingTemplates();

// A complete RTF document becomes the brace group of its body: "{", the text
// from "\deftab" up to its closing "}", and "}". Without "\deftab" the text
// stays as it is.
void StripRTFHeader(std::string& text);

// Builds PageHeadingRTF and FootnoteRTF for the current page, measures
// HeadingHeight and FootnoteHeight and sets PagePosition below the heading.
// `title` is the procedure's expanded title.
void ReplaceHeadingFields(std::string_view title);

// Fills the first page field "(... ## ...)" of the text with the page number
// and a bookmark "p" and the number, or removes it when pages are not
// numbered.
void InsertPageBookmark(std::string& text);

// What the measuring document does with template RTF.
// The text an RTF document shows, paragraphs separated by line feeds, tabs
// as tab characters, characters as Windows-1252 bytes.
std::string RtfPlainText(std::string_view rtf);
// The RTF of `length` characters of the shown text from `start` (counted as
// in RtfPlainText), as a complete document that keeps the formatting in force
// there; the document's own header codes (page size, margins, sections) stay
// behind.
std::string RtfSelection(std::string_view rtf, size_t start, size_t length);
