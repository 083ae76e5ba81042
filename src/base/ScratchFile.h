#pragma once
// Scratch files for work that does not fit in memory (a large sort's runs,
// the compact copy of a procedure's cases): made in a given folder and
// unlinked at once, so the system removes them when they are closed, even
// after a crash. They hold nothing the user keeps, so they do not go through
// the safe writer.

#include <string>
#include <string_view>

// Opens a new unnamed file for reading and writing in `folder` (the current
// folder when empty), its short-lived name starting with `stem`. Returns the
// descriptor, or -1 with errno set.
int OpenUnnamedScratchFile(const std::string& folder, std::string_view stem);
