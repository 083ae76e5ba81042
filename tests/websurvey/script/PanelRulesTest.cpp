// The rules behind the script panel, its context menu, the preview's page
// list, the help topics and the sample pages.
#include <gtest/gtest.h>

#include "base/SafeFile.h"
#include "startup/SecretStore.h"
#include "support/TempDir.h"
#include "websurvey/script/SamplePages.h"
#include "websurvey/script/ScriptPanelRules.h"
#include "websurvey/script/SurveyPasswords.h"
#include "websurvey/script/SurveyScript.h"
#include "websurvey/script/SurveySettings.h"

namespace {

// These tests pin down the text rules behind the script panel, mostly by passing short strings to
// free functions and comparing the exact result. They follow a script line from the click through
// the setting it offers to the value written back, then cover help anchors, browser targets,
// preview file names and the sample pages. The password tests at the end cover storing, removal
// from the script and hashing. Files are needed only for the password store and the keyword help
// page.
TEST(ScriptPanelRules, StudyNames) {
    for (const char* good : {"demo", "my-study.v2", "a_b~c", "quote\"d"})
        EXPECT_TRUE(StudyNameAllowed(good)) << good;
    for (const char* bad : {"my study", "a#b", "a|b", "a\\b", "a;b", "x?"})
        EXPECT_FALSE(StudyNameAllowed(bad)) << bad;
}

TEST(ScriptPanelRules, TheClickedLineAndTitleLines) {
    const std::string text = "HTMLName=a\r\n/////  PRIMARY SETTINGS  /////\r\nBannerImage=x.gif\r\nlast";
    // Offset 14 lies in the slashes of the title line, which begins at 12. A title line is
    // returned as its section's short name, not as its raw text.
    ScriptLine line = ScriptLineAt(text, 14);
    EXPECT_EQ(line.text, "Primary");
    line = ScriptLineAt(text, text.find("Banner"));
    EXPECT_EQ(line.text, "BannerImage=x.gif");
    // The start and end offsets enclose the line without its break, so the line can be replaced in
    // place.
    EXPECT_EQ(text.substr(line.start, line.end - line.start), "BannerImage=x.gif");
    // A cursor behind the last character still belongs to the last line, even though no line break
    // follows.
    line = ScriptLineAt(text, text.size());
    EXPECT_EQ(line.text, "last");
    // The second line begins at 70001, beyond what 16 bits can hold, and it is set off by a bare
    // line feed instead of CR LF.
    line = ScriptLineAt(std::string(70000, 'a') + "\nkey=v", 70003);
    EXPECT_EQ(line.text, "key=v");
}

TEST(ScriptPanelRules, WhatTheSettingItemOffers) {
    struct Case {
        const char* line;
        SettingKind kind;
        const char* caption;
    };
    // The key must start the line and touch the equals sign, so a blank on either side of it gives
    // None, while "image=" shows that small letters are accepted. For WebFolderURL the address
    // decides: a private folder is offered when its host is the given one, with or without www and
    // in any letter case, or the other address listed here.
    for (const Case& c :
         {Case{"BannerImage=a.gif", SettingKind::Image, "Select Image"},
          Case{"image=", SettingKind::Image, "Select Image"},
          Case{"BannerImage =a.gif", SettingKind::None, "Settings"},
          Case{" BannerImage=a.gif", SettingKind::None, "Settings"},
          Case{"LoginWallpaper=", SettingKind::Wallpaper, "Select Wallpaper"},
          Case{"RBarColor=#000000", SettingKind::Color, "Select Color"},
          Case{"PasswordFile=", SettingKind::PasswordFile, "Select Password File"},
          Case{"WebFolderURL=https://own.example.org/", SettingKind::None, "Settings"},
          Case{"WebFolderURL=https://www.host.example/ann/", SettingKind::PrivateFolder,
               "Select Private Folder"},
          Case{"WebFolderURL=http://orvalis.example/", SettingKind::PrivateFolder, "Select Private Folder"},
          Case{"Radio Q1", SettingKind::None, "Settings"}}) {
        const SettingChoice choice = SettingChoiceFor(c.line, "HOST.example");
        EXPECT_EQ(choice.kind, c.kind) << c.line;
        EXPECT_EQ(choice.caption, c.caption) << c.line;
    }
    // An empty host name must not match every address.
    EXPECT_EQ(SettingChoiceFor("WebFolderURL=http://x/", "").kind, SettingKind::None);
}

TEST(ScriptPanelRules, ValuesWrittenIntoTheLine) {
    EXPECT_EQ(AppendImageToValue("", "/p/a.gif"), "/p/a.gif");
    EXPECT_EQ(AppendImageToValue("a.gif", "/p/b.gif"), "a.gif;/p/b.gif");
    // A separator already at the end is not doubled.
    EXPECT_EQ(AppendImageToValue("a.gif;", "/p/b.gif"), "a.gif;/p/b.gif");
    EXPECT_EQ(AddToImageList("  ", "/p/a.gif"), "/p/a.gif");
    EXPECT_EQ(AddToImageList("/p/a.gif", "/p/b.gif"), "/p/a.gif; /p/b.gif");
    // An image already in the list is not added again. Paths are compared without regard to letter
    // case, and the spelling already there stays.
    EXPECT_EQ(AddToImageList("/p/A.GIF; /p/b.gif", "/p/a.gif"), "/p/A.GIF; /p/b.gif");
    // Everything before the equals sign is kept, including the key's spelling and the blank; the
    // blank after it goes with the old value.
    EXPECT_EQ(LineWithValue("bannerImage = old", "new"), "bannerImage =new");
    EXPECT_EQ(SettingValueOf("Key=  v w  "), "v w");
    // The scheme of the old address is kept. With https the result gets www even if the old
    // address had none; with http it gets www only if the old one had it.
    EXPECT_EQ(PrivateFolderValue("https://host/x", "host.example", "ann"), "https://www.host.example/ann/");
    EXPECT_EQ(PrivateFolderValue("http://host/x", "host.example", "ann"), "http://host.example/ann/");
    EXPECT_EQ(PrivateFolderValue("http://www.host/x", "host.example", "ann"), "http://www.host.example/ann/");
}

TEST(ScriptPanelRules, HelpKeywordsCaptionsAndAnchors) {
    EXPECT_EQ(HelpKeywordFor("BannerImage=a.gif"), "BannerImage");
    // The leading "~ " is skipped, and the keyword ends at the equals sign or, as in the next
    // check, at the first blank.
    EXPECT_EQ(HelpKeywordFor("~ ActionTag="), "ActionTag");
    EXPECT_EQ(HelpKeywordFor("Radio (2) Q1"), "Radio");
    EXPECT_EQ(HelpKeywordFor("Primary"), "Primary");
    EXPECT_EQ(HelpKeywordFor(""), "");
    EXPECT_EQ(HelpCaptionFor("BannerImage"), "Help: BannerImage");
    EXPECT_EQ(HelpAnchorFor("BannerImage"), "bannerimage");
    EXPECT_EQ(HelpCaptionFor(""), "HTML Help");
}

TEST(ScriptPanelRules, LocalAndOnlineTargets) {
    const std::string primary = "HTMLName= survey \r\nWebFolderURL=https://example.org/s\r\n";
    BrowserTarget online = MakeBrowserTarget(true, primary, "demo", "/p", "", false);
    ASSERT_TRUE(online.ok);
    EXPECT_EQ(online.target, "https://example.org/s/survey.htm");
    // Without HTMLName the study name is used. The key is found in small letters too, and the
    // slash already present is not doubled.
    EXPECT_EQ(
        MakeBrowserTarget(true, "webfolderurl=https://example.org/s/\r\n", "demo", "/p", "", false).target,
        "https://example.org/s/demo.htm");
    // Only web addresses may be opened online, so a file: address is refused.
    BrowserTarget bad = MakeBrowserTarget(true, "WebFolderURL=file:///etc\r\n", "demo", "/p", "", false);
    EXPECT_FALSE(bad.ok);
    BrowserTarget missing = MakeBrowserTarget(true, "HTMLName=x\r\n", "demo", "/p", "", false);
    EXPECT_EQ(missing.error, "WebFolderURL= is missing from the primary settings.");

    // Offline, the last argument chooses between the folder itself and the first page in it,
    // survey_1.htm. A page path given as the fifth argument takes precedence over the one built
    // from folder and name.
    EXPECT_EQ(MakeBrowserTarget(false, primary, "demo", "/p", "", false).target, "/p");
    EXPECT_EQ(MakeBrowserTarget(false, primary, "demo", "/p", "", true).target, "/p/survey_1.htm");
    EXPECT_EQ(MakeBrowserTarget(false, primary, "demo", "/p", "/out/s_1.htm", true).target, "/out/s_1.htm");
    EXPECT_TRUE(IsWebAddress("HTTPS://x.org"));
    EXPECT_FALSE(IsWebAddress("javascript:alert(1)"));
    // A scheme without a host behind it is not an address.
    EXPECT_FALSE(IsWebAddress("http://"));
}

TEST(PreviewPages, MenuListsAndFiles) {
    // The page count of 3 lists four pages, one more than the number given. Separators stand only
    // between groups that exist, so with no login, popup or help page the list below has none.
    const std::vector<std::string> all = PreviewMenuCaptions(1, 3, 1, 2);
    const std::vector<std::string> expected = {"Login", "-",       "Page 1", "Page 2", "Page 3", "Page 4",
                                               "-",     "Popup 1", "-",      "Help 1", "Help 2"};
    EXPECT_EQ(all, expected);
    EXPECT_EQ(PreviewMenuCaptions(0, 1, 0, 0), (std::vector<std::string>{"Page 1", "Page 2"}));
    struct Case {
        const char* caption;
        const char* file;
    };
    // The caption alone carries the kind and number of a page. Login has no number and maps to the
    // bare survey name, while the others add theirs, so "Page 3" becomes s_3.htm.
    for (const Case& c : {Case{"Login", "s.htm"}, Case{"Page 3", "s_3.htm"},
                          Case{"Popup 12", "s_popup12.htm"}, Case{"Help 2", "s_help2.htm"}}) {
        const PreviewPage page = PreviewPageFor(c.caption);
        EXPECT_EQ(PreviewFileName(page, "s"), c.file) << c.caption;
        EXPECT_EQ(PreviewCaption(page, "s"), std::string("Preview: ") + c.file);
    }
    EXPECT_EQ(PreviewPageFor("Login").number, 0);
}

TEST(HelpTopicsTable, EveryRowHasATitleAndAnAnchorInSmallLetters) {
    int rows = 0;
    for (const HelpTopic& t : HelpTopics()) {
        // Menu separators have no title or anchor to check and are not counted as rows.
        if (t.menuPath.back() == "-") continue;
        ++rows;
        EXPECT_FALSE(t.title.empty());
        // An anchor that HelpAnchorFor leaves unchanged is already in the form that lookups
        // produce.
        EXPECT_EQ(t.anchor, HelpAnchorFor(t.anchor));
    }
    EXPECT_EQ(HelpTopics().front().anchor, "basicprocedure");
    EXPECT_EQ(HelpTopics().back().anchor, "piping");
    EXPECT_GT(rows, 30);
}

TEST(SamplePages, GlobalWidthKeepsOnePercentSign) {
    SurveySettings s;
    // Each row holds the stored value, the value shown for editing and the value written back. The
    // percent sign is taken off on loading and added on storing; an empty width is shown as 100
    // and so comes back as 100%.
    for (auto [stored, shown, back] : {std::tuple{"85%", "85", "85%"}, std::tuple{"", "100", "100%"}}) {
        s.HTML_G_Width = stored;
        PageStyle style = LoadPageStyle(s);
        EXPECT_EQ(style.objects[kGlobalPage].Width, shown);
        SurveySettings out;
        StorePageStyle(style, out);
        EXPECT_EQ(out.HTML_G_Width, back);
    }
    PageStyle style;
    // A percent sign typed by the user must not become "90%%".
    style.objects[kGlobalPage].Width = "90%";
    SurveySettings out;
    StorePageStyle(style, out);
    EXPECT_EQ(out.HTML_G_Width, "90%");
}

TEST(SamplePages, PageSampleBodyBannerAndObjects) {
    SurveySettings s;
    // The &H form must reach the page as #FFEE00, with the digits in the same order.
    s.HTML_G_Bgcolor = "&HFFEE00";
    s.HTML_Heading_Bold = 1;
    s.HTML_Heading_FontFace = "Arial";
    s.HTML_Heading_FontSize = "18";
    s.HTML_Heading_Color = "#000080";
    s.HTML_Heading_Justification = "center";
    PageStyle style = LoadPageStyle(s);
    std::string page = MakeSample(style, "");
    EXPECT_NE(page.find("<body bgcolor=\"#FFEE00\">"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>\r\n<br />\r\n<p><a name=\"Heading_Bookmark\"></a></p>"), std::string::npos);
    EXPECT_NE(page.find("<p align=\"center\"><font style=\"font-family: Arial; font-size: 18pt; color: "
                        "#000080;\"><b>Heading</b></font></p>"),
              std::string::npos);
    EXPECT_NE(page.find("Matrix Bar Color"), std::string::npos);
    // A wallpaper takes the place of the background colour on this page, so the bgcolor attribute
    // must disappear.
    style.objects[kGlobalPage].Wallpaper = "/p/w.jpg";
    // The semicolon at the end must not produce a third, empty image. The wallpaper address has
    // four slashes and the image addresses three; the checks expect exactly that.
    page = MakeSample(style, "/p/a.gif; /p/b.gif;");
    EXPECT_NE(page.find("<body background = \"file:////p/w.jpg\">"), std::string::npos);
    EXPECT_EQ(page.find("bgcolor=\"#FFEE00\""), std::string::npos);
    EXPECT_NE(page.find("<p align=\"center\"><img src=\"file:///p/a.gif\" />&nbsp;&nbsp;<img "
                        "src=\"file:///p/b.gif\" />&nbsp;&nbsp;</p>"),
              std::string::npos);
    // The arguments are border width, border colour, cell padding, cell spacing and table width,
    // the last without its percent sign.
    EXPECT_EQ(MakeTableStart("1", "#FF0000", "2", "3", "80"),
              "<table style=\"border-color: #FF0000;\" border=\"1\" cellpadding=\"2\" cellspacing=\"3\" "
              "width=\"80%\">");
}

TEST(SamplePages, LoginSampleReplacesEachMarkerOnce) {
    // HTML_ShowLink stands twice at the end on purpose: only the first is replaced, and the check
    // below expects the second to remain as plain text.
    const std::string tmpl =
        "<body HTML_LoginBody><a name=\"Top\"></a>HTML_LoginBannerImage<h1 "
        "face=HTML_Heading_FontFace>HTML_LoginText</h1><form action='HTML_Action'>"
        "HTML_PasswordText<input value='HTML_LoginButtonText'>HTML_ShowLink HTML_ShowLink";
    LoginSampleInput in;
    in.BackgroundColor = "#FFFFFF";
    // A lone ampersand is escaped, but tags in the login text pass through, so the author can
    // format it.
    in.LoginText = "Fish & Chips <b>now</b>";
    in.PasswordText = "Password:";
    in.LoginButtonText = "Log in";
    in.HeadingFace = "Georgia";
    in.TextFace = "Arial";
    in.FinishText = "Leave";
    in.ShowLink = true;
    std::string page = MakeLoginSample(tmpl, in);
    EXPECT_NE(page.find("<body bgcolor=\"#FFFFFF\">"), std::string::npos);
    EXPECT_NE(page.find("<h1 face=Georgia>Fish &amp; Chips <b>now</b></h1>"), std::string::npos);
    EXPECT_NE(page.find("action=''"), std::string::npos);
    EXPECT_NE(
        page.find("<p align='center'><font face='Arial' size='2'><b>Leave</b></font></p> HTML_ShowLink"),
        std::string::npos);
    in.ShowLink = false;
    // Unlike the page sample, the login sample keeps its background colour beside the wallpaper.
    in.Wallpaper = "/p/w.jpg";
    // ShowLink decides alone: with it off, the finish text is left out although an address is
    // given.
    in.FinishURL = "https://example.org";
    page = MakeLoginSample(tmpl, in);
    EXPECT_NE(page.find("<body bgcolor=\"#FFFFFF\" background=\"file:////p/w.jpg\">"), std::string::npos);
    EXPECT_EQ(page.find("Leave"), std::string::npos);
}

TEST(SurveyPasswords, LiveInThePasswordStorePerScript) {
    TempDir dir;
    FileSecretStore store(dir.File("passwords"));
    // The store is a local object reached through an installed pointer, so it must be taken out
    // again before the test ends and the object is destroyed.
    InstallSecretStore(&store);
    ASSERT_TRUE(StoreSurveyPassword("/p/a.script", "one").Ok);
    ASSERT_TRUE(StoreSurveyPassword("/p/b.script", "two").Ok);
    std::string password;
    ASSERT_TRUE(LoadSurveyPassword("/p/a.script", password));
    EXPECT_EQ(password, "one");
    // After storing an empty password, loading still succeeds and gives an empty string; the other
    // script's password must not change.
    ASSERT_TRUE(StoreSurveyPassword("/p/a.script", "").Ok);
    ASSERT_TRUE(LoadSurveyPassword("/p/a.script", password));
    EXPECT_EQ(password, "");
    ASSERT_TRUE(LoadSurveyPassword("/p/b.script", password));
    EXPECT_EQ(password, "two");
    InstallSecretStore(nullptr);
}

} // namespace

