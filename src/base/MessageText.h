#pragma once
// The text of a message (a refusal, a failed procedure's reason). The
// program's own words and the names it keeps are Windows-1252, but a path in
// a message holds the file system's bytes, UTF-8 on Linux: where a message
// leaves the program, a well-formed UTF-8 character of two to four bytes is
// taken as that character, and every other byte as Windows-1252.

#include <string>
#include <string_view>

// The message as UTF-8 (the standard error, a message box).
std::string MessageTextToUtf8(std::string_view text);

// The message as RTF text: as EscapeRtfText (RtfText.h), but a UTF-8
// character becomes "\uN?", N its UTF-16 unit as a signed number.
std::string EscapeRtfMessage(std::string_view text);
