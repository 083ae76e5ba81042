#pragma once
// The table of contents of batch runs: a plain list to which every result
// taken in adds its caption and first page, and the RTF document built from
// it on demand.

#include <string>

#include "base/SafeFile.h"

// The list: the project folder, the user's name and "-TOC" (no extension).
// Empty when the login name is no safe file name; then nothing is written.
std::string TableOfContentsListPath();
// The document: the list's path and ".rtf" (empty with the list's path).
std::string TableOfContentsPath();

// Appends the procedure's TOCEntry (one or more lines joined by CR LF) to the
// list, starting the list with "Table of Contents" and an empty line. The
// list is replaced whole, so a failed write leaves it as it was.
FileResult AppendTOCEntry();

// Builds the document from the list: a centred underlined title, then each
// caption wrapped to the page with its page number at a right tab. Any number
// of entries and page numbers of any size. Without a list it shows "Table of
// Contents file does not exist." and returns false; a failed write sets
// ErrorFlag and ErrorMessage and returns false.
bool BuildTableOfContents();