namespace {

TEST(KeywordHelpPage, HasAnAnchorForEveryTopicKeyAndKeyword) {
    std::string page;
    ASSERT_TRUE(ReadWholeFile(std::string(ORVALIS_SHARE_DIR) + "/HTML_Help.htm", page));
    std::vector<std::string> names = {"primary", "advanced", "survey"};
    for (const HelpTopic& t : HelpTopics())
        if (!t.anchor.empty()) names.push_back(t.anchor);
    for (const std::string& key : KnownSettingKeys())
        names.push_back(HelpAnchorFor(key));
    // Keywords are searched for exactly as the list spells them, whereas setting keys first go
    // through HelpAnchorFor.
    for (const std::string& keyword : SurveyCreationKeywords())
        names.push_back(keyword);
    std::string missing;
    // Missing names are collected instead of failing one by one, so a single run lists them all.
    // The closing quote keeps a longer anchor from standing in for a shorter one.
    for (const std::string& name : names)
        if (page.find("name=\"" + name + "\"") == std::string::npos) missing += name + " ";
    EXPECT_EQ(missing, "");
}

} // namespace

namespace {

TEST(SurveyPasswords, AClearPasswordIsTakenOutOfTheScript) {
    // The three texts are the primary, advanced and creation sections. Only a password in a
    // setting section may be taken; PasswordFile and the line in the creation section look similar
    // but must stay.
    ScriptSections s{"HTMLName=a\r\n",
                     "----- Single password method -----\r\npassword = open sesame\r\nPasswordFile=x\r\n",
                     "Password=not a setting section\r\n"};
    EXPECT_EQ(TakePasswordFromScript(s), "open sesame");
    EXPECT_EQ(s.Advanced, "----- Single password method -----\r\npassword =" +
                              std::string(kSurveyPasswordPlaceholder) + "\r\nPasswordFile=x\r\n");
    EXPECT_EQ(s.Creation, "Password=not a setting section\r\n");
    // The first call left the placeholder as the value, and a placeholder does not count as a
    // password.
    EXPECT_EQ(TakePasswordFromScript(s), "");
}

} // namespace

namespace {

TEST(SurveyPasswords, AreHashedWithASaltForTheServer) {
    const std::string one = HashSurveyPassword("open sesame");
    const std::string two = HashSurveyPassword("open sesame");
    // Searching backwards from position 0 tests only the beginning of the string. $6$ marks the
    // SHA-512 form of crypt hashes.
    ASSERT_EQ(one.rfind("$6$", 0), 0u) << one;
    EXPECT_NE(one, two); // a salt of its own each time
    EXPECT_EQ(one.find("open"), std::string::npos);
    EXPECT_TRUE(SurveyPasswordMatches("open sesame", one));
    // The salt is part of the hash string, so both hashes can be checked with the password alone
    // although they differ.
    EXPECT_TRUE(SurveyPasswordMatches("open sesame", two));
    EXPECT_FALSE(SurveyPasswordMatches("open Sesame", one));
    // A stored value that is not a hash must not match, even when it equals the password typed in.
    EXPECT_FALSE(SurveyPasswordMatches("open sesame", "open sesame"));
}

} // namespace
