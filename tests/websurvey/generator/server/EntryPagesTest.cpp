// The loader page, the login page and the password files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/SafeFile.h"
#include "support/TempDir.h"
#include "websurvey/generator/server/EntryPages.h"
#include "websurvey/generator/server/ServerScript.h"
#include "websurvey/script/SurveyPasswords.h"
#include "websurvey/script/SurveySettings.h"

namespace {

namespace fs = std::filesystem;

// Common starting point of the tests. It returns a fresh object each time, so a test may change
// its copy without touching another. The cache, cookie and IP control numbers come back as hidden
// fields in the loader form checked below (0, 2 and 1), so a change here needs the same change in
// that expected text.
SurveySettings Settings() {
    SurveySettings s;
    s.HTML_Perl = "/usr/bin/perl";
    s.HTML_MailProgram = "/usr/sbin/sendmail";
    s.WebDomain = "example.org";
    s.HTML_WebFolderURL = "http://www.example.org/survey/";
    s.HTML_CGI_Bin = "http://www.example.org/cgi-bin/demo.pl";
    s.HTML_Directory = "./";
    s.HTML_Method = "file";
    s.HTML_Cache = 0;
    s.HTML_GiveCookie = 2;
    s.HTML_IPControl = 1;
    return s;
}

struct Folder {
    TempDir dir;
    EntryPageValues values;
    Folder() {
        values.ProgramFolder = ORVALIS_SHARE_DIR;
        values.ProjectPath = dir.Path();
        // The output folder ends with a slash and the project path does not; the two are otherwise
        // the same folder, so generated files land where Read looks for them.
        values.OutputFolder = dir.Path() + "/";
        values.PageBaseName = "demo";
        values.StudyName = "Demo";
        values.PageTitle = "Our Survey";
        values.RecipientAddress = "demo@example.org";
        values.InternetExtension = ".txt";
        values.ServerRootFolder = "public_html";
        values.ServerScriptFolder = "public_html/cgi-bin/";
        values.SiteRootURL = "http://www.example.org/";
        values.ThankYouPageNumber = 4;
    }
    // Gives the contents of a generated file. The check is an EXPECT since the fatal ASSERT forms
    // of GoogleTest work only in functions returning void: a file that cannot be read marks the
    // test as failed under its name, and the test runs on.
    std::string Read(const std::string& name) const {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(dir.File(name), text)) << name;
        return text;
    }
};

// The login key, 64 hex digits. The same key goes into the script values and into the direct calls
// of MemberPasswordIndex and MakeMemberFile, so that an index worked out in a test equals the one
// in the written file.
const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Values for the login script. Study name, base name and extension repeat those of Folder and have
// to stay equal to them, as both describe one survey in the same call of WriteLoginFiles.
ServerScriptValues ScriptValues() {
    ServerScriptValues v;
    v.StudyName = "Demo";
    v.PageBaseName = "demo";
    v.InternetExtension = ".txt";
    v.CookieName = "Orvalis_demo";
    v.ServerStorageFolder = "./";
    v.LoginKey = kKey;
    return v;
}

