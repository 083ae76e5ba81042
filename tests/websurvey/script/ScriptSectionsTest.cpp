// Cutting a script into its sections, the line array, and writing the
// settings back into a hand-written script without losing its text.
#include <gtest/gtest.h>

#include "base/SafeFile.h"
#include "support/TempDir.h"
#include "websurvey/script/ScriptWriter.h"
#include "websurvey/script/SurveyScript.h"
#include "websurvey/script/SurveySettings.h"

namespace {

// The titles are built with SectionTitleLine plus a CRLF because the tests compare sections byte
// for byte. Each section's text includes its own title line, so these strings are also the first
// line of every expected section.
const std::string kPrimaryTitle = SectionTitleLine(kPrimarySectionTitle) + "\r\n";
const std::string kAdvancedTitle = SectionTitleLine(kAdvancedSectionTitle) + "\r\n";
const std::string kCreationTitle = SectionTitleLine(kCreationSectionTitle) + "\r\n";

// Recognisable contents for a section set that already exists. A refused cut must still compare
// equal to this, and a cut of the creation section alone must leave the first two strings as they
// are.
ScriptSections Old() {
    return {"old primary\r\n", "old advanced\r\n", "old creation\r\n"};
}

// A title may be written as SectionTitleLine gives it, with another number of slashes, or bare.
// Each section starts at its title and runs up to the next one, so the three parts joined give the
// input back unchanged.
TEST(ScriptSections, AWholeScriptIsCutAtItsTitleLines) {
    const std::string p = kPrimaryTitle + "HTMLName=a\r\n";
    const std::string a = "/// ADVANCED SETTINGS ///\r\nCache=No\r\n";
    // Without a line end on purpose: the cut has to hand the last line over as typed and not
    // complete it.
    const std::string c = "SURVEY CREATION\r\nRadio Q1";
    ScriptSections s = Old();
    ASSERT_TRUE(CutIntoSections(p + a + c, true, s).Ok);
    EXPECT_EQ(s.Primary, p);
    EXPECT_EQ(s.Advanced, a);
    EXPECT_EQ(s.Creation, c);
    // The flag has the same meaning as in CutIntoSections: true stands for the three sections
    // joined, false for survey creation alone. What is shown under one flag can therefore be cut
    // again under the same flag.
    EXPECT_EQ(TextToShow(s, true), p + a + c);
    EXPECT_EQ(TextToShow(s, false), c);
}

// A cut is all or nothing. If a title is absent or out of order, or text stands where no section
// would take it, the call must fail before it assigns any section.
TEST(ScriptSections, TextsThatWouldLoseEditsAreRefusedAndChangeNothing) {
    struct Case {
        std::string text;
        bool whole;
        std::string messagePart;
    };
    // Each case names the part of the message that tells the user what is wrong. An absent title
    // is reported by its words, as in the first case, where ADVANCED SETTINGS is left out. A
    // creation title in small letters counts as absent too. Titles that are present but swapped
    // are reported as a matter of order.
    const std::vector<Case> cases = {
        {kPrimaryTitle + "HTMLName=a\r\n" + kCreationTitle, true, "ADVANCED SETTINGS"},
        {kPrimaryTitle + kAdvancedTitle + "Cache=No\r\n", true, "SURVEY CREATION"},
        {kPrimaryTitle + kAdvancedTitle + "///// survey creation /////\r\n", true, "SURVEY CREATION"},
        {kPrimaryTitle + kCreationTitle + kAdvancedTitle, true, "order"},
        // a heading that holds the title words is no title
        {kPrimaryTitle + "Heading=ADVANCED SETTINGS and SURVEY CREATION\r\n", true, "ADVANCED SETTINGS"},
        // survey creation alone: lines typed above its title
        {"Radio Q9\r\n" + kCreationTitle + "Radio Q1\r\n", false, "would be lost"},
    };
    for (const Case& c : cases) {
        // Filled anew for each case, so a section damaged by one case cannot show up as a failure
        // of the next.
        ScriptSections s = Old();
        const CutResult cut = CutIntoSections(c.text, c.whole, s);
        EXPECT_FALSE(cut.Ok) << c.text;
        EXPECT_NE(cut.Message.find(c.messagePart), std::string::npos) << cut.Message;
        EXPECT_TRUE(s == Old()) << c.text;
    }
}

// With the whole flag false only Creation may be assigned. The blank line above the title is
// dropped without complaint, since no typed text goes with it, whereas "Radio Q9" in that place is
// refused in the test above.
TEST(ScriptSections, SurveyCreationAloneChangesOnlyThatSection) {
    ScriptSections s = Old();
    ASSERT_TRUE(CutIntoSections("\r\n" + kCreationTitle + "Radio Q2\r\n", false, s).Ok);
    EXPECT_EQ(s.Primary, "old primary\r\n");
    EXPECT_EQ(s.Advanced, "old advanced\r\n");
    EXPECT_EQ(s.Creation, kCreationTitle + "Radio Q2\r\n");
    // An empty text is accepted but does not empty the section: Creation keeps what the cut before
    // it stored.
    ASSERT_TRUE(CutIntoSections("", false, s).Ok);
    EXPECT_EQ(s.Creation, kCreationTitle + "Radio Q2\r\n");
}

TEST(ScriptSections, TheLastLineCountsWithoutALineEnd) {
    ScriptSections s;
    ASSERT_TRUE(CutIntoSections(kPrimaryTitle + "  HTMLName=a  \r\n\r\n" + kAdvancedTitle + kCreationTitle +
                                    "\tRadio Q1\r\nPOPUP END",
                                true, s)
                    .Ok);
    // Six lines come from seven in the text: the blank line is dropped, which puts the three
    // titles at 0, 2 and 3. Spaces around HTMLName=a are trimmed away, and POPUP END is kept
    // although the text stops right after it.
    const std::vector<std::string> lines = ScriptLines(s);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "HTMLName=a");
    EXPECT_EQ(lines[4], "\tRadio Q1"); // tabs stay
    EXPECT_EQ(lines[5], "POPUP END");
}

