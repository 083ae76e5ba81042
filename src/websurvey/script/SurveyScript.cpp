/*
 * Cuts the script text into its three sections at the title lines and joins them again for
 * showing, parsing and saving. The sections hold the text unaltered, so cutting and joining lose
 * nothing. For parsing, the joined text becomes a list of trimmed lines, of which only those
 * before the survey creation title are applied as settings. The remaining functions derive the
 * script's path, even out line ends and write the file.
 */
#include "websurvey/script/SurveyScript.h"

#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "websurvey/script/SurveySettings.h"

std::string SectionRule() {
    return std::string(25, '/');
}

std::string SectionTitleLine(std::string_view words) {
    return SectionRule() + "  " + std::string(words) + "  " + SectionRule();
}

namespace {

// Whether a line (without its line end) is a title line of these words: the
// words once, and nothing else on the line but "/" and blanks or tabs.
bool IsTitleLine(std::string_view line, std::string_view words) {
    // Only the first occurrence is looked at; a second one on the line falls into the rest and
    // fails the rule test. The words need no "/" around them.
    const size_t at = line.find(words);
    if (at == std::string_view::npos) return false;
    auto onlyRule = [](std::string_view part) {
        for (char c : part)
            if (c != '/' && c != ' ' && c != '\t' && c != '\r') return false;
        return true;
    };
    return onlyRule(line.substr(0, at)) && onlyRule(line.substr(at + words.size()));
}

// Where the first title line of these words starts; npos when there is none.
size_t FindTitle(std::string_view text, std::string_view words) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // The start of the line is returned, not that of the words, so a cut there keeps the "/"
        // rule with its own section.
        if (IsTitleLine(text.substr(start, end - start), words)) return start;
        start = end + 1;
    }
    return std::string_view::npos;
}

std::string MissingTitleMessage(std::string_view words) {
    return "The script cannot be loaded.\r\n\r\nIt is missing the line:\r\n\r\n////////// " +
           std::string(words) + " /////////";
}

} // namespace

CutResult CutIntoSections(std::string_view text, bool wholeScript, ScriptSections& sections) {
    if (text.empty()) return {};
    const size_t npos = std::string_view::npos;
    const size_t creation = FindTitle(text, kCreationSectionTitle);
    if (!wholeScript) {
        if (creation == npos) return {false, MissingTitleMessage(kCreationSectionTitle)};
        // This view replaces the creation section alone, so text above its title would have no
        // section to go to; blank lines there are dropped.
        if (text.substr(0, creation).find_first_not_of(" \t\r\n") != npos)
            return {false, "The lines above the SURVEY CREATION line would be lost.\r\n\r\nMove them below "
                           "that line, or tick \"Settings\" to edit the settings sections."};
        sections.Creation = std::string(text.substr(creation));
        return {};
    }
    const size_t primary = FindTitle(text, kPrimarySectionTitle);
    const size_t advanced = FindTitle(text, kAdvancedSectionTitle);
    // All checks come before the first assignment, so a refused text leaves the sections as they
    // were. From here on a primary title implies an advanced one, which the order test below
    // relies on.
    if (primary != npos && advanced == npos) return {false, MissingTitleMessage(kAdvancedSectionTitle)};
    if (creation == npos) return {false, MissingTitleMessage(kCreationSectionTitle)};
    if ((advanced != npos && advanced > creation) || (primary != npos && primary > advanced))
        return {false, "The script cannot be loaded.\r\n\r\nIts sections must stand in the order PRIMARY "
                       "SETTINGS, ADVANCED SETTINGS, SURVEY CREATION."};
    // Without an advanced title the Advanced section is empty and everything above survey creation
    // goes to Primary. Text above the primary title also stays in Primary, so no character is
    // lost.
    const size_t advancedStart = advanced == npos ? creation : advanced;
    sections.Primary = std::string(text.substr(0, advancedStart));
    sections.Advanced = std::string(text.substr(advancedStart, creation - advancedStart));
    sections.Creation = std::string(text.substr(creation));
    return {};
}

std::string TextToShow(const ScriptSections& sections, bool wholeScript) {
    return wholeScript ? sections.Joined() : sections.Creation;
}

std::vector<std::string> ScriptLines(const ScriptSections& sections) {
    std::vector<std::string> lines;
    const std::string all = sections.Joined();
    for (std::string_view line : SplitLines(all)) {
        // TrimBlanks takes off blanks only, so the carriage return has to go first or blanks
        // before it would stay.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view trimmed = TrimBlanks(line);
        if (!trimmed.empty()) lines.emplace_back(trimmed);
    }
    return lines;
}

void ApplySettingsSections(SurveySettings& settings, const std::vector<std::string>& lines,
                           const ScriptSettingContext& context) {
    for (const std::string& line : lines) {
        // Setting lines after this title take effect only from their point in the survey, so they
        // must not change the starting values. The other title lines hold no "=" and are passed
        // over by the parser.
        if (IsTitleLine(line, kCreationSectionTitle)) break;
        ParseScriptSetting(settings, line, context);
    }
}

std::string ScriptPathFor(const std::string& codebookPath, const std::string& projectPath) {
    std::string path = codebookPath;
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot counts only after the last slash: "study.v2/book" becomes "study.v2/book.script",
    // while "book.txt" becomes "book.script".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    path += ".script";
    if (path.find_first_of(":/\\") == std::string::npos && !projectPath.empty())
        path = JoinPath(projectPath, path);
    return path;
}

std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 20);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the line feed of a pair, so that an existing CR LF is not doubled.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

FileResult WriteScriptFile(const std::string& path, const ScriptSections& sections) {
    std::string text = sections.Joined();
    if (text.empty()) return FileFailure("The script is empty; nothing was saved.");
    // Adds a line end only when the last two bytes are not CR LF already.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, CRLF) != 0) text += CRLF;
    return ReplaceFile(path, text);
}
