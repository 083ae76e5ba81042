#pragma once
// The survey script of a study: a text file beside the codebook (the
// codebook's path with ".script" for its extension) in three sections, each
// opened by its title line:
//
//   /////////////////////////  PRIMARY SETTINGS  /////////////////////////
//   ... setting lines that name and frame the survey
//   /////////////////////////  ADVANCED SETTINGS  /////////////////////////
//   ... group headings ("----- Control -----") and setting lines
//   /////////////////////////  SURVEY CREATION  /////////////////////////
//   ... one page element a line (read by the page generator), and setting
//   lines that take effect from that point of the survey on
//
// Texts here are Windows-1252 bytes with CR LF line ends, as in the file.
// A title is recognised only on a line of its own (the words, with any "/"
// rule and blanks around them), in upper case; the title words inside an
// ordinary line (a heading text) do not start a section.
//
// Typical use (the script panel, the page generator):
//
//   ScriptSections sections;
//   CutResult cut = CutIntoSections(fileText, true, sections);
//   if (!cut.Ok) show(cut.Message);
//   std::vector<std::string> lines = ScriptLines(sections);  // trimmed, non-empty
//   SurveySettings settings = DefaultSurveySettings(Settings());
//   ApplySettingsSections(settings, lines, context);           // before the first page

#include <string>
#include <string_view>
#include <vector>

#include "base/SafeFile.h"
#include "base/TextHelpers.h"

struct SurveySettings;
struct ScriptSettingContext;

inline constexpr std::string_view kPrimarySectionTitle = "PRIMARY SETTINGS";
inline constexpr std::string_view kAdvancedSectionTitle = "ADVANCED SETTINGS";
inline constexpr std::string_view kCreationSectionTitle = "SURVEY CREATION";

// 25 "/" characters.
std::string SectionRule();
// SectionRule, two blanks, the title words, two blanks, SectionRule.
std::string SectionTitleLine(std::string_view words);

// The script while it is open: each section exactly as typed, title line and
// line ends included; their concatenation is the whole script.
struct ScriptSections {
    std::string Primary;
    std::string Advanced;
    std::string Creation;

    std::string Joined() const { return Primary + Advanced + Creation; }
    bool operator==(const ScriptSections&) const = default;
};

struct CutResult {
    bool Ok = true;
    std::string Message; // why the text was refused (CR LF between lines)
};

// Takes the text of the script box into the sections. `wholeScript`: the box
// shows all three sections; else it shows the SURVEY CREATION section alone
// and only that section changes. An empty text changes nothing and succeeds.
// A text that lacks a title, holds the titles in the wrong order, or (survey
// creation alone) holds lines above its title is refused with a message and
// changes nothing: the caller keeps the box text and must not save.
CutResult CutIntoSections(std::string_view text, bool wholeScript, ScriptSections& sections);

// What the script box shows: all three sections, or survey creation alone.
std::string TextToShow(const ScriptSections& sections, bool wholeScript);

// The trimmed (blanks only) non-empty lines of the whole script, title lines
// included; the last line counts even without a line end.
std::vector<std::string> ScriptLines(const ScriptSections& sections);

// Applies the setting lines before the SURVEY CREATION title (the two
// settings sections) to the settings.
void ApplySettingsSections(SurveySettings& settings, const std::vector<std::string>& lines,
                           const ScriptSettingContext& context);

// The script's path: the codebook path cut before its last "." with ".script"
// appended; a bare name is placed in the project folder.
std::string ScriptPathFor(const std::string& codebookPath, const std::string& projectPath);
// The backup kept while the panel is open.
inline std::string ScriptBackupPath(const std::string& scriptPath) {
    return scriptPath + ".bak";
}

// LF-only and CR-only line ends become CR LF (scripts edited on Linux).
std::string WithCrLf(std::string_view text);

// Writes the script (the sections joined, ending with exactly one CR LF)
// through a temporary file; a failure leaves the old file and says why.
// Nothing is written for an empty script.
FileResult WriteScriptFile(const std::string& path, const ScriptSections& sections);
