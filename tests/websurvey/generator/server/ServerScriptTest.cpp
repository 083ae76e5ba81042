// The adaptation of the server and login script templates: the marker
// rules, values escaped or refused, and every mail method and server type
// giving a script that Perl compiles.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/SafeFile.h"
#include "support/TempDir.h"
#include "websurvey/generator/server/ServerScript.h"
#include "websurvey/script/ScriptOrigin.h"
#include "websurvey/script/SurveySettings.h"

namespace {

// A template holding every marker the program replaces.
const char* kTemplate = "#!/usr/local/bin/perl\r\n"
                        "$NTServer = 'N';\r\n"
                        "$cookie = '[cookie_name]'; $domain = '[domain]';\r\n"
                        "$message = '[cookie_message]';\r\n"
                        "if (index($ENV{'HTTP_REFERER'}, $domain) < 0) { die; }\r\n"
                        "$MailMethod = '1';\r\n"
                        "$SMTPMailServer = 'mail.example.invalid';\r\n"
                        "$SMTPPort=25;\r\n"
                        "$mailprog = '/usr/sbin/sendmail';\r\n"
                        "# use Mail::Sendmail;\r\n"
                        "# use Net::SMTP;\r\n"
                        "$prefix = '';\r\n"
                        "$study = '[study_name]'; $ext = '[file_ext]'; $to = '[recipient]';\r\n";

// Perl path, mail program and mail server all differ from those in the template above, so a line
// the program changed can be told from one it left alone.
SurveySettings Settings() {
    SurveySettings s;
    s.HTML_Perl = "/usr/bin/perl";
    s.HTML_MailProgram = "/usr/lib/sendmail";
    s.HTML_SMTPMailServer = "smtp.example.org";
    s.WebDomain = "example.org";
    s.HTML_WebFolderURL = "http://www.example.org/survey/";
    s.HTML_Method = "File";
    return s;
}

// A set of values that passes all checks. The tests for refused values spoil one at a time, so a
// refusal can come from nothing else.
ServerScriptValues Values() {
    ServerScriptValues v;
    v.StudyName = "Demo";
    v.PageBaseName = "demo";
    v.InternetExtension = ".txt";
    v.CookieName = "Orvalis_demo";
    v.ServerStorageFolder = "./";
    v.RecipientAddress = "owner@example.org";
    return v;
}

// For values that should be accepted: a refusal fails the test and shows its reason. The template
// is copied first and stays unchanged for the next call.
std::string Adapted(const SurveySettings& s, const ServerScriptValues& v) {
    std::string text = kTemplate, error;
    EXPECT_TRUE(ChangePerlScript(text, s, v, error)) << error;
    return text;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs a shell command; its output and exit status.
int RunCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buffer[512];
    // Reads until the command closes its output. Stopping earlier could leave the command waiting
    // on a full pipe, or break it while it writes.
    while (std::fgets(buffer, sizeof buffer, p))
        output += buffer;
    // This is the raw wait status and not the exit code, so callers should compare it only with 0,
    // which means a normal end with code 0.
    return pclose(p);
}

std::string ProgramFile(const char* name) {
    return std::string(ORVALIS_SHARE_DIR) + "/" + name;
}

} // namespace