// The line array runs through all three sections, so ApplySettingsSections has to leave out what
// follows the creation title. If it read on, Heading=Later would overwrite First.
TEST(ScriptSections, SettingLinesOfTheCreationSectionWaitForTheGenerator) {
    ScriptSections s{kPrimaryTitle + "Heading=First\r\n", kAdvancedTitle,
                     kCreationTitle + "Heading=Later\r\nRadio Q1\r\n"};
    SurveySettings settings;
    ApplySettingsSections(settings, ScriptLines(s), {});
    EXPECT_EQ(settings.Heading, "First");
}

TEST(ScriptSections, ScriptPathAndLineEnds) {
    // The folder of the codebook wins over the second argument, which serves only a bare file name
    // such as demo.cod. In /data/v1.2/demo the dot belongs to the folder, so nothing is cut off
    // and the extension is simply added.
    EXPECT_EQ(ScriptPathFor("/data/study/demo.cod", "/p"), "/data/study/demo.script");
    EXPECT_EQ(ScriptPathFor("/data/v1.2/demo", "/p"), "/data/v1.2/demo.script");
    EXPECT_EQ(ScriptPathFor("demo.cod", "/p"), "/p/demo.script");
    // A lone LF, a CRLF and a lone CR each become one CRLF. The pair already present must not be
    // doubled.
    EXPECT_EQ(WithCrLf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
}

TEST(ScriptSections, SavingKeepsOneLineEndAndLeavesTheOldFileOnFailure) {
    TempDir dir;
    const std::string path = dir.File("demo.script");
    ScriptSections s{kPrimaryTitle, kAdvancedTitle, kCreationTitle + "Radio Q1"};
    ASSERT_TRUE(WriteScriptFile(path, s).Ok);
    // Written a second time from the same sections, to show that line ends do not pile up: the
    // file holds the joined text plus one CRLF, and the sections themselves still end without it.
    ASSERT_TRUE(WriteScriptFile(path, s).Ok);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, text));
    EXPECT_EQ(text, s.Joined() + "\r\n");
    // The folder does not exist in the fresh temporary directory. The failure has to come back as
    // a result with a message for the user.
    const FileResult failed = WriteScriptFile(dir.File("missing/folder/demo.script"), s);
    EXPECT_FALSE(failed.Ok);
    EXPECT_FALSE(failed.Message.empty());
}

