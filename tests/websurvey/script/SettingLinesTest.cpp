// Setting lines: every key kind read from a line, and the round trip of a
// whole settings section through the writer and the reader.
#include <gtest/gtest.h>

#include <functional>

#include "startup/Settings.h"
#include "websurvey/script/ScriptWriter.h"
#include "websurvey/script/SurveyScript.h"
#include "websurvey/script/SurveySettings.h"

namespace {

// One table row: a line, the way to fetch the setting it should change, and the expected text.
// Reading through a function lets a single table cover settings of different types, and lets a row
// join two settings with "|" when one line affects both.
struct LineCase {
    const char* line;
    std::function<std::string(const SurveySettings&)> read;
    const char* expected;
};

std::string N(int v) {
    return std::to_string(v);
}

TEST(SettingLines, EachKeyKindReadsItsValue) {
    using S = SurveySettings;
    const std::vector<LineCase> cases = {
        // yes/no: only "no" in any case is 0
        {"PageNumbers=no", [](const S& s) { return N(s.HTML_PageNumbers); }, "0"},
        {"PAGENUMBERS = NO", [](const S& s) { return N(s.HTML_PageNumbers); }, "0"},
        {"PageNumbers=", [](const S& s) { return N(s.HTML_PageNumbers); }, "1"},
        {"PageNumbers=0", [](const S& s) { return N(s.HTML_PageNumbers); }, "1"},
        {"pagenumbers=False", [](const S& s) { return N(s.HTML_PageNumbers); }, "1"},
        // whole numbers: leading number, halves to even
        {"HelpWindowWidth=400px", [](const S& s) { return N(s.HTML_HelpWindowWidth); }, "400"},
        {"HelpWindowWidth=abc", [](const S& s) { return N(s.HTML_HelpWindowWidth); }, "0"},
        {"HelpWindowWidth=2.5", [](const S& s) { return N(s.HTML_HelpWindowWidth); }, "2"},
        {"HelpWindowHeight=3.5", [](const S& s) { return N(s.HTML_HelpWindowHeight); }, "4"},
        {"HelpWindowWidth=99999", [](const S& s) { return N(s.HTML_HelpWindowWidth); }, "32767"},
        {"RestartSeconds=45", [](const S& s) { return N(s.RestartSeconds); }, "45"},
        // choices: another word leaves the value
        {"Cookie=Partial", [](const S& s) { return N(s.HTML_GiveCookie); }, "2"},
        {"Cookie=Yes", [](const S& s) { return N(s.HTML_GiveCookie); }, "3"},
        {"OnlyOnce=ID", [](const S& s) { return N(s.HTML_GiveCookie); }, "1"},
        {"Cookie=none", [](const S& s) { return N(s.HTML_GiveCookie); }, "0"},
        {"PasswordType=multiple", [](const S& s) { return N(s.HTML_PasswordType); }, "2"},
        {"EmailMe=Invalid", [](const S& s) { return N(s.HTML_EmailMe); }, "2"},
        {"KeepLog=both", [](const S& s) { return N(s.HTML_Log); }, "3"},
        {"TextBoxTextPosition=Bottom", [](const S& s) { return N(s.HTML_TextBoxTextPosition); }, "3"},
        // the two specials
        {"RadioTextPosition=Top", [](const S& s) { return N(s.HTML_RadioTextPosition); }, "-1"},
        {"RadioTextPosition=left", [](const S& s) { return N(s.HTML_RadioTextPosition); }, "0"},
        {"LargeTextBoxPosition=Center", [](const S& s) { return N(s.HTML_LargeTextBoxPosition); }, "0"},
        {"LargeTextBoxPosition=Left", [](const S& s) { return N(s.HTML_LargeTextBoxPosition); }, "-1"},
        // texts, trimmed; method in small letters
        {"  Heading =  My Survey  ", [](const S& s) { return s.Heading; }, "My Survey"},
        {"Method=Both", [](const S& s) { return s.HTML_Method; }, "both"},
        {"QBgColor=#FFEEDD", [](const S& s) { return s.HTML_Q_Bgcolor; }, "#FFEEDD"},
        {"HeadingBold=No", [](const S& s) { return N(s.HTML_Heading_Bold); }, "0"},
        {"RBarColor=#123456", [](const S& s) { return s.HTML_Bar_Color; }, "#123456"},
        {"IDField=", [](const S& s) { return s.HTML_IDField; }, "0"},
        // web folder and domain
        {"WebFolderURL=https://www.example.org/surveys",
         [](const S& s) { return s.HTML_WebFolderURL + "|" + s.WebDomain; },
         "https://www.example.org/surveys/|example.org"},
        {"WebFolderURL=", [](const S& s) { return s.HTML_WebFolderURL + "|" + s.WebDomain; }, "/|"},
        {"WebFolderURL=http://host.example/Page.HTM",
         [](const S& s) { return s.HTML_WebFolderURL + "|" + s.WebDomain; },
         "http://host.example/Page.HTM|old"},
        // server keys
        {"StorageFolder=c:\\data", [](const S& s) { return s.HTML_Directory; }, "c:\\data\\"},
        {"StorageFolder=/home/site/data", [](const S& s) { return s.HTML_Directory; }, "/home/site/data/"},
        {"ActionTag=/cgi-bin/", [](const S& s) { return s.HTML_CGI_Bin; }, "/cgi-bin"},
        {"~ ActionTag=/cgi-bin/", [](const S& s) { return s.HTML_CGI_Bin + "|" + s.HTML_Directory; }, "|./"},
        // unknown keys and lines without "=" change nothing but the storage default
        {"Nonsense=1", [](const S& s) { return s.HTML_Directory; }, "./"},
        {"HTMLName=survey", [](const S& s) { return s.HTML_Directory; }, ""},
        {"just words", [](const S& s) { return s.HTML_Directory + s.HTMLName; }, ""},
    };
    for (const LineCase& c : cases) {
        // Each line meets fresh settings, because one line can change more than its own key, such
        // as the storage folder or the domain.
        SurveySettings s;
        // Starts at a value other than 0, so that Cookie=none and OnlyOnce=ID have something to
        // change.
        s.HTML_GiveCookie = 3;
        // A marker that shows whether a line touched the domain: an empty WebFolderURL clears it,
        // while an address of a page leaves "old" in place.
        s.WebDomain = "old";
        ParseScriptSetting(s, c.line);
        EXPECT_EQ(c.read(s), c.expected) << c.line;
    }
}

TEST(SettingLines, ServerKeysAreIgnoredForTheHostingServiceAndForForeignStyleFiles) {
    ScriptSettingContext hosting;
    hosting.HostingServer = "Surveys.Example.NET";
    SurveySettings s;
    // The address has to be read before the server key, because the Perl line is judged by the web
    // folder the settings hold at that moment. The host matches although its capitals differ from
    // those in HostingServer.
    ParseScriptSetting(s, "WebFolderURL=https://surveys.example.net/ann/", hosting);
    ParseScriptSetting(s, "Perl=/usr/bin/perl", hosting);
    EXPECT_EQ(s.HTML_Perl, "");
    // The same settings now point to another server, and the Perl line that was ignored a moment
    // ago takes effect.
    ParseScriptSetting(s, "WebFolderURL=https://own.example.org/", hosting);
    ParseScriptSetting(s, "Perl=/usr/bin/perl", hosting);
    EXPECT_EQ(s.HTML_Perl, "/usr/bin/perl");

    ScriptSettingContext foreign;
    // The settings still hold the address that just let the Perl line through, so only this flag
    // can be what stops the next server key.
    foreign.SkipServerKeys = true;
    ParseScriptSetting(s, "MailProgram=/bin/sh -c evil", foreign);
    EXPECT_EQ(s.HTML_MailProgram, "");
}

// Gives every setting a value of its own, so that a value landing in the
// wrong setting shows.
SurveySettings Distinct() {
    SurveySettings s;
    int n = 0;
// The list macro applies this to every text setting it names, giving v1, v2 and so on, so a
// setting added to the list takes part in the round trip without a change here. The assignments
// further down must come later, because they replace the values that a script line could not carry
// in this form.
#define ORVALIS_DISTINCT_TEXT(name) s.name = "v" + std::to_string(++n);
    ORVALIS_SURVEY_TEXT_SETTINGS(ORVALIS_DISTINCT_TEXT)
#undef ORVALIS_DISTINCT_TEXT
#define ORVALIS_DISTINCT_FLAG(name) s.name = 1;
    ORVALIS_SURVEY_FLAG_SETTINGS(ORVALIS_DISTINCT_FLAG)
#undef ORVALIS_DISTINCT_FLAG
    s.HTML_HelpWindowWidth = 640;
    // Negative on purpose, to show that the sign survives writing and reading.
    s.HTML_HelpWindowHeight = -20;
    s.HTML_GiveCookie = 2;
    s.HTML_RadioTextPosition = -1;
    s.HTML_TextBoxTextPosition = 2;
    s.HTML_LargeTextBoxPosition = -1;
    s.HTML_PasswordType = 2;
    s.HTML_EmailMe = 3;
    s.HTML_Log = 1;
    // Has to be in small letters, since the reader lowers the case of the method and the
    // comparison would fail otherwise.
    s.HTML_Method = "email";
    s.HTML_WebFolderURL = "https://www.example.org/s/";
    // The value the reader fills in when a section gives no storage folder.
    s.HTML_Directory = "./";
    s.HTML_CGI_Bin.clear(); // server keys are never written
    s.HTML_ScriptFolder.clear();
    s.HTML_Perl.clear();
    s.HTML_MailProgram.clear();
    s.HTML_SMTPMailServer.clear();
    s.HTMLName = "study";
    s.Heading = "Heading text";
    s.FootnoteURL = "https://example.org/more";
    s.RestartSeconds = 30;
    s.HTML_Password = "secret";
    return s;
}

// Writes distinct settings to a script, reads them into fresh settings and compares the whole.
// Differences that are intended are put into the expected value or copied over beforehand, so any
// other mismatch means that a key is written, read or assigned wrongly.
TEST(SettingLines, AWrittenScriptReadsBackToTheSameSettings) {
    const SurveySettings original = Distinct();
    // New sections carry a fixed password type and a restart time of 0, so the FixScript call
    // below is needed before they can equal the original.
    ScriptSections sections{MakePrimary(original), MakeAdvancedSettings(original),
                            SectionTitleLine(kCreationSectionTitle) + "\r\n"};
    FixScript(sections, original); // the real password method and restart time

    SurveySettings read;
    // What no line carries: settings of the settings file only, and the
    // password, which stays in the store.
    read.HTML_OtherText = original.HTML_OtherText;
    read.HTML_UseVNumber = original.HTML_UseVNumber;
    read.HTML_CGISubstitutionType = original.HTML_CGISubstitutionType;
    read.HTML_Slider_Style = original.HTML_Slider_Style;
    read.HTML_Slider_Low = original.HTML_Slider_Low;
    read.HTML_Slider_Mid = original.HTML_Slider_Mid;
    read.HTML_Slider_High = original.HTML_Slider_High;
    read.HTML_SecureCutter = original.HTML_SecureCutter;
    read.HTML_AllowCrossSite = original.HTML_AllowCrossSite;
    read.HTML_Password = original.HTML_Password;
    ApplySettingsSections(read, ScriptLines(sections), {});

    SurveySettings expected = original;
    expected.WebDomain = "example.org";
    expected.LinkText = original.HTML_DefaultLinkText; // written under LinkText
    // Takes the default link text out of the comparison, because its value went into LinkText on
    // reading. The next check states separately that the setting itself stays empty.
    expected.HTML_DefaultLinkText = read.HTML_DefaultLinkText;
    EXPECT_EQ(read.HTML_DefaultLinkText, "");
    EXPECT_TRUE(read == expected);
    // Spot checks that say which value went astray when the whole differs.
    EXPECT_EQ(read.HTML_R_BorderColor, original.HTML_R_BorderColor);
    EXPECT_EQ(read.HTML_PasswordType, 2);
    EXPECT_EQ(read.RestartSeconds, 30);
    EXPECT_EQ(read.HTML_HelpWindowHeight, -20);
    EXPECT_EQ(sections.Advanced.find("secret"), std::string::npos);
    // The Password line is present, but holds the placeholder instead of the password. The line
    // ends on both sides make sure that the placeholder is the entire value.
    EXPECT_NE(sections.Advanced.find(std::string("\r\nPassword=") + std::string(kSurveyPasswordPlaceholder) +
                                     "\r\n"),
              std::string::npos);
}

TEST(SettingLines, DefaultsComeFromTheProgramSettingsButNotThePassword) {
    SettingsValues program;
    program.HTML_Q_FontFace = "Arial";
    // The flag must arrive as -1 and not be turned into 1.
    program.HTML_PageNumbers = -1;
    // The program's stored password must not become part of a new survey, although the other
    // settings here are taken over.
    program.HTML_Password = "stored";
    // Arrives under another name: the program's default link text becomes the survey's LinkText.
    program.HTML_DefaultLinkText = "More";
    const SurveySettings s = DefaultSurveySettings(program);
    EXPECT_EQ(s.HTML_Q_FontFace, "Arial");
    EXPECT_EQ(s.HTML_PageNumbers, -1);
    EXPECT_EQ(s.HTML_Password, "");
    EXPECT_EQ(s.LinkText, "More");
}

} // namespace
