#pragma once
// Copying a file through the safe writer: the copy replaces `to` only once it
// is whole and on disk.

#include <string>

#include "base/SafeFile.h"

// Streams `from` into `out` (opened on its target, left uncommitted).
FileResult CopyInto(const std::string& from, SafeFileWriter& out);

// Replaces `to` with a copy of `from`.
FileResult ReplaceWithCopy(const std::string& from, const std::string& to);
