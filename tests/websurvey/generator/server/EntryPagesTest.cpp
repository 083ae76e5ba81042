// The loader page, the login page and the password files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/SafeFile.h"
#include "support/TempDir.h"
#include "websurvey/generator/server/EntryPages.h"
#include "websurvey/generator/server/ServerScript.h"
#include "websurvey/script/SurveyPasswords.h"
#include "websurvey/script/SurveySettings.h"

namespace {

namespace fs = std::filesystem;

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
    std::string Read(const std::string& name) const {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(dir.File(name), text)) << name;
        return text;
    }
};

ServerScriptValues ScriptValues() {
    ServerScriptValues v;
    v.StudyName = "Demo";
    v.PageBaseName = "demo";
    v.InternetExtension = ".txt";
    v.CookieName = "Orvalis_demo";
    v.ServerStorageFolder = "./";
    return v;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(LoaderPage, HiddenFieldsInOrderAndTheLoaderScript) {
    Folder f;
    ASSERT_TRUE(WriteLoaderPage(Settings(), f.values).Ok);
    const std::string page = f.Read("demo.htm");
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
    EXPECT_EQ(page.rfind("<html>\r\n<head>\r\n<title>Our Survey</title>\r\n"
                         "<meta name=\"robots\" content=\"noindex,follow\">\r\n<style type=\"text/css\">\r\n",
                         0),
              0u);
    EXPECT_TRUE(Has(page, "function loader()\r\n{\r\n"
                          "    var prefix = \"http://www.example.org/survey/demo_\";\r\n"
                          "    var name = \"Orvalis_demo\";\r\n"
                          "    var cookie_domain = \".example.org\";\r\n"
                          "    var submit_method = \"0\";\r\n"));
    EXPECT_TRUE(Has(page,
                    "<body onLoad=\"loader()\">\r\n<a href=\"http://www.example.org/survey/demo_1.htm\">"
                    "Loading...</a>\r\n"));
    EXPECT_FALSE(Has(page, "window.moveTo"));
    EXPECT_FALSE(Has(page, "top.location.href"));
}

TEST(LoaderPage, SubmitMethodMaximizeFrameAndEscapedValues) {
    struct Case {
        bool rotation;
        int force;
        const char* method;
    };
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
    s.HTML_WebFolderURL = "http://x.org/a\"b</script>/";
    ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
    const std::string page = f.Read("demo.htm");
    EXPECT_TRUE(Has(page, "content=\"index,follow\""));
    EXPECT_TRUE(Has(page, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"));
    EXPECT_TRUE(Has(page, "if (window != top) top.location.href = location.href;\r\n\r\n"));
    EXPECT_LT(page.find("window.resizeTo"), page.find("function loader()"));
    EXPECT_TRUE(Has(page, "var prefix = \"http://x.org/a\\\"b<\\/script>/demo_\";"));
    EXPECT_TRUE(Has(page, "value=\"http://x.org/a&quot;b&lt;/script&gt;/demo_1.htm\""));
}

TEST(LoginPage, MarkersReplacedOnceLongerFirst) {
    Folder f;
    SurveySettings s = Settings();
    s.HTML_LoginBGColor = "#FFFFFF";
    s.HTML_LoginWallpaper = "/home/me/pics/paper.jpg";
    s.HTML_LoginBannerImage = "/a/one.gif;two.png";
    s.HTML_LoginText = "Members <only> & friends";
    s.HTML_Log = 3;
    s.HTML_EMail = "me@example.org";
    s.HTML_ShowLink = 1;
    s.HTML_FinishURL = "http://example.org/";
    s.HTML_FinishText = "Leave";
    s.HTML_Text_FontFace = "Arial";
    const std::string tmpl = "<body HTML_LoginBody>HTML_LoginBannerImage|HTML_LoginText|HTML_Log|HTML_Email|"
                             "HTML_EmailMe|HTML_Action|HTML_ShowLink|HTML_LoginText";
    const std::string page = MakeLoginPage(tmpl, s, f.values);
    EXPECT_EQ(page,
              "<body bgcolor=\"#FFFFFF\" background=\"paper.jpg\"><p align=\"center\"><img src=\"one.gif\" />"
              "<img src=\"two.png\" /></p>|Members &lt;only&gt; &amp; friends|3|me@example.org|0|"
              "http://www.example.org/cgi-bin/password.pl|<p align='center'><a href='http://example.org/'>"
              "<font face='Arial' size='2'><b>Leave</b></font></a></p>|HTML_LoginText");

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
    ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
    const LoginFilesResult r = WriteLoginFiles(s, f.values, ScriptValues());
    ASSERT_TRUE(r.result.Ok) << r.result.Message;
    EXPECT_TRUE(r.warning.empty());
    EXPECT_TRUE(Has(f.Read("demo_start.htm"), "function loader()"));
    EXPECT_TRUE(Has(f.Read("demo.htm"), "action=\"http://www.example.org/cgi-bin/password.pl\""));
    EXPECT_TRUE(Has(f.Read("password.pl"), "our $password_type = '1';"));
    const std::string stored = f.Read("demo.text");
    ASSERT_GT(stored.size(), 2u);
    EXPECT_EQ(stored.substr(stored.size() - 2), "\r\n");
    const std::string hash = stored.substr(0, stored.size() - 2);
    EXPECT_FALSE(Has(stored, "open sesame"));
    EXPECT_EQ(hash.rfind("$6$", 0), 0u);
    EXPECT_TRUE(SurveyPasswordMatches("open sesame", hash));
    EXPECT_FALSE(SurveyPasswordMatches("open sesame ", hash));

    // An empty password cannot let anybody in: the owner is told.
    Folder g;
    s.HTML_Password.clear();
    ASSERT_TRUE(WriteLoaderPage(s, g.values).Ok);
    const LoginFilesResult empty = WriteLoginFiles(s, g.values, ScriptValues());
    EXPECT_TRUE(empty.result.Ok);
    EXPECT_FALSE(empty.warning.empty());
    EXPECT_FALSE(fs::exists(g.dir.File("demo.text")));
}

TEST(LoginFiles, MultiplePasswordFileGetsItsPasswordColumnHashed) {
    Folder f;
    const std::string list = f.dir.Write("list/people.txt", "ID\tPassword\tName\tE-mail\r\n"
                                                            "A17\tred42\tAnn\tann@example.org\r\n"
                                                            "B03\tblue7\tBob\tbob@example.org\r\n");
    SurveySettings s = Settings();
    s.HTML_PasswordType = 2;
    s.HTML_PasswordFile = list;
    s.HTML_PasswordField = "password";
    s.HTML_IDField = "ID";
    ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
    const LoginFilesResult r = WriteLoginFiles(s, f.values, ScriptValues());
    ASSERT_TRUE(r.result.Ok) << r.result.Message;
    EXPECT_TRUE(r.warning.empty()) << r.warning;
    const std::string stored = f.Read("demo.text");
    EXPECT_FALSE(Has(stored, "red42"));
    EXPECT_FALSE(Has(stored, "blue7"));
    EXPECT_EQ(stored.rfind("ID\tPassword\tName\tE-mail\r\nA17\t$6$", 0), 0u);
    // Only what the login reads is published: the names and addresses go,
    // the columns keep their places.
    EXPECT_TRUE(Has(stored, "\t\t\r\nB03\t$6$")) << stored;
    for (const char* gone : {"Ann", "Bob", "example.org"})
        EXPECT_FALSE(Has(stored, gone)) << gone;
    // The owner's list stays as it was.
    std::string original;
    ASSERT_TRUE(ReadWholeFile(list, original));
    EXPECT_TRUE(Has(original, "A17\tred42\tAnn"));

    // Hashes already made stay as they are.
    std::string again = stored;
    std::string error;
    ASSERT_TRUE(HashPasswordColumn(again, "2", error)) << error;
    EXPECT_EQ(again, stored);
    std::string noColumn = "ID\tName\r\nA\tB\r\n";
    EXPECT_FALSE(HashPasswordColumn(noColumn, "Password", error));
}

TEST(LoginFiles, MissingPasswordFileIsReportedAndTheFileInPlaceKeepsItsClearCopy) {
    Folder f;
    SurveySettings s = Settings();
    s.HTML_PasswordType = 2;
    s.HTML_PasswordFile = f.dir.File("nowhere.txt");
    s.HTML_PasswordField = "Password";
    ASSERT_TRUE(WriteLoaderPage(s, f.values).Ok);
    LoginFilesResult r = WriteLoginFiles(s, f.values, ScriptValues());
    EXPECT_TRUE(r.result.Ok);
    EXPECT_EQ(r.warning, "The password file was not found. Check the PasswordFile setting in the script.");
    EXPECT_FALSE(fs::exists(f.dir.File("demo.text")));

    // The password file is the survey's own file (other letter case).
    Folder g;
    g.dir.Write("DEMO.TEXT", "Password\r\nsecret1\r\n");
    s.HTML_PasswordFile = g.dir.File("DEMO.TEXT");
    ASSERT_TRUE(WriteLoaderPage(s, g.values).Ok);
    r = WriteLoginFiles(s, g.values, ScriptValues());
    ASSERT_TRUE(r.result.Ok) << r.result.Message;
    EXPECT_FALSE(r.warning.empty());
    EXPECT_EQ(g.Read("demo-passwords.txt"), "Password\r\nsecret1\r\n");
    EXPECT_FALSE(Has(g.Read("demo.text"), "secret1"));
}
