#pragma once
// The page heading and footnote of results pages, built from the user's RTF
// template files (settings HeadingFileName and FootnoteFileName) with the
// fields "(HEADING)", "(TITLE)", "(FOOTNOTE)" and a page field such as
// "(Page ##)". The blocks and their measured heights live in the results
// writer's state; its LoadHeadingTemplates, ReplaceHeadingFields and
// InsertPageBookmark build them. What the measuring document does with
// template RTF is here.

#include <cstddef>
#include <string>
#include <string_view>

// A complete RTF document becomes the brace group of its body: "{", the text
// from "\deftab" up to its closing "}", and "}". Without "\deftab" the text
// stays as it is.
void StripRTFHeader(std::string& text);

// What the measuring document does with template RTF.
// The text an RTF document shows, paragraphs separated by line feeds, tabs
// as tab characters, characters as Windows-1252 bytes.
std::string RtfPlainText(std::string_view rtf);
// The RTF of `length` characters of the shown text from `start` (counted as
// in RtfPlainText), as a complete document that keeps the formatting in force
// there; the document's own header codes (page size, margins, sections) stay
// behind.
std::string RtfSelection(std::string_view rtf, size_t start, size_t length);
