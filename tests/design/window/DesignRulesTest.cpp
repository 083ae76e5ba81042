/*
 * Checks the rules behind the design window: captions, the handling of opened files, the recent
 * list, save questions, zoom, variable names, pasted text and derived file names. Nearly all cases
 * hand literal values to a function and compare what comes back, so they need no window and can
 * run in any order. Where many inputs share one rule they stand in a table, and a trace or message
 * names the failing row. The load test is the exception: it works on the global settings and
 * window state, so it resets both, fills in settings, loads, and only then compares.
 */
#include <gtest/gtest.h>

#include <utility>

#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "startup/Settings.h"

// Names are put in capitals but the workspace's extension is kept as given, and the workspace
// comes before the codebook. The extension is left out when there is no workspace name.
TEST(DesignCaption, NamesTheStudyAndTheWorkspace) {
    EXPECT_EQ(DesignCaption("", "", "txt"), "Orvalis");
    EXPECT_EQ(DesignCaption("Study", "", "txt"), "Orvalis     Codebook: STUDY");
    EXPECT_EQ(DesignCaption("", "notes", "txt"), "Orvalis     Workspace: NOTES.txt");
    EXPECT_EQ(DesignCaption("demo", "notes", "txt"), "Orvalis     Workspace: NOTES.txt     Codebook: DEMO");
}

TEST(DecideOpen, ChoosesByTheLastThreeCharacters) {
    struct Case {
        const char* path;
        const char* listExtension;
        OpenTarget target;
        // Compared for workspace targets only; in the other rows it is just a filler.
        const char* kind;
        // True where opening the file should also make its folder the list folder, as for the list
        // extension and for logs.
        bool listFolder;
    };
    const Case cases[] = {
        {"/s/STUDY.Cod", ".lst", OpenTarget::Codebook, "", false},
        {"/s/a.FRM", ".lst", OpenTarget::Form, "", false},
        {"/s/a.dat", ".lst", OpenTarget::DataFile, "", false},
        {"/s/a.pro", ".lst", OpenTarget::Procedure, "", false},
        {"/s/a.rtf", ".lst", OpenTarget::Workspace, "rtf", false},
        {"/s/a.txt", ".lst", OpenTarget::Workspace, "txt", false},
        {"/s/a.txt", ".txt", OpenTarget::Workspace, "lst", true}, // the list test comes first
        {"/s/a.log", ".lst", OpenTarget::Workspace, "log", true},
        {"/s/notes.c", ".lst", OpenTarget::Workspace, "c", false},
        {"/s/page.html", ".lst", OpenTarget::Workspace, "", false},
        {"/s/data.csv", ".lst", OpenTarget::Workspace, "csv", false},
        {"/My.Files/Wave2", ".lst", OpenTarget::Workspace, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.listExtension);
        // The ending is matched without regard to case. A kind is found only when a dot stands
        // close enough to the end: "notes.c" gives "c", while "page.html" gives an empty kind.
        const OpenDecision d = DecideOpen(c.path, c.listExtension);
        EXPECT_EQ(d.target, c.target);
        if (c.target == OpenTarget::Workspace) {
            EXPECT_EQ(d.workspaceKind, c.kind);
        }
        EXPECT_EQ(d.folderToListFolder, c.listFolder);
    }
    EXPECT_EQ(CompleteOpenName("/Surveys/Wave2"), "/Surveys/Wave2.cod");
    // A dot anywhere in the path stops the extension from being added, even one in a folder's
    // name.
    EXPECT_EQ(CompleteOpenName("/My.Files/Wave2"), "/My.Files/Wave2");
    EXPECT_EQ(WorkspaceKindOf("/a/b.TXT"), "txt");
    EXPECT_EQ(WorkspaceKindOf("/a/b.html"), "");
}

