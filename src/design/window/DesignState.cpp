/*
 * Holds the design window's shared state and fills it at start-up. LoadDesignWindowState has to
 * run before SectionHeaderLine, which uses the rules it sets, and before RestoreSavedPageSettings,
 * which would otherwise write zeros into the settings. Every function that needs the state reaches
 * it through DesignWindow(), so on a thread with a bound state they all work on that one.
 */
#include "design/window/DesignState.h"

#include "base/ThreadBound.h"
#include "startup/Settings.h"

DesignWindowState& DesignWindow() {
    // A codebook save on the design window's worker has its own.
    if (DesignWindowState* bound = ThreadBound<DesignWindowState>::Get()) return *bound;
    // Made on the first call and shared by all threads without a bound state.
    static DesignWindowState state;
    return state;
}

void ResetDesignWindow() {
    // This brings back the member defaults, not the loaded values: titles, rules and saved page
    // sizes stay empty or 0 until the next load.
    DesignWindow() = DesignWindowState{};
}

std::string SectionHeaderLine(const std::string& title) {
    const DesignWindowState& s = DesignWindow();
    return s.SectionRuleLeft + "  " + title + "  " + s.SectionRuleRight;
}

// "My Study" gives "My_Study", while "My Study 1.2" comes back with its blanks.
std::string DefaultHTMLName(const std::string& studyName) {
    std::string name = studyName;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name.find('.') == std::string::npos ? name : studyName;
}

void LoadDesignWindowState() {
    DesignWindowState& s = DesignWindow();
    const SettingsValues& settings = Settings();
    s.PrimarySettingsTitle = "PRIMARY SETTINGS";
    s.AdvancedSettingsTitle = "ADVANCED SETTINGS";
    s.SurveyCreationTitle = "SURVEY CREATION";
    s.SectionRuleLeft = std::string(25, '/');
    s.SectionRuleRight = std::string(25, '/');
    s.PreviewHeight = 5280;
    s.PreviewWidth = 6660;
    s.PreviewLeft = 100;
    s.PreviewTop = 100;
    s.ScriptTagOpen = "<script type=\"text/javascript\" language=\"JavaScript\"><!--";
    s.ScriptTagClose = "// --></script>";
    s.IndentText = "&nbsp;&nbsp;&nbsp;";
    s.HelpWindowKeyword = "helpwindow";
    s.LinkKeyword = "link";
    s.LinkText = settings.HTML_DefaultLinkText;
    s.GeneratorComment = "<!-- Orvalis for Windows -->";

    // A further load overwrites this copy with whatever the settings hold by then.
    s.SavedPaperHeight = settings.PaperHeight;
    s.SavedPaperWidth = settings.PaperWidth;
    s.SavedLeftMargin = settings.LeftMargin;
    s.SavedTopMargin = settings.TopMargin;
    s.SavedRightMargin = settings.RightMargin;
    s.SavedBottomMargin = settings.BottomMargin;

    s.VariableListWidthRatio = 0.2f;
    s.NumericValidationUsed = 0;
    s.AskBeforeReplacingPages = -1;
    s.UnansweredDropDownValue.clear();
    s.Heading = "Survey Heading Goes Here";
    // Derived from the StudyName of this moment; a later change of it does not carry over.
    s.HTMLName = DefaultHTMLName(s.StudyName);
    s.FormDocumentChanged = 0;
    s.WorkspaceKind = "txt";
}

void RestoreSavedPageSettings() {
    const DesignWindowState& s = DesignWindow();
    SettingsValues& settings = Settings();
    // The casts follow each setting's own type, which may differ from the int32_t of the copy.
    settings.PaperHeight = static_cast<decltype(settings.PaperHeight)>(s.SavedPaperHeight);
    settings.PaperWidth = static_cast<decltype(settings.PaperWidth)>(s.SavedPaperWidth);
    settings.LeftMargin = static_cast<decltype(settings.LeftMargin)>(s.SavedLeftMargin);
    settings.TopMargin = static_cast<decltype(settings.TopMargin)>(s.SavedTopMargin);
    settings.RightMargin = static_cast<decltype(settings.RightMargin)>(s.SavedRightMargin);
    settings.BottomMargin = static_cast<decltype(settings.BottomMargin)>(s.SavedBottomMargin);
}
