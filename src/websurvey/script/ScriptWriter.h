#pragma once
// Writing survey settings into a script: whole settings sections for a new
// script (MakePrimary, MakeAdvancedSettings, also the text of a style file),
// and the values of an existing script's own lines after the settings dialog
// (FixScript), which leaves every other character of the user's text alone.
//
// Every line is "Key=Value" followed by CR LF. The survey password is never
// written: its line holds kSurveyPasswordPlaceholder when a password is set.

#include <string>
#include <string_view>

struct SurveySettings;
struct ScriptSections;

// "Yes" for a nonzero flag, else "No".
std::string FormatYesNo(int flag);

// The primary settings section (title line to its closing empty line).
std::string MakePrimary(const SurveySettings& settings);
// The advanced settings section: fifteen groups with their headings. New
// scripts always start with "PasswordType=None" and "RestartSeconds=0".
std::string MakeAdvancedSettings(const SurveySettings& settings);

// Sets the value of the line "Key=..." of one section text: the key is found
// (without regard to case, directly followed by "=") only at the start of a
// line; the rest of that line becomes the value. A missing key is appended
// after the note line "* The next line was missing from the script".
void ChangeScriptSetting(std::string& section, std::string_view key, std::string_view value);

// Writes every current setting into the primary and advanced sections.
void FixScript(ScriptSections& sections, const SurveySettings& settings);

// A style file's text: the advanced settings section with the password, the
// password file and fields, the restart time and the password method set to
// their fixed empty values, followed by one more CR LF.
std::string MakeStyleFileText(const SurveySettings& settings);

// The opening and closing tags for bold, underline and italics (any nonzero
// flag counts): "<b><i><u>" and "</u></i></b>" with all three.
void BuildStyleTags(int bold, int underline, int italics, std::string& open, std::string& close);