TEST(DialogFilters, CarryTheConfiguredExtensions) {
    const std::string open = OpenDialogFilterText(".csv");
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(open.rfind("Codebooks (*.cod)|*.cod|Forms (*.frm)|*.frm|", 0), 0u);
    EXPECT_NE(open.find("Internet Response Files (*.csv)|*.csv|HTML Files (*.htm)|*.htm|All Files (*.*)|*.*"),
              std::string::npos);
    const auto items = OpenWorkspaceItems(".csv", ".lst");
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[5].filter, "Internet Response Files (*.csv)|*.csv");
    EXPECT_EQ(items[5].kind, "csv");
    // The configured extensions are worked into the filter, with the list's own first. The kinds,
    // in contrast, carry no dot.
    EXPECT_EQ(items[6].filter, "E-Mail Address Files (*.lst;*.txt;*.csv)|*.lst;*.txt;*.csv");
    EXPECT_EQ(items[10].kind, "ini");
    EXPECT_EQ(SaveWorkspaceFilter("frm"), "Forms (*.frm)|*.frm");
    EXPECT_EQ(SaveWorkspaceFilter("xyz"), "");
}

TEST(RecentList, PutsTheCodebookFirstOnce) {
    // Place 0 is unused; the entries are in 1 to 10, matching the numbers in the menu.
    std::array<std::string, 11> list{};
    list[1] = "C:/B/y.cod";
    list[2] = "c:/a/X.COD";
    list[3] = "C:/C/z.cod";
    // "c:/a/X.COD" counts as the same file, so it is taken out and the new spelling goes first.
    // Only "y" moves down, "z" keeps place 3, and the list does not grow.
    PutFirstInRecentList(list, 4, "C:/A/x.cod");
    EXPECT_EQ(list[1], "C:/A/x.cod");
    EXPECT_EQ(list[2], "C:/B/y.cod");
    EXPECT_EQ(list[3], "C:/C/z.cod");
    EXPECT_EQ(list[4], "");

    list[4] = "C:/D/w.cod";
    PutFirstInRecentList(list, 4, "C:/E/v.cod");
    EXPECT_EQ(list[1], "C:/E/v.cod");
    EXPECT_EQ(list[4], "C:/C/z.cod") << "the oldest entry drops out";

    // An empty name still takes the first place and pushes the rest down: "v", "x" and "y" are now
    // 2, 3 and 4, and "z" is gone.
    PutFirstInRecentList(list, 4, "");
    const auto items = RecentMenuItems(list, 4, "C:/B");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].first, 2) << "an empty first place is not shown; the others keep their numbers";
    EXPECT_EQ(items[0].second.rfind("&2 ", 0), 0u);
    // A limit above the ten places is capped.
    PutFirstInRecentList(list, 50, "/x.cod");
    EXPECT_EQ(list[1], "/x.cod");
}

// The arguments are the codebook's changed flag, its number of variables and the workspace's
// changed flag. An empty result means there is nothing to ask.
TEST(SaveQuestion, AsksOnlyWhenSomethingChanged) {
    EXPECT_FALSE(SaveQuestionText(false, 3, false));
    EXPECT_FALSE(SaveQuestionText(true, 0, false)) << "a changed empty codebook is not asked about";
    EXPECT_EQ(*SaveQuestionText(true, 2, false), "Codebook has changed!\r\nDo you want to save the changes?");
    EXPECT_EQ(*SaveQuestionText(false, 0, true),
              "Workspace has changed!\r\nDo you want to save the changes?");
    EXPECT_EQ(*SaveQuestionText(true, 1, true),
              "Codebook and workspace have changed!\r\nDo you want to save the changes?");
}

TEST(FitZoom, FitsThePageOrItsTextArea) {
    // The last argument 0 fits the text area, 12240 - 1440 - 1440 = 9360 wide, and 1 the whole
    // page. The plain ratio 9300 / 9360 would give 99, so the expected 96 shows that part of the
    // view's width is held back.
    EXPECT_EQ(FitZoom(9300, 12240, 1440, 1440, 0), 96);
    EXPECT_EQ(FitZoom(9300, 12240, 1440, 1440, 1), 73);
    // The margins use up the whole 2880, which would leave a division by zero; the result is empty
    // instead.
    EXPECT_FALSE(FitZoom(9300, 2880, 1440, 1440, 0)) << "no text width";
}