TEST(ScriptWriter, ChangeScriptSettingReplacesOnlyTheValueOfALineStartingWithTheKey) {
    // Each line tests one matching rule. HEADING matches in any case and keeps its spelling;
    // RepeatHeading contains "Heading=" but must not be taken for it; "No trailing words" is
    // replaced up to the line end. "Cache =No" has a space before the equals sign, so it does not
    // count as the key, and Cache is appended with a note.
    std::string section = "HEADING=old text\r\n"
                          "RepeatHeading=Yes\r\n"
                          "* a note of the user\r\n"
                          "\r\n"
                          "pagenumbers=No trailing words\r\n"
                          "Cache =No\r\n";
    ChangeScriptSetting(section, "Heading", "New");
    ChangeScriptSetting(section, "PageNumbers", "Yes");
    ChangeScriptSetting(section, "RepeatHeading", "No");
    ChangeScriptSetting(section, "Cache", "Yes");
    EXPECT_EQ(section, "HEADING=New\r\n"
                       "RepeatHeading=No\r\n"
                       "* a note of the user\r\n"
                       "\r\n"
                       "pagenumbers=Yes\r\n"
                       "Cache =No\r\n"
                       "\r\n* The next line was missing from the script\r\nCache=Yes\r\n");
    // Added once: the key is found the next time.
    ChangeScriptSetting(section, "Cache", "No");
    // First and last occurrence are the same, so the note stands there once. The comparison above
    // has already proved that it is present.
    EXPECT_EQ(section.find("missing"), section.rfind("missing"));
    EXPECT_NE(section.find("\r\nCache=No\r\n"), std::string::npos);
    // The last line without a line end, and a key on the second character.
    std::string tail = " Index=No";
    ChangeScriptSetting(tail, "Index", "Yes");
    EXPECT_EQ(tail, " Index=Yes");
}

// FixScript changes values in place and appends the keys it does not find. Notes, separators, the
// user's spelling of keys and lines switched off with "~" have to survive, and the creation
// section is not touched.
TEST(ScriptWriter, FixScriptKeepsAHandWrittenScriptsText) {
    ScriptSections s{kPrimaryTitle + "* my notes\r\nhtmlname=old\r\nFinishURL= \r\nCookie=No\r\n",
                     kAdvancedTitle + "----- mine -----\r\nPASSWORDTYPE=Single\r\n~ Perl=/usr/bin/perl\r\n",
                     kCreationTitle + "Radio Q1\r\n"};
    SurveySettings settings;
    settings.HTMLName = "new";
    settings.HTML_FinishURL = "https://example.org/done";
    // FixScript writes the value 0 as "None", replacing the "No" in the script. MakePrimary writes
    // "No" for the same value, as the next test shows.
    settings.HTML_GiveCookie = 0;
    settings.HTML_PasswordType = 1;
    settings.HTML_Password = "pw";
    FixScript(s, settings);
    // A search from position 0 backwards can match only at the start, so this is a "starts with"
    // check. The rest is left open because keys missing from the section are appended behind it.
    EXPECT_EQ(s.Primary.rfind(kPrimaryTitle +
                                  "* my notes\r\nhtmlname=new\r\nFinishURL=https://example.org/done\r\n"
                                  "Cookie=None\r\n",
                              0),
              0u)
        << s.Primary;
    EXPECT_NE(s.Advanced.find("----- mine -----\r\nPASSWORDTYPE=Single\r\n~ Perl=/usr/bin/perl\r\n"),
              std::string::npos);
    EXPECT_NE(s.Advanced.find("* The next line was missing from the script\r\nRepeatBannerImage=No\r\n"),
              std::string::npos);
    // The password is set in the settings, yet its text must not reach the script.
    EXPECT_EQ(s.Advanced.find("pw"), std::string::npos);
    EXPECT_EQ(s.Creation, kCreationTitle + "Radio Q1\r\n");
}