TEST(ServerScript, MarkersFollowServerTypeAndMailMethod) {
    struct Case {
        int serverType, mailMethod;
        std::string port;
        std::string ntLine, methodLine;
        bool smtpLines, mailprogLine, sendmailModule, netSmtpModule;
        std::string portLine;
    };
    // The method in the script is one higher than the setting: 0 becomes '1' and 3 becomes '4'.
    // Methods 0 and 1 fill in the mail program, 2 and 3 the mail server. The port follows the same
    // split: 2525 is ignored with method 1, 587 is used with method 2, and an empty port leaves
    // the template's 25.
    const Case cases[] = {
        {0, 0, "", "$NTServer = 'N';", "$MailMethod = '1';", false, true, false, false, "$SMTPPort=25;"},
        {1, 0, "", "$NTServer = 'Y';", "$MailMethod = '1';", false, true, false, false, "$SMTPPort=25;"},
        {0, 1, "2525", "$NTServer = 'N';", "$MailMethod = '2';", false, true, true, false, "$SMTPPort=25;"},
        {0, 2, "", "$NTServer = 'N';", "$MailMethod = '3';", true, false, false, false, "$SMTPPort=25;"},
        {1, 2, "587", "$NTServer = 'Y';", "$MailMethod = '3';", true, false, false, false, "$SMTPPort=587;"},
        {0, 3, "465", "$NTServer = 'N';", "$MailMethod = '4';", true, false, false, true, "$SMTPPort=465;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("server type " + std::to_string(c.serverType) + ", mail method " +
                     std::to_string(c.mailMethod));
        ServerScriptValues v = Values();
        v.ServerType = c.serverType;
        v.MailMethod = c.mailMethod;
        v.SMTPPort = c.port;
        const std::string text = Adapted(Settings(), v);
        EXPECT_EQ(text.substr(0, text.find("\r\n")), "#!/usr/bin/perl");
        EXPECT_TRUE(Has(text, c.ntLine));
        EXPECT_TRUE(Has(text, c.methodLine));
        EXPECT_EQ(Has(text, "$SMTPMailServer = 'smtp.example.org';"), c.smtpLines);
        EXPECT_EQ(Has(text, "$mailprog = '/usr/lib/sendmail';"), c.mailprogLine);
        // The line break before "use" matters: the template already holds the words behind "# ",
        // so only a match at the start of a line shows that the module was switched on.
        EXPECT_EQ(Has(text, "\r\nuse Mail::Sendmail;"), c.sendmailModule);
        EXPECT_EQ(Has(text, "\r\nuse Net::SMTP;"), c.netSmtpModule);
        EXPECT_TRUE(Has(text, c.portLine));
    }
}

TEST(ServerScript, CookieMessageCrossSiteAndStoragePrefix) {
    struct Case {
        int ipControl, giveCookie;
        std::string message;
    };
    // The message names what the survey controls: both, the address alone, the cookie alone, or
    // nothing. Cookie settings 3 and 1 count alike here.
    const Case cases[] = {{1, 3, "Your IP address and cookie have been deleted."},
                          {1, 0, "Your IP address has been removed."},
                          {0, 1, "The cookie has been deleted."},
                          {0, 0, ""}};
    for (const Case& c : cases) {
        SurveySettings s = Settings();
        s.HTML_IPControl = static_cast<int16_t>(c.ipControl);
        s.HTML_GiveCookie = static_cast<int16_t>(c.giveCookie);
        EXPECT_TRUE(Has(Adapted(s, Values()), "$message = '" + c.message + "';")) << c.message;
    }

    SurveySettings s = Settings();
    // The referer check stays active by default. When other sites are allowed, the line is kept
    // but turned into a comment, so the expected text differs only by the "# " at its start.
    EXPECT_TRUE(Has(Adapted(s, Values()), "\r\nif (index($ENV{'HTTP_REFERER'}"));
    s.HTML_AllowCrossSite = 1;
    EXPECT_TRUE(Has(Adapted(s, Values()), "\r\n# if (index($ENV{'HTTP_REFERER'}"));

    ServerScriptValues v = Values();
    // Backslashes turn into slashes and a slash is added at the end, since the prefix is to stand
    // directly before file names. An empty folder becomes "/", while "./" from the common values
    // stays relative.
    v.ServerStorageFolder = "c:\\inetpub\\wwwroot\\cgi-bin\\data";
    EXPECT_TRUE(Has(Adapted(Settings(), v), "$prefix = 'c:/inetpub/wwwroot/cgi-bin/data/';"));
    v.ServerStorageFolder = "";
    EXPECT_TRUE(Has(Adapted(Settings(), v), "$prefix = '/';"));
}

TEST(ServerScript, ValuesAreEscapedForPerlStrings) {
    SurveySettings s = Settings();
    // A quote and a backslash in one value. Within single quotes Perl needs both escaped: the
    // quote would end the string, and a backslash could swallow the character after it.
    s.WebDomain = "it's\\here";
    ServerScriptValues v = Values();
    v.RecipientAddress = "o'brien@example.org";
    const std::string text = Adapted(s, v);
    EXPECT_TRUE(Has(text, "$domain = 'it\\'s\\\\here';"));
    EXPECT_TRUE(Has(text, "$to = 'o\\'brien@example.org';"));

    // Perl reads the values back as they were.
    TempDir dir;
    // A backslash right before a quote is the hard case. Escaping the quote alone would give \\'
    // and Perl would read a backslash and then the end of the string; with both escaped it is \\\'
    // and comes back unchanged.
    const std::string file =
        dir.Write("values.pl", "$domain = '" + PerlQuoted("a'b\\c\\'d") + "'; print $domain;");
    std::string output;
    ASSERT_EQ(RunCommand("/usr/bin/perl " + file, output), 0) << output;
    EXPECT_EQ(output, "a'b\\c\\'d");
}