TEST(VariableNames, TypedAndPickedNames) {
    // What follows the last dot or blank is the name, which drops a leading number such as "12. ".
    // A hyphen does not separate.
    EXPECT_EQ(TypedVariableName("12. INCOME"), "INCOME");
    EXPECT_EQ(TypedVariableName("Q1.A"), "A");
    EXPECT_EQ(TypedVariableName("AGE GROUP"), "GROUP");
    EXPECT_EQ(TypedVariableName("AGE-2"), "AGE-2");
    // Each unfit character becomes its own underscore, so the blank and the bracket together give
    // two.
    EXPECT_EQ(NameFromSelection("Age (years)"), "Age__years_");
    EXPECT_EQ(VariableEntryText(12, "AGE"), "12. AGE");
    EXPECT_EQ(HtmlSafeVariableName("age group", 1), "age_group");
    // The number is used only when the name is empty. Blanks at the ends are trimmed before the
    // others turn into underscores, so "  X  " gives "X" and not "__X__".
    EXPECT_EQ(HtmlSafeVariableName("", 2), "Var2");
    EXPECT_EQ(HtmlSafeVariableName("Q.1", 3), "Q_1");
    EXPECT_EQ(HtmlSafeVariableName("  X  ", 4), "X");
}

TEST(DetailTexts, QuestionAndResponsesAreStoredNormalised) {
    EXPECT_EQ(StoredQuestionText("How old\r\nare you?"), "How old are you?");
    // "^^" ends a response in the stored form, so it may not stay inside a question and becomes a
    // blank.
    EXPECT_EQ(StoredQuestionText("  Tab^^x  "), "Tab x");
    // Every response gets its closing "^^", the last one too, and empty lines are dropped. An
    // empty text stays empty and gets no lone separator.
    EXPECT_EQ(StoredResponseText("1=Yes\r\n\r\n2=No"), "1=Yes^^2=No^^");
    EXPECT_EQ(StoredResponseText("1=Yes\n2=No\n"), "1=Yes^^2=No^^");
    EXPECT_EQ(StoredResponseText(""), "");
    EXPECT_EQ(StoredResponseText("\n\n1=A"), "1=A^^");
    EXPECT_EQ(ResponsesForMainText("1=Yes\r\n2=No\r\n"), "(1=Yes) (2=No)");
}

TEST(Pasting, CleanStringAndLines) {
    // One string for several rules: a lone line feed becomes CR LF, a tab two blanks, a run of
    // three blanks a line break, and a doubled line break a single one.
    std::string t = "a\nb\tc   d\r\n\r\ne   ";
    CleanString(t);
    EXPECT_EQ(t, "a\r\nb  c\r\nd\r\ne   ") << "a run at the very end stays";
    // "rest" has no line end and is not counted.
    const auto items = ParseValueLabels("one\r\ntwo\r\nrest");
    ASSERT_EQ(items.size(), 2u) << "only lines ended by CR LF";
    EXPECT_EQ(TrimJunk("__ x _"), "x");
    EXPECT_EQ(TrimJunk(""), "");
    // Here a run of blanks shrinks to two instead of breaking the line, as a question is kept on
    // one line.
    EXPECT_EQ(PastedQuestion("Age of respondent   in years"), "Age of respondent  in years");
    EXPECT_EQ(ViewerTextForScript("Q1 Age\nin years\tnow   next\r\n\r\nend"),
              "Q1 Age  in years  now  next  end")
        << "one line for the script box";
}