// Plain substring search that minds letter case. Quotes, brackets and dollar signs of HTML and
// Perl stand for themselves, so expected texts need no pattern escapes.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(LoaderPage, HiddenFieldsInOrderAndTheLoaderScript) {
    Folder f;
    ASSERT_TRUE(WriteLoaderPage(Settings(), f.values).Ok);
    const std::string page = f.Read("demo.htm");
    // The form is compared as one unbroken text, so a field added, dropped or moved, or a line
    // ending without "\r", fails the test. The nexturl value is the web folder address, the base
    // name and "_1.htm". The directory field is expected empty although the setting is "./".
    const std::string fields = "<form name=\"OrvalisForm\" action=\"http://www.example.org/cgi-bin/demo.pl\" "
                               "method=\"POST\">\r\n"
                               "<input type=\"hidden\" name=\"directory\" value=\"\">\r\n"
                               "<input type=\"hidden\" name=\"method\" value=\"file\">\r\n"
                               "<input type=\"hidden\" name=\"recipient\" value=\"demo@example.org\">\r\n"
                               "<input type=\"hidden\" name=\"studyname\" value=\"Demo\">\r\n"
                               "<input type=\"hidden\" name=\"basename\" value=\"demo\">\r\n"
                               "<input type=\"hidden\" name=\"nexturl\" "
                               "value=\"http://www.example.org/survey/demo_1.htm\">\r\n"
                               "<input type=\"hidden\" name=\"FileExt\" value=\".txt\">\r\n"
                               "<input type=\"hidden\" name=\"currentpage\" value=\"0\">\r\n"
                               "<input type=\"hidden\" name=\"thankyoupage\" value=\"4\">\r\n"
                               "<input type=\"hidden\" name=\"cache\" value=\"0\">\r\n"
                               "<input type=\"hidden\" name=\"cookiecontrol\" value=\"2\">\r\n"
                               "<input type=\"hidden\" name=\"IPControl\" value=\"1\">\r\n"
                               "<!-- Orvalis for Windows -->\r\n</form>\r\n\r\n</body>\r\n</html>\r\n";
    EXPECT_TRUE(Has(page, fields)) << page;
    // Searching backwards from position 0 can match only at position 0, so this asks whether the
    // page begins with the text.
    EXPECT_EQ(page.rfind("<html>\r\n<head>\r\n<title>Our Survey</title>\r\n"
                         "<meta name=\"robots\" content=\"noindex,follow\">\r\n<style type=\"text/css\">\r\n",
                         0),
              0u);
    // The cookie domain is the web domain with a dot put before it. The submit method is "0" as
    // neither rotation nor a forced submit is set; the next test covers the other cases.
    EXPECT_TRUE(Has(page, "function loader()\r\n{\r\n"
                          "    var prefix = \"http://www.example.org/survey/demo_\";\r\n"
                          "    var name = \"Orvalis_demo\";\r\n"
                          "    var cookie_domain = \".example.org\";\r\n"
                          "    var submit_method = \"0\";\r\n"));
    EXPECT_TRUE(Has(page,
                    "<body onLoad=\"loader()\">\r\n<a href=\"http://www.example.org/survey/demo_1.htm\">"
                    "Loading...</a>\r\n"));
    // Neither maximizing nor breaking out of a frame was asked for in the settings, so none of
    // their script may appear.
    EXPECT_FALSE(Has(page, "window.moveTo"));
    EXPECT_FALSE(Has(page, "top.location.href"));
}