TEST(ServerScript, UnsafeValuesAreRefusedAndLeaveTheTextAlone) {
    // The change is a plain function pointer, so the lambdas in the table may not capture anything
    // and get all they alter through their two parameters.
    struct Case {
        const char* what;
        void (*change)(SurveySettings&, ServerScriptValues&);
    };
    const Case cases[] = {
        {"line break in the recipient",
         [](SurveySettings&, ServerScriptValues& v) { v.RecipientAddress = "a@b\n1;"; }},
        {"line break in the domain",
         [](SurveySettings& s, ServerScriptValues&) { s.WebDomain = "x';\r\nsystem('id');#"; }},
        {"Perl path with an option",
         [](SurveySettings& s, ServerScriptValues&) { s.HTML_Perl = "/usr/bin/perl -x"; }},
        {"mail program with a blank",
         [](SurveySettings& s, ServerScriptValues&) { s.HTML_MailProgram = "/bin/sh -c id"; }},
        {"mail program with a quote",
         [](SurveySettings& s, ServerScriptValues&) { s.HTML_MailProgram = "/usr/sbin/sendmail';`id`;'"; }},
        {"SMTP server with a quote",
         [](SurveySettings& s, ServerScriptValues& v) {
             // The mail server is written into the script only for methods 2 and 3, so the method
             // is set along with the bad value.
             v.MailMethod = 2;
             s.HTML_SMTPMailServer = "smtp'.example";
         }},
        {"port that is not a number",
         [](SurveySettings&, ServerScriptValues& v) {
             // Set for the same reason: with the sendmail methods the port is not used.
             v.MailMethod = 2;
             v.SMTPPort = "25;system('id')";
         }},
        {"study name with a folder",
         [](SurveySettings&, ServerScriptValues& v) { v.StudyName = "../cgi-bin/x"; }},
        {"hidden study name", [](SurveySettings&, ServerScriptValues& v) { v.StudyName = ".htaccess"; }},
        {"empty study name", [](SurveySettings&, ServerScriptValues& v) { v.StudyName = ""; }},
        {"HTML name with a slash", [](SurveySettings&, ServerScriptValues& v) { v.PageBaseName = "a/b"; }},
        {"extension of a script",
         [](SurveySettings&, ServerScriptValues& v) { v.InternetExtension = ".p/l"; }},
        {"empty extension", [](SurveySettings&, ServerScriptValues& v) { v.InternetExtension = ""; }},
    };
    for (const Case& c : cases) {
        SurveySettings s = Settings();
        ServerScriptValues v = Values();
        c.change(s, v);
        std::string text = kTemplate, error;
        EXPECT_FALSE(ChangePerlScript(text, s, v, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A refusal must leave the text as it came in. Otherwise a caller could be left with a
        // script in which some markers are replaced and others are not.
        EXPECT_EQ(text, kTemplate) << c.what;
    }
    // A study name with blanks is a plain file name.
    ServerScriptValues v = Values();
    v.StudyName = "My Study";
    EXPECT_TRUE(Has(Adapted(Settings(), v), "$study = 'My Study';"));
}

TEST(ServerScript, EveryMailMethodAndServerTypeCompiles) {
    std::string output;
    // Asked first, so that a machine without Perl fails once with a clear reason and not in each
    // of the 16 combinations below.
    ASSERT_EQ(RunCommand("/usr/bin/perl -v", output), 0) << "Perl is missing: " << output;
    TempDir dir;
    for (const char* name : {"orvalis12.pl", "password.pl"}) {
        for (int serverType : {0, 1}) {
            for (int mailMethod = 0; mailMethod <= 3; ++mailMethod) {
                SCOPED_TRACE(std::string(name) + " server type " + std::to_string(serverType) +
                             " mail method " + std::to_string(mailMethod));
                SurveySettings s = Settings();
                s.HTML_IPControl = 1;
                s.HTML_GiveCookie = 3;
                s.HTML_PasswordType = 2;
                // Ends in a backslash and holds a quote: unescaped, either would upset the Perl
                // string it is put into, and the compile check below would fail.
                s.HTML_FailText = "Wrong password, it's case-sensitive \\";
                ServerScriptValues v = Values();
                v.ServerType = serverType;
                v.MailMethod = mailMethod;
                v.SMTPPort = "2525";
                v.FieldNames = {"Q1", "Q2"};
                const std::string target = dir.File(name);
                const FileResult written = WritePerlScript(ProgramFile(name), target, s, v);
                ASSERT_TRUE(written.Ok) << written.Message;
                // The -c option compiles the script without running its main part, so nothing is
                // mailed or stored by the test.
                EXPECT_EQ(RunCommand("/usr/bin/perl -c " + target, output), 0) << output;
                EXPECT_NE(output.find("syntax OK"), std::string::npos) << output;
                std::string text;
                ASSERT_TRUE(ReadWholeFile(target, text));
                // The line must end in a bare "\n": on Unix a "\r" before it would be taken as
                // part of the interpreter's name and the script would not start.
                EXPECT_EQ(text.rfind("#!/usr/bin/perl\n", 0), 0u);
                EXPECT_EQ(text.find("[study_name]"), std::string::npos);
                EXPECT_EQ(text.find("[cookie_name]"), std::string::npos);
                EXPECT_NE(text.find(kScriptOriginMarker), std::string::npos)
                    << "the hosting uploads refuse a script without it";
                // The login script compiles its part below __DATA__ only when
                // it checks a password: that part must compile too.
                if (std::string_view(name) == "password.pl") {
                    // Perl stops compiling at __DATA__, so the check above says nothing about what
                    // follows. The marker with its two line breaks is 10 characters long and is
                    // replaced by one line break, which joins both parts into a single program.
                    const size_t data = text.find("\n__DATA__\n");
                    ASSERT_NE(data, std::string::npos);
                    std::string whole = text;
                    whole.replace(data, 10, "\n");
                    const std::string all = dir.Write("whole.pl", whole);
                    EXPECT_EQ(RunCommand("/usr/bin/perl -c " + all, output), 0) << output;
                    EXPECT_NE(output.find("syntax OK"), std::string::npos) << output;
                }
            }
        }
    }
}

TEST(ServerScript, MissingTemplateIsAFailure) {
    TempDir dir;
    // The folder is empty, so the template cannot be read. The call must report this and not leave
    // an output file behind.
    const FileResult r = WritePerlScript(dir.File("none.pl"), dir.File("out.pl"), Settings(), Values());
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.pl")));
}

// What both scripts need alike (the storage-folder check, the referer check,
// the login tokens, new IDs, the HTML escaper, the page folder, the indexes
// of the storage folder) is written once and put into both: each template
// leaves it a place, and each written script holds it whole, once.
TEST(ServerScript, BothScriptsGetTheOneSharedPart) {
    std::string shared, error;
    ASSERT_TRUE(ReadWholeFile(ProgramFile("script_shared.pl"), shared));
    const char* subs[] = {"sub StorageProblem {", "sub FromSurveySite {", "sub LoginToken {",
                          "sub NewId {",          "sub StorageFolder {",  "sub PageFolder {",
                          "sub Html {",           "sub WithIndex {"};
    // Makes sure the list itself is right. A misspelt or renamed function would otherwise pass the
    // search for copies in the templates without testing anything.
    for (const char* sub : subs)
        ASSERT_NE(shared.find(sub), std::string::npos) << sub;
    TempDir dir;
    for (const char* name : {"orvalis12.pl", "password.pl"}) {
        SCOPED_TRACE(name);
        std::string text;
        ASSERT_TRUE(ReadWholeFile(ProgramFile(name), text));
        // Drops the last two characters, " {", so that a copy with its brace set differently is
        // found too. It also means that a template function whose name merely begins with one of
        // these names fails the test.
        for (const char* sub : subs)
            EXPECT_EQ(text.find(std::string_view(sub).substr(0, std::string_view(sub).size() - 2)),
                      std::string::npos)
                << "a copy of its own: " << sub;
        EXPECT_NE(text.find("\n# [script_shared]\n"), std::string::npos);
        ASSERT_TRUE(WritePerlScript(ProgramFile(name), dir.File(name), Settings(), Values()).Ok);
        ASSERT_TRUE(ReadWholeFile(dir.File(name), text));
        // The shared part must be found unaltered and in one piece, so its text may hold no marker
        // that the program would replace.
        const size_t at = text.find(shared);
        EXPECT_NE(at, std::string::npos);
        for (const char* sub : subs) {
            const size_t first = text.find(sub);
            // Strictly greater: the functions stand inside the shared part, which has to begin
            // with something else. If the part was not found, its position is npos and this fails
            // too.
            EXPECT_GT(first, at) << sub;
            EXPECT_EQ(text.find(sub, first + 1), std::string::npos) << "twice: " << sub;
        }
        EXPECT_EQ(text.find("[script_shared]"), std::string::npos);
        EXPECT_TRUE(ReadScriptTemplate(ORVALIS_SHARE_DIR, name, text, error)) << error;
    }
    // A program folder without the shared part writes no script.
    std::filesystem::copy_file(ProgramFile("orvalis12.pl"), dir.File("alone.pl"));
    const FileResult r = WritePerlScript(dir.File("alone.pl"), dir.File("out.pl"), Settings(), Values());
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find("The template script_shared.pl is missing from the program folder."),
              std::string::npos)
        << r.Message;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.pl")));
}

TEST(ServerScript, PageFolderFromTheScriptFolder) {
    struct Case {
        const char *root, *script, *url, *site, *folder;
    };
    // From "public_html/cgi-bin/" one step up reaches the root, and the part of the page address
    // behind the site address follows: "../" and "surveys/one/". A script folder that is the root
    // itself gives "./", and backslashes work like slashes. An empty script folder gives no
    // answer. "cgi/" lies beside the root, so the way leads up and then down through
    // "public_html/".
    const Case cases[] = {
        {"public_html", "public_html/cgi-bin/", "http://x.org/surveys/one/", "http://x.org/",
         "../surveys/one/"},
        {"public_html", "public_html/cgi-bin/", "http://x.org/", "http://x.org/", "../"},
        {"", "cgi-bin/", "http://x.org/survey/", "http://x.org/", "../survey/"},
        {"www", "www", "http://127.0.0.1:8080/", "http://127.0.0.1:8080/", "./"},
        {"wwwroot", "wwwroot\\cgi-bin\\", "http://x.org/s/", "http://x.org/", "../s/"},
        {"public_html", "", "http://x.org/s/", "http://x.org/", ""},
        {"public_html", "cgi/", "http://x.org/s/", "", "../public_html/s/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerPageFolder(c.root, c.script, c.url, c.site), c.folder) << c.script << " " << c.url;
    // The name is what follows the last slash; an address without any slash is already the name.
    EXPECT_EQ(ServerScriptName("http://x.org/cgi-bin/demo.pl"), "demo.pl");
    EXPECT_EQ(ServerScriptName("demo.pl"), "demo.pl");
}

// A storage folder given relative to the script folder, inside the web root
// folder or not (profile folders are FTP paths from the login folder).
TEST(ServerScript, StorageInsideTheRootFolder) {
    struct Case {
        const char *root, *scripts, *storage;
        bool inside;
    };
    // The storage path is walked from the script folder. From "www/cgi-bin", "../data" ends at
    // "www/data" and is inside, while "../../data/" ends at "data" and is not. Four steps up leave
    // the login folder altogether and count as outside. An empty root folder and a path with a
    // drive letter give false as well.
    const Case cases[] = {
        {"www", "www/cgi-bin", "data/", true},
        {"www", "www/cgi-bin", "./", true},
        {"public_html", "public_html/cgi-bin", "cgi-bin", true},
        {"www", "www/cgi-bin", "../../data/", false},
        {"www", "www/cgi-bin", "../data", true},
        {"/var/www", "/var/www/cgi-bin", "../../private", false},
        {"www", "cgi-bin", "data", false},
        {"www", "www/cgi-bin", "/var/data/", false}, // a server path: the script checks it
        {"www", "www/cgi-bin", "c:\\data", false},
        {"", "cgi-bin", "data", false},
        {"www", "www/cgi-bin", "../../../../x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StorageInsideRoot(c.root, c.scripts, c.storage), c.inside)
            << c.root << " " << c.scripts << " " << c.storage;
}