// Lines without codes are numbered from 1 and given a format; lines that bring codes keep them and
// get none. A bare number becomes its own label, a lone dash is dropped, and bullets such as "o"
// and "*" are removed before numbering.
TEST(Pasting, ValueLabelsGetCodesTheWayTheListNeeds) {
    struct Case {
        const char* selection;
        const char* text;
        const char* format;
    };
    const Case cases[] = {
        {"Male\nFemale\nOther", "1=Male\r\n2=Female\r\n3=Other\r\n", "N1"},
        {"1=Yes\n2=No", "1=Yes\r\n2=No\r\n", ""},
        {"1\n-\n2", "1=1\r\n2=2\r\n", ""},
        {"1. Male\n2. Female", "1=Male\r\n2=Female\r\n", ""},
        {"o Red\n* Blue", "1=Red\r\n2=Blue\r\n", "N1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        const PastedLabels p = PastedValueLabels(c.selection, true);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.format, c.format);
    }
    std::string twelve;
    for (int i = 0; i < 12; ++i)
        twelve += "Item\n";
    // The format is as wide as the highest code: 12 labels need two digits.
    EXPECT_EQ(PastedValueLabels(twelve, true).format, "N2");
    EXPECT_EQ(PastedValueLabels(twelve, false).format, "") << "a variable with a format keeps it";
}

TEST(FormSelection, NumbersAndRanges) {
    EXPECT_EQ(FormSelectionVariables("1-3 7"), (std::vector<int>{1, 2, 3, 7}));
    EXPECT_EQ(FormSelectionVariables("0"), std::vector<int>{});
    EXPECT_EQ(FormSelectionVariables("5-3"), std::vector<int>{});
    // A variable is taken once, at its first mention: 2 comes first, and the range 1-2 then adds
    // only 1. Zero and a backward range select nothing.
    EXPECT_EQ(FormSelectionVariables("2 2 1-2"), (std::vector<int>{2, 1}));
}

TEST(DesignWindowLoad, SetsTheSurveyConstants) {
    ResetSettings();
    ResetDesignWindow();
    // The settings must be filled in before the load, which copies the paper width and the link
    // text into the window's state.
    Settings().PaperWidth = 12240;
    Settings().HTML_DefaultLinkText = "Click here";
    LoadDesignWindowState();
    const DesignWindowState& s = DesignWindow();
    EXPECT_EQ(SectionHeaderLine(s.PrimarySettingsTitle),
              std::string(25, '/') + "  PRIMARY SETTINGS  " + std::string(25, '/'));
    EXPECT_EQ(s.HTMLName, "");
    EXPECT_EQ(s.Heading, "Survey Heading Goes Here");
    EXPECT_EQ(std::count(s.ScriptTagOpen.begin(), s.ScriptTagOpen.end(), '"'), 4);
    EXPECT_EQ(s.LinkText, "Click here");
    EXPECT_EQ(s.SavedPaperWidth, 12240);
    EXPECT_EQ(DefaultHTMLName("My Study"), "My_Study");
    // A name with a dot in it is left as it is, blanks included.
    EXPECT_EQ(DefaultHTMLName("My St.udy"), "My St.udy");

    Settings().PaperWidth = 9000; // a run's print options
    // Brings back the width saved at load time, so 9000 lasts only until this call.
    RestoreSavedPageSettings();
    EXPECT_EQ(Settings().PaperWidth, 12240);
    // Month, day, year, with one-digit numbers padded to two.
    EXPECT_EQ(DefaultBackupFolderName(2024, 3, 13), "Backup-03-13-2024");
}

TEST(AnalysisDoor, TheCodebooksProcedureFileAndANewText) {
    const std::pair<const char*, const char*> cases[] = {
        {"/s/Poll.cod", "/s/Poll.pro"},
        {"/s/Poll.COD", "/s/Poll.pro"},
        {"/s/Wave 2.1.cod", "/s/Wave 2.1.pro"},
        {"/s.dir/x.cod", "/s.dir/x.pro"},
        {"abc", ".pro"},
    };
    for (const auto& [codebook, procedure] : cases)
        EXPECT_EQ(ProcedureFileOfCodebook(codebook), procedure) << codebook;
    EXPECT_EQ(NewProcedureText("Poll"), "Study Poll\r\n");
    // The blank after "Study" stays even without a name.
    EXPECT_EQ(NewProcedureText(""), "Study \r\n");
}