TEST(LoaderPage, SubmitMethodMaximizeFrameAndEscapedValues) {
    struct Case {
        bool rotation;
        int force;
        const char* method;
    };
    // Either rotation or the forced submit is enough to turn the method to "1"; only with both off
    // does it stay "0". Each case gets its own folder, so no page from an earlier round can
    // satisfy the check.
    for (const Case c : {Case{false, 0, "0"}, Case{true, 0, "1"}, Case{false, 1, "1"}}) {
        Folder f;
        f.values.RotationUsed = c.rotation;
        SurveySettings s = Settings();
        s.HTML_ForceLoaderSubmit = static_cast<int16_t>(c.force);
        ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
        EXPECT_TRUE(Has(f.Read("demo.htm"), std::string("var submit_method = \"") + c.method + "\";"));
    }
    Folder f;
    f.values.Unicode = true;
    SurveySettings s = Settings();
    s.HTML_Maximize = 1;
    s.HTML_BreakFrame = 1;
    s.HTML_Index = 1;
    // One address lands in two places with different rules. In the script string the quote becomes
    // \" and "</" becomes "<\/", since a browser ends the script element at "</script>" even
    // inside a string. In the form's attribute the same characters become &quot;, &lt; and &gt;.
    s.HTML_WebFolderURL = "http://x.org/a\"b</script>/";
    ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
    const std::string page = f.Read("demo.htm");
    EXPECT_TRUE(Has(page, "content=\"index,follow\""));
    EXPECT_TRUE(Has(page, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"));
    EXPECT_TRUE(Has(page, "if (window != top) top.location.href = location.href;\r\n\r\n"));
    // The resizing code must come before the loader function. If it were absent, find would give
    // npos, the largest value, and the comparison would fail as well.
    EXPECT_LT(page.find("window.resizeTo"), page.find("function loader()"));
    EXPECT_TRUE(Has(page, "var prefix = \"http://x.org/a\\\"b<\\/script>/demo_\";"));
    EXPECT_TRUE(Has(page, "value=\"http://x.org/a&quot;b&lt;/script&gt;/demo_1.htm\""));
}

TEST(LoginPage, MarkersReplacedOnceLongerFirst) {
    Folder f;
    SurveySettings s = Settings();
    s.HTML_LoginBGColor = "#FFFFFF";
    s.HTML_LoginWallpaper = "/home/me/pics/paper.jpg";
    // Two pictures in one setting, parted by a semicolon. Each becomes an img tag of its own, and
    // the folder "/a/" is dropped, as it is from the wallpaper path above.
    s.HTML_LoginBannerImage = "/a/one.gif;two.png";
    s.HTML_LoginText = "Members <only> & friends";
    s.HTML_Log = 3;
    s.HTML_EMail = "me@example.org";
    s.HTML_ShowLink = 1;
    s.HTML_FinishURL = "http://example.org/";
    s.HTML_FinishText = "Leave";
    s.HTML_Text_FontFace = "Arial";
    // Some markers begin with another marker. Were HTML_Log replaced before HTML_LoginText, the
    // latter would turn into "3inText"; HTML_Email and HTML_EmailMe clash in the same way.
    // HTML_LoginText stands here twice to show that only its first place is filled and the second
    // stays as written.
    const std::string tmpl = "<body HTML_LoginBody>HTML_LoginBannerImage|HTML_LoginText|HTML_Log|HTML_Email|"
                             "HTML_EmailMe|HTML_Action|HTML_ShowLink|HTML_LoginText";
    const std::string page = MakeLoginPage(tmpl, s, f.values);
    EXPECT_EQ(page,
              "<body bgcolor=\"#FFFFFF\" background=\"paper.jpg\"><p align=\"center\"><img src=\"one.gif\" />"
              "<img src=\"two.png\" /></p>|Members &lt;only&gt; &amp; friends|3|me@example.org|0|"
              "http://www.example.org/cgi-bin/password.pl|<p align='center'><a href='http://example.org/'>"
              "<font face='Arial' size='2'><b>Leave</b></font></a></p>|HTML_LoginText");

    // Without banner images a line break takes their place. With the link switched off its marker
    // vanishes, although the address and text of the link are still set.
    s.HTML_LoginBannerImage.clear();
    s.HTML_ShowLink = 0;
    EXPECT_EQ(MakeLoginPage("HTML_LoginBannerImage[HTML_ShowLink]", s, f.values), "<br />[]");
}

TEST(LoginPage, PasswordScriptAddress) {
    struct Case {
        const char *root, *script, *site, *address;
    };
    const Case cases[] = {
        {"public_html", "public_html/cgi-bin/", "http://x.org/", "http://x.org/cgi-bin/password.pl"},
        {"", "cgi-bin/", "http://x.org/", "http://x.org/cgi-bin/password.pl"},
        {"public_html", "/cgi-bin/", "http://x.org/", "/cgi-bin/password.pl"},
        {"www", "./scripts/", "http://x.org/", "./scripts/password.pl"},
    };
    for (const Case& c : cases) {
        EntryPageValues v;
        v.ServerRootFolder = c.root;
        v.ServerScriptFolder = c.script;
        v.SiteRootURL = c.site;
        EXPECT_EQ(PasswordScriptAddress(v), c.address) << c.script;
    }
}

// The settings name no password type, so the call must succeed without a warning and leave the
// folder alone. Comparing the whole listing catches any stray login page, script or password file
// beside the loader page.
TEST(LoginFiles, NoPasswordsWritesNothing) {
    Folder f;
    ASSERT_TRUE(WriteLoaderPage(Settings(), f.values).Ok);
    const LoginFilesResult r = WriteLoginFiles(Settings(), f.values, ScriptValues());
    EXPECT_TRUE(r.result.Ok);
    EXPECT_TRUE(r.warning.empty());
    EXPECT_EQ(f.dir.Entries(), std::vector<std::string>{"demo.htm"});
}

TEST(LoginFiles, SinglePasswordIsStoredAsAHash) {
    Folder f;
    SurveySettings s = Settings();
    s.HTML_PasswordType = 1;
    s.HTML_Password = "open sesame";
    // The loader page is written first, under the name demo.htm. WriteLoginFiles then leaves the
    // loader in demo_start.htm and the login page in demo.htm, so whoever opens the survey's usual
    // address meets the login before the loader.
    ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
    const LoginFilesResult r = WriteLoginFiles(s, f.values, ScriptValues());
    ASSERT_TRUE(r.result.Ok) << r.result.Message;
    EXPECT_TRUE(r.warning.empty());
    EXPECT_TRUE(Has(f.Read("demo_start.htm"), "function loader()"));
    EXPECT_TRUE(Has(f.Read("demo.htm"), "action=\"http://www.example.org/cgi-bin/password.pl\""));
    EXPECT_TRUE(Has(f.Read("password.pl"), "our $password_type = '1';"));
    const std::string stored = f.Read("demo.text");
    // Must stop the test when it fails: the next lines take 2 from the size, which would wrap
    // around to a huge number for a shorter file.
    ASSERT_GT(stored.size(), 2u);
    EXPECT_EQ(stored.substr(stored.size() - 2), "\r\n");
    const std::string hash = stored.substr(0, stored.size() - 2);
    EXPECT_FALSE(Has(stored, "open sesame"));
    // "$6$" marks a SHA-512 crypt hash. The file holds just the hash and a line ending, which is
    // cut off before the hash is compared.
    EXPECT_EQ(hash.rfind("$6$", 0), 0u);
    EXPECT_TRUE(SurveyPasswordMatches("open sesame", hash));
    // One blank at the end makes it another password: the comparison trims nothing.
    EXPECT_FALSE(SurveyPasswordMatches("open sesame ", hash));

    // An empty password cannot let anybody in: the owner is told.
    Folder g;
    s.HTML_Password.clear();
    ASSERT_TRUE(WriteLoaderPage(s, g.values).Ok);
    const LoginFilesResult empty = WriteLoginFiles(s, g.values, ScriptValues());
    // An empty password ends in a warning and not in a failure, and no password file is made that
    // the login could compare with.
    EXPECT_TRUE(empty.result.Ok);
    EXPECT_FALSE(empty.warning.empty());
    EXPECT_FALSE(fs::exists(g.dir.File("demo.text")));
}

TEST(LoginFiles, MultiplePasswordFileGetsItsPasswordColumnHashed) {
    Folder f;
    // The owner's list lies in a folder of its own under another name than demo.text, so the test
    // can afterwards tell the published file from the untouched list.
    const std::string list = f.dir.Write("list/people.txt", "ID\tPassword\tName\tE-mail\r\n"
                                                            "A17\tred42\tAnn\tann@example.org\r\n"
                                                            "B03\tblue7\tBob\tbob@example.org\r\n");
    SurveySettings s = Settings();
    s.HTML_PasswordType = 2;
    s.HTML_PasswordFile = list;
    // Written in small letters while the list says "Password": the field has to be found in any
    // letter case.
    s.HTML_PasswordField = "password";
    s.HTML_IDField = "ID";
    ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
    const LoginFilesResult r = WriteLoginFiles(s, f.values, ScriptValues());
    ASSERT_TRUE(r.result.Ok) << r.result.Message;
    EXPECT_TRUE(r.warning.empty()) << r.warning;
    const std::string stored = f.Read("demo.text");
    EXPECT_FALSE(Has(stored, "red42"));
    EXPECT_FALSE(Has(stored, "blue7"));
    // The header keeps its four names and gains PasswordIndex at the end. The first row starts
    // with the ID in clear, followed by a hash where "red42" stood.
    EXPECT_EQ(stored.rfind("ID\tPassword\tName\tE-mail\tPasswordIndex\r\nA17\t$6$", 0), 0u) << stored;
    // Only what the login reads is published: the names and addresses go,
    // the columns keep their places; the index of each password follows.
    EXPECT_TRUE(Has(stored, "\t\t\t" + MemberPasswordIndex("red42", kKey) + "\r\nB03\t$6$")) << stored;
    EXPECT_TRUE(Has(stored, "\t\t\t" + MemberPasswordIndex("blue7", kKey) + "\r\n")) << stored;
    EXPECT_EQ(MemberPasswordIndex("red42", kKey).size(), 64u);
    // Under another key the same password has another index, so a member file fits only the key it
    // was made with.
    EXPECT_NE(MemberPasswordIndex("red42", kKey), MemberPasswordIndex("red42", std::string(64, 'a')));
    // (Looked for in the columns they stood in: a salted hash may hold
    // "Bob" by chance.)
    size_t lines = 0;
    // Starts at the end of the header line, so the header itself is not examined. The second
    // condition ends the loop at the last "\r\n", behind which no further line begins.
    for (size_t at = stored.find("\r\n"); at != std::string::npos && at + 2 < stored.size();
         at = stored.find("\r\n", at + 2)) {
        const size_t end = stored.find("\r\n", at + 2);
        // When no line ending follows, npos is passed on as the length, which means the rest of
        // the text. Otherwise the length leaves out the two characters of the line ending before
        // it.
        const std::string line = stored.substr(at + 2, end == std::string::npos ? end : end - at - 2);
        std::vector<std::string> fields;
        // Splits the line at each tab and keeps empty fields, which matter here: the blanked name
        // and address must still count as columns, giving five fields. The loop ends after the
        // piece that has no tab behind it.
        for (size_t from = 0;;) {
            const size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        ASSERT_EQ(fields.size(), 5u) << line;
        EXPECT_EQ(fields[2], "") << line;
        EXPECT_EQ(fields[3], "") << line;
        ++lines;
    }
    // Guards the loop above: had it found no member lines, its checks would have passed without
    // looking at anything.
    EXPECT_EQ(lines, 2u) << stored;
    // The owner's list stays as it was.
    std::string original;
    ASSERT_TRUE(ReadWholeFile(list, original));
    EXPECT_TRUE(Has(original, "A17\tred42\tAnn"));

    // Hashes already made stay as they are, with their indexes.
    std::string again = stored;
    std::string error;
    // The published file is fed back in, this time with the password field given by its number, 2.
    // The result must be the same byte for byte: no hash is hashed again and no second index
    // column is added.
    ASSERT_EQ(MakeMemberFile(again, "2", "ID", kKey, error), MemberFileOutcome::Made) << error;
    EXPECT_EQ(again, stored);
    std::string noColumn = "ID\tName\r\nA\tB\r\n";
    EXPECT_EQ(MakeMemberFile(noColumn, "Password", "ID", kKey, error), MemberFileOutcome::NoPasswordField);
}

TEST(LoginFiles, MissingPasswordFileIsReportedAndTheFileInPlaceKeepsItsClearCopy) {
    Folder f;
    SurveySettings s = Settings();
    s.HTML_PasswordType = 2;
    // The folder is new and nothing of this name was put there, so the list cannot be found. That
    // yields a warning while the run itself goes on, and no demo.text appears.
    s.HTML_PasswordFile = f.dir.File("nowhere.txt");
    s.HTML_PasswordField = "Password";
    ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
    LoginFilesResult r = WriteLoginFiles(s, f.values, ScriptValues());
    EXPECT_TRUE(r.result.Ok);
    EXPECT_EQ(r.warning, "The password file was not found. Check the PasswordFile setting in the script.");
    EXPECT_FALSE(fs::exists(f.dir.File("demo.text")));

    // The password file is the survey's own file (other letter case).
    Folder g;
    // Differs only in letter case from demo.text, the name the published file gets. On a file
    // system that ignores case both are one file, and writing the hashes would destroy the owner's
    // only clear list; its text is therefore expected again in demo-passwords.txt.
    g.dir.Write("DEMO.TEXT", "Password\r\nsecret1\r\n");
    s.HTML_PasswordFile = g.dir.File("DEMO.TEXT");
    ASSERT_TRUE(WriteLoaderPage(s, g.values).Ok);
    r = WriteLoginFiles(s, g.values, ScriptValues());
    ASSERT_TRUE(r.result.Ok) << r.result.Message;
    EXPECT_FALSE(r.warning.empty());
    EXPECT_EQ(g.Read("demo-passwords.txt"), "Password\r\nsecret1\r\n");
    EXPECT_FALSE(Has(g.Read("demo.text"), "secret1"));
}

// The generator and the login script find a field of the member file by one
// rule: the name with blanks trimmed in any letter case, else the number;
// two fields of the name are none. The login's own function, run by Perl,
// gives the same field for each case.
TEST(LoginFiles, MemberFieldsAreFoundByOneRuleInTheGeneratorAndTheLogin) {
    // Columns count from 0 but the numbers a user gives count from 1, so "2" and "02" both mean
    // column 1. A name goes before a number: in the header "3, Password, Name" the wanted "3" is
    // column 0, not 2. "Pass" shows that a part of a name is not enough, and the eleven-digit
    // number must not wrap round into a valid column.
    const struct {
        const char* header;
        const char* wanted;
        int column; // -1: none
        bool twice;
    } cases[] = {
        {"ID\tPassword\tName", "Password", 1, false},
        {"ID\tPassword\tName", "password", 1, false},
        {"ID\t Password \tName", "Password", 1, false},
        {"ID\tPassword\tName", " PASSWORD ", 1, false},
        {"ID\tPassword\tName", "2", 1, false},
        {"ID\tPassword\tName", "02", 1, false},
        {"ID\tPassword\tName", "3", 2, false},
        {"3\tPassword\tName", "3", 0, false},
        {"ID\tPassword\tName", "4", -1, false},
        {"ID\tPassword\tName", "0", -1, false},
        {"ID\tPassword\tName", "", -1, false},
        {"ID\tPassword\tName", "   ", -1, false},
        {"ID\tPassword\tName", "Pass", -1, false},
        {"ID\tPassword\tName", "99999999999", -1, false},
        {"ID\tPassword\tpassword ", "Password", -1, true},
        {"Password\tID\t Password", "password", -1, true},
    };
    // Prints one column number a line for the table put before it. The limit -1 makes Perl's split
    // keep empty fields at the end, as the splitting loop below does.
    std::string perl = R"(
        for my $case (@cases) {
            my ($header, $wanted) = @$case;
            print Column([split /\t/, $header, -1], $wanted), "\n";
        }
    )";
    std::string table = "my @cases = (\n";
    // Writes a text as a Perl string in double quotes. Only tabs are escaped, so a new case
    // holding a quote, a backslash, "$" or "@" would need more handling here.
    const auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (const char c : text)
            out += c == '\t' ? std::string("\\t") : std::string(1, c);
        return out + "\"";
    };
    std::string expected;
    for (const auto& c : cases) {
        std::vector<std::string> header;
        for (size_t start = 0;;) {
            const size_t tab = std::string(c.header).find('\t', start);
            header.push_back(
                std::string(c.header).substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        const MemberColumn found = FindMemberColumn(header, c.wanted);
        EXPECT_EQ(found.Index, c.column) << c.header << " / " << c.wanted;
        EXPECT_EQ(found.Twice, c.twice) << c.header << " / " << c.wanted;
        table += "  [" + quoted(c.header) + ", " + quoted(c.wanted) + "],\n";
        // The Perl function yields just a number, so a doubled name shows there as -1 like any
        // other field not found; that it was found twice is checked on the C++ side alone.
        expected += std::to_string(c.column) + "\n";
    }
    table += ");\n";

    std::string script;
    ASSERT_TRUE(ReadWholeFile(std::string(ORVALIS_SHARE_DIR) + "/password.pl", script));
    // Cuts the function out of the login script by its text, up to the first line that is a bare
    // "}". Its inner braces must therefore stay indented, and it may not call other functions of
    // the script, which do not come along into the small program.
    const size_t from = script.find("\nsub Column {");
    ASSERT_NE(from, std::string::npos);
    const size_t to = script.find("\n}\n", from);
    ASSERT_NE(to, std::string::npos);
    TempDir dir;
    const std::string program = dir.Write("column.pl", "use strict;\nuse warnings;\n" +
                                                           script.substr(from, to + 3 - from) + table + perl);
    // Error output is joined to the normal output, so even a Perl warning spoils the comparison
    // below and is shown with it.
    FILE* run = popen(("/usr/bin/perl " + program + " 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, run))
        output += buffer;
    EXPECT_EQ(pclose(run), 0) << output;
    EXPECT_EQ(output, expected);
}

// A member file that, published, would give a password away in clear, leave
// the login unable to tell members apart, or lose every member's ID, stops
// the generation: nothing is written.
TEST(LoginFiles, MemberFilesThatWouldGiveAwayPasswordsOrLoseIdsAreRefused) {
    const struct {
        const char* what;
        std::string list, passwordField, idField, message;
    } cases[] = {
        {"two password fields", "ID\tPassword\tpassword \r\nM001\tsecret1\tsecret2\r\n", "Password", "ID",
         "The password file has more than one field named \"Password\": all but one of them would be "
         "published with the passwords in clear."},
        {"two ID fields", "ID\tPassword\t id\r\nM001\tsecret1\tM1\r\n", "Password", "ID",
         "more than one field named \"ID\""},
        {"no ID field of that name", "Member\tPassword\r\nM001\tsecret1\r\n", "Password", "ID",
         "The ID field \"ID\" is not among the fields of the password file's first line, so every member "
         "would lose the ID."},
        {"the ID field is the password field", "ID\tPassword\r\nM001\tsecret1\r\n", "Password", "2",
         "The ID field and the password field name the same field"},
        {"the index field holds the passwords", "ID\tPasswordIndex\r\nM001\tsecret1\r\n", "PasswordIndex",
         "ID", "is the login's own"},
        {"two members with one password",
         "ID\tPassword\r\nM001\tsecret1\r\nM002\tsecret2\r\nM003\tsecret1\r\n", "Password", "ID",
         "Lines 2 and 4 of the password file give two members the same password: the second would log in as "
         "the first."},
        {"a hash without its index", "ID\tPassword\r\nM001\t" + HashSurveyPassword("secret1") + "\r\n",
         "Password", "ID", "1 member of the password file has a password only as a hash"},
    };
    for (const auto& c : cases) {
        Folder f;
        SurveySettings s = Settings();
        s.HTML_PasswordType = 2;
        s.HTML_PasswordFile = f.dir.Write("list.txt", c.list);
        s.HTML_PasswordField = c.passwordField;
        s.HTML_IDField = c.idField;
        ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
        const LoginFilesResult r = WriteLoginFiles(s, f.values, ScriptValues());
        EXPECT_FALSE(r.result.Ok) << c.what;
        EXPECT_TRUE(Has(r.result.Message, c.message)) << c.what << ": " << r.result.Message;
        EXPECT_TRUE(Has(r.result.Message, "No password file was written.")) << c.what;
        EXPECT_FALSE(fs::exists(f.dir.File("demo.text"))) << c.what;
        // The same work done in memory. An error must be set here too, and whatever files are
        // handed back may not hold a password; the search for "secret" covers the cases because
        // their clear passwords all begin with it, which new cases should keep to.
        const LoginFiles made = MakeLoginFiles(s, f.values, ScriptValues(), "loader");
        EXPECT_FALSE(made.Error.empty()) << c.what;
        for (const MadeFile& file : made.Files)
            EXPECT_FALSE(Has(file.Contents, "secret")) << c.what << ": " << file.Path;
    }

    // Without an ID field (IDField 0 or empty) members get new IDs at each
    // login, so they may share a password; a password that only begins like a
    // hash is hashed.
    const std::string fake = "$6$salt$" + std::string(30, 'x');
    for (const char* none : {"0", ""}) {
        Folder f;
        SurveySettings s = Settings();
        s.HTML_PasswordType = 2;
        s.HTML_PasswordFile =
            f.dir.Write("list.txt", "ID\tPassword\r\nM001\t" + fake + "\r\nM002\t" + fake + "\r\n");
        s.HTML_PasswordField = "Password";
        s.HTML_IDField = none;
        ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
        const LoginFilesResult r = WriteLoginFiles(s, f.values, ScriptValues());
        ASSERT_TRUE(r.result.Ok) << none << r.result.Message;
        const std::string stored = f.Read("demo.text");
        EXPECT_FALSE(Has(stored, fake)) << stored;
        // The index is worked out from the whole look-alike text, which shows that this text was
        // taken as the password. Both members carry it, and without an ID field that is no reason
        // to refuse the file.
        EXPECT_TRUE(Has(stored, "\t" + MemberPasswordIndex(fake, kKey) + "\r\n")) << stored;
    }
}
