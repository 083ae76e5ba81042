/*
 * Builds a default survey script from a study's codebook, and adds to a codebook the variables a
 * web survey fills. MakeDefaultScript changes the caller's settings in steps and builds each
 * section from their state at that moment, so the order of its calls matters.
 * MakeSurveyCreationSection walks the variables in codebook order, passes over those LeftOut
 * rejects and picks a question object by the count from CountValueLabels. AddWebVariables and
 * HasWebVariables work on the codebook alone, with fixed names instead of those from the settings.
 */
#include "websurvey/script/DefaultScript.h"

#include <algorithm>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "study/CodebookTables.h"
#include "websurvey/script/ScriptWriter.h"
#include "websurvey/script/SurveySettings.h"

namespace {

// Half of this limit is used too: above 6 labels the buttons take the "(2)" form, above 12 a
// single question becomes a dropdown.
constexpr int kRadioLimit = 12;
constexpr std::string_view kLineBreakMarker = "^^";

// Variables are numbered from 1, so an unnamed third variable is written V3 even when names are
// wanted.
std::string VariablePart(const CodebookTables& cb, int n, bool byNumber) {
    if (byNumber || cb.VarNames[n].empty()) return "V" + IntegerText(n);
    return cb.VarNames[n];
}

// Letter case is ignored throughout. Besides the special names, the question text or the end of
// the name can decide: with the other-answer text "Other", a variable Q5_other is left out by its
// ending.
bool LeftOut(const CodebookTables& cb, int i, const std::string& otherText, const DefaultScriptNames& names) {
    const std::string name = UpperCase(cb.VarNames[i]);
    for (const std::string* special : {&names.RespondentID, &names.IPAddress, &names.Today, &names.Time})
        if (name == UpperCase(*special)) return true;
    const std::string other = UpperCase(otherText);
    if (UpperCase(cb.VarQuestions[i]) == other) return true;
    const std::string ending = "_" + other;
    return name.size() >= ending.size() &&
           name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace

// An entry is counted once its closing marker is found, so "1=Yes^^2=No" gives 1: the text after
// the last marker is not looked at.
int CountValueLabels(const std::string& responses) {
    int count = 0;
    std::string_view rest = responses;
    size_t at;
    while ((at = rest.find(kLineBreakMarker)) != std::string_view::npos) {
        std::string_view entry = rest.substr(0, at);
        rest.remove_prefix(at + kLineBreakMarker.size());
        // The branch is cut off before the test for "=", so an "=" that stands only behind the
        // semicolon does not make a label.
        if (size_t semicolon = entry.find(';'); semicolon != std::string_view::npos)
            entry = entry.substr(0, semicolon);
        if (entry.find('=') == std::string_view::npos || TrimBlanks(entry).empty()) continue;
        ++count;
    }
    return count;
}

std::string MakeSurveyCreationSection(const CodebookTables& cb, const SurveySettings& settings,
                                      const DefaultScriptNames& names) {
    const bool byNumber = settings.HTML_UseVNumber != 0;
    std::string t = SectionTitleLine(kCreationSectionTitle) + "\r\n\r\n";
    int i = 1;
    while (i <= cb.VarCount) {
        if (LeftOut(cb, i, settings.HTML_OtherText, names)) {
            ++i;
            continue;
        }
        // Finds the last variable j of a run sharing one question text. Empty questions never form
        // a run, or unrelated variables without text would be joined.
        int j = i;
        if (i < cb.VarCount && !cb.VarQuestions[i].empty() && cb.VarQuestions[i + 1] == cb.VarQuestions[i]) {
            while (j < cb.VarCount && cb.VarQuestions[j + 1] == cb.VarQuestions[i])
                ++j;
        }
        // The labels of the first variable decide for the whole run.
        const int labels = CountValueLabels(cb.VarResponses[i]);
        std::string line;
        if (j == i) {
            if (labels == 0)
                line = "Textbox";
            else if (labels > kRadioLimit)
                line = "Dropdown";
            else if (labels > kRadioLimit / 2)
                line = "Radio (2)";
            else
                line = "Radio";
            line += " " + VariablePart(cb, i, byNumber);
        } else {
            if (labels == 0)
                line = "TextBox";
            else if (labels > kRadioLimit / 2)
                line = "Checkbox  (2)";
            else
                line = "Checkbox ";
            line += " " + VariablePart(cb, i, byNumber) + " - " + VariablePart(cb, j, byNumber);
        }
        t += "BlankLine\r\n" + line + "\r\n";
        // Continues behind the run: after Q5 to Q9 the next variable looked at is the tenth, if Q5
        // is the fifth.
        i = j + 1;
    }
    t += "BlankLine\r\n";
    return t;
}

DefaultScriptResult MakeDefaultScript(SurveySettings& settings, const std::string& studyName,
                                      const std::string& defaultStylePath,
                                      const ScriptSettingContext& context, const CodebookTables& codebook,
                                      const DefaultScriptNames& names) {
    DefaultScriptResult result;
    settings.HTMLName = studyName;
    settings.HTML_BannerImage.clear();
    settings.HTML_FinishURL.clear();
    settings.HTML_FinishText.clear();
    settings.Heading = "Type Page Heading Here";
    settings.HTML_GiveCookie = 0;
    settings.HTML_IPControl = 0;
    // Built before the style file is read, so the primary section shows the values just reset,
    // whatever the style sets.
    result.sections.Primary = MakePrimary(settings);
    std::string error;
    // A failed read is only a warning; the script is still completed from the settings at hand.
    if (!ReadStyleFile(settings, defaultStylePath, context, &error))
        result.warning = "The default style " + defaultStylePath + " could not be read (" + error +
                         "); the current survey settings were used.";
    result.sections.Advanced = MakeAdvancedSettings(settings);
    result.sections.Creation = MakeSurveyCreationSection(codebook, settings, names);
    return result;
}

bool HasWebVariables(const CodebookTables& cb) {
    for (int i = 1; i <= cb.VarCount; ++i) {
        const std::string name = LowerCase(cb.VarNames[i]);
        if (name == "ipaddress" || name == "today" || name == "respondentid") return true;
    }
    return false;
}

FileResult AddWebVariables(CodebookTables& cb) {
    // Tested before the first write, because the loop below raises VarCount one variable at a
    // time.
    if (cb.VarCount + 3 > cb.VarCapacity)
        return FileFailure("The codebook has no room for three more variables (at most " +
                           IntegerText(cb.VarCapacity) + ").");
    // Takes the furthest end over all variables, since the last one need not lie furthest right. A
    // field of 5 starting at column 40 gives 45; the new ones then start at 45, 60 and 75, and 83
    // is the next free column.
    int32_t nextColumn = 1;
    for (int i = 1; i <= cb.VarCount; ++i)
        nextColumn = std::max(nextColumn, cb.VarStartColumns[i] + FieldWidth(cb.VarFormats[i]));
    struct WebVariable {
        const char* name;
        const char* format;
        const char* question;
    };
    for (const WebVariable& v : {WebVariable{"IPAddress", "A15", "Respondent's IP Address"},
                                 WebVariable{"RespondentID", "A15", "Respondent's ID Number"},
                                 WebVariable{"Today", "N8", "Date of Response"}}) {
        const int n = ++cb.VarCount;
        cb.VarNames[n] = v.name;
        cb.VarFormats[n] = v.format;
        cb.VarQuestions[n] = v.question;
        cb.VarResponses[n].clear();
        cb.VarStartColumns[n] = nextColumn;
        cb.VarMissingAllowedFlags[n] = -1;
        cb.VarCapsLockFlags[n] = 0;
        cb.VarAutoAdvanceFlags[n] = 0;
        nextColumn += FieldWidth(v.format);
    }
    cb.NextFreeColumn = nextColumn;
    cb.CodebookChanged = -1;
    return {};
}