// New sections ignore the real restart time and password type: 30 and 2 are set here, but 0 and
// None are written. FixScript puts the real values in afterwards, which the round trip in the
// setting line tests relies on.
TEST(ScriptWriter, NewSectionsStartWithFixedPasswordAndRestartValues) {
    SurveySettings s;
    s.HTML_PasswordType = 2;
    s.RestartSeconds = 30;
    s.HTML_GiveCookie = 0;
    const std::string advanced = MakeAdvancedSettings(s);
    EXPECT_NE(advanced.find("\r\nRestartSeconds=0\r\n"), std::string::npos);
    EXPECT_NE(advanced.find("----- Passwords -----\r\n\r\nPasswordType=None\r\n\r\nLoginBannerImage="),
              std::string::npos);
    // Server keys are written switched off, with "~ " before an empty value, so that reading the
    // section back sets none of them.
    EXPECT_NE(advanced.find("----- Server Overrides -----\r\n\r\n~ ActionTag=\r\n~ ScriptFolder=\r\n~ "
                            "StorageFolder=\r\n~ Perl=\r\n~ MailProgram=\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(advanced.substr(advanced.size() - 5), "=\r\n\r\n");
    const std::string primary = MakePrimary(s);
    EXPECT_EQ(primary, kPrimaryTitle +
                           "\r\nHTMLName=\r\nBannerImage=\r\nHeading=\r\nFinishText=\r\nFinishURL= \r\n"
                           "Cookie=No\r\nIPControl=No\r\nWebFolderURL=\r\n\r\n");
}

TEST(ScriptWriter, StyleTags) {
    struct Case {
        int b, u, i;
        const char* open;
        const char* close;
    };
    // The arguments come as bold, underline, italic, but the tags open as bold, italic, underline
    // and close in reverse to nest properly. Any value other than 0 switches a style on, so -1
    // works like 1.
    for (const Case& c : {Case{1, 0, 0, "<b>", "</b>"}, Case{0, 1, 1, "<i><u>", "</u></i>"},
                          Case{-1, 1, 1, "<b><i><u>", "</u></i></b>"}, Case{0, 0, 0, "", ""}}) {
        std::string open, close;
        BuildStyleTags(c.b, c.u, c.i, open, close);
        EXPECT_EQ(open, c.open);
        EXPECT_EQ(close, c.close);
    }
}

TEST(StyleFiles, CarryNoPasswordsAndLoadingOneLeavesThePrimarySettings) {
    SurveySettings survey;
    survey.HTML_PasswordType = 1;
    survey.HTML_Password = "secret";
    survey.HTML_PasswordFile = "/home/u/pw.txt";
    survey.HTML_PasswordField = "Password";
    survey.HTML_IDField = "ID";
    survey.RestartSeconds = 30;
    survey.HTML_Q_FontFace = "Verdana";
    const std::string style = MakeStyleFileText(survey);
    // The line end in front of each key makes the match start at a line, so "Password=" cannot be
    // satisfied by the tail of a longer key. The survey has real login values, and each one must
    // be replaced by its neutral form.
    for (const char* line : {"\r\nRestartSeconds=0\r\n", "\r\nPasswordType=None\r\n", "\r\nPassword=\r\n",
                             "\r\nPasswordFile=\r\n", "\r\nPasswordField=\r\n", "\r\nIDField=0\r\n"})
        EXPECT_NE(style.find(line), std::string::npos) << line;
    EXPECT_EQ(style.find("HTMLName="), std::string::npos);
    EXPECT_EQ(style.substr(style.size() - 4), "\r\n\r\n");

    TempDir dir;
    const std::string path = dir.Write("look.style", style);
    // This survey differs from the style file in both groups. Its name and heading survive because
    // the file has no lines for them, while its login values are cleared because the file carries
    // those keys with None or an empty value.
    SurveySettings other;
    other.HTMLName = "other";
    other.Heading = "Other heading";
    other.HTML_PasswordType = 2;
    other.HTML_Password = "kept elsewhere";
    other.HTML_PasswordFile = "list.txt";
    ASSERT_TRUE(ReadStyleFile(other, path, {}));
    EXPECT_EQ(other.HTMLName, "other");
    EXPECT_EQ(other.Heading, "Other heading");
    EXPECT_EQ(other.HTML_PasswordType, 0);
    EXPECT_EQ(other.HTML_PasswordFile, "");
    EXPECT_EQ(other.HTML_Password, "");
    EXPECT_EQ(other.HTML_Q_FontFace, "Verdana");
    std::string error;
    // The error text is an optional last argument: the successful call above leaves it out, and
    // here it must be filled when the file is absent.
    EXPECT_FALSE(ReadStyleFile(other, dir.File("none.style"), {}, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
