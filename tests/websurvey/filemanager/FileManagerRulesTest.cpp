/*
 * Checks the file manager's rules as plain functions: shortening paths, writing sizes, choosing
 * text or binary, building the chmod command and judging what the hosting server takes. Table
 * tests print the input of a failing row, so the row names itself. The upload test works on real
 * files in a temporary folder, and the last test splits a server profile record into login fields.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "startup/ServerProfiles.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "websurvey/filemanager/FileManagerLogin.h"
#include "websurvey/filemanager/FileManagerRules.h"

namespace {

// A path of more than 45 characters keeps its first 3, then three dots, then a tail from its last
// 39 that begins at a separator. longWindows has 66 characters, so the tail is looked for from
// index 27, inside Owner, and starts at the backslash at 31. With no separator there all 39 stay,
// and 3 + 3 + 39 makes 45.
TEST(FileManagerRules, LongFixShortensLongPathsFromASeparator) {
    const std::string longWindows = "C:\\Documents and Settings\\Owner\\My Documents\\Surveys\\Customer 2009";
    ASSERT_EQ(longWindows.size(), 66u);
    const std::string noSeparatorTail = "C:\\abcdefghijklmnopqrstuvwxyz" + std::string(35, 'x');
    ASSERT_EQ(noSeparatorTail.size(), 64u);
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"/home/ann/surveys", "/home/ann/surveys"},
        {std::string(45, 'a'), std::string(45, 'a')},
        {longWindows, "C:\\...\\My Documents\\Surveys\\Customer 2009"},
        {"/home/researcher/projects/2026/customer satisfaction/wave two",
         "/ho.../2026/customer satisfaction/wave two"},
        {noSeparatorTail, "C:\\..." + noSeparatorTail.substr(64 - 39)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LongFix(c.in, 45), c.out) << c.in;
        EXPECT_LE(LongFix(c.in, 45).size(), 51u) << c.in;
    }
}

// The prompt counts in thousands, not in 1024s: 999,999 is still below a million, so it is divided
// by 1,000 and rounds up to 1,000.0 KB. A folder's text counts as 0.
TEST(FileManagerRules, SizeTextsForPanesAndPrompt) {
    struct Case {
        std::string in;
        std::string out;
    } prompt[] = {{"9,999", "9,999"},
                  {"10,000", "10.0 KB"},
                  {"999,999", "1,000.0 KB"},
                  {"1,000,000", "1.00 MB"},
                  {"< Directory >", "0"},
                  {"1,234  ", "1,234"},
                  {"0", "0"}};
    for (const Case& c : prompt)
        EXPECT_EQ(SizePromptText(c.in), c.out) << c.in;
    // The flag adds two blanks after the number, the form SizePromptText has to strip again in its
    // 1,234 row.
    EXPECT_EQ(PaneSizeText(1234, true), "1,234  ");
    EXPECT_EQ(PaneSizeText(1234, false), "1,234");
    EXPECT_EQ(PaneSizeText(0, false), "0");
    EXPECT_EQ(PaneSizeText(12345678, false), "12,345,678");
}

// Extensions are compared without regard to case, and the window kind matters: study.pro is text
// on the own server but binary in the hosting window. README, with no dot, is text, while
// .htaccess goes as binary. The extra text list works on the own server; the .xlsx row shows the
// hosting window ignoring it.
TEST(FileManagerRules, FileTypeDecidesTextOrBinary) {
    struct Case {
        std::string name;
        FileManagerKind kind;
        std::string autoAscii;
        int picture;
        bool text;
    } cases[] = {
        {"Report.HTML", FileManagerKind::OwnServer, "", 1, true},
        {"logo.PNG", FileManagerKind::OwnServer, "", 8, false},
        {"README", FileManagerKind::OwnServer, "", 12, true},
        {"data.xyz", FileManagerKind::OwnServer, "", 12, false},
        {"data.xyz", FileManagerKind::OwnServer, ".PHP|.XYZ|", 12, true},
        {".htaccess", FileManagerKind::OwnServer, "", 12, false},
        {"study.pro", FileManagerKind::OwnServer, "", 7, true},
        {"survey.pl", FileManagerKind::OwnServer, "", 5, true},
        // The hosting window sends unknown types as binary too: a .jpeg or .xlsx
        // sent as text would be corrupted.
        {"photo.jpeg", FileManagerKind::Hosting, "", 12, false},
        {"answers.xlsx", FileManagerKind::Hosting, ".xlsx|", 12, false},
        {"study.pro", FileManagerKind::Hosting, "", 12, false},
        {"study.cod", FileManagerKind::Hosting, "", 7, true},
        {"page.htm", FileManagerKind::Hosting, "", 1, true},
        {"archive.zip", FileManagerKind::Hosting, "", 11, false},
    };
    for (const Case& c : cases) {
        const FileTypeChoice choice = ChooseFileType(c.name, c.kind, c.autoAscii);
        EXPECT_EQ(choice.PictureIndex, c.picture) << c.name;
        EXPECT_EQ(choice.Text, c.text) << c.name;
    }
}

// A mode is three or four octal digits, and blanks around it are dropped. A line end in the mode
// or the path would finish the FTP command and start a second one, here DELE, so either argument
// is refused when it holds one.
TEST(FileManagerRules, ChmodTakesOnlyOctalModesAndSafePaths) {
    EXPECT_EQ(ChmodCommand("755", "/www/a.pl"), "site chmod 755 /www/a.pl");
    EXPECT_EQ(ChmodCommand(" 0644 ", "//a.htm"), "site chmod 0644 //a.htm");
    for (const char* mode : {"", "75", "75555", "789", "rwx", "755\r\nDELE x", "755 x", "+x"}) {
        EXPECT_FALSE(ChmodCommand(mode, "/a")) << mode;
    }
    EXPECT_FALSE(ChmodCommand("755", "/a\r\nDELE b"));
    EXPECT_FALSE(ChmodCommand("755", "/a\nb"));
    EXPECT_EQ(ServerItemPath("/", "a.pl"), "//a.pl");
    EXPECT_EQ(ServerItemPath(" /www ", "a.pl"), "/www/a.pl");
}

TEST(FileManagerRules, DeleteQuestionNamesOneOrCountsMany) {
    EXPECT_EQ(DeleteQuestion({"report.htm"}), "Are you sure you want\nto delete 'report.htm'?");
    EXPECT_EQ(DeleteQuestion({"a", "b"}), "Are you sure you want\nto delete these 2 items?");
    EXPECT_EQ(DeleteQuestion({"a", "b", "c"}), "Are you sure you want\nto delete these 3 items?");
}

TEST(FileManagerRules, HostingFolderHostAndNames) {
    EXPECT_TRUE(IsSafeHostingFolderName("ann_survey-2"));
    const std::vector<std::string> bads = {"", "..", "a/b", "a b", "x\r\n", "guest;rm", std::string(65, 'a')};
    for (const std::string& bad : bads) {
        EXPECT_FALSE(IsSafeHostingFolderName(bad)) << bad;
    }
    EXPECT_EQ(HostingViewPath("ann", 0), "/public_html/ann/");
    EXPECT_EQ(HostingViewPath("ann", 1), "/public_html/cgi-bin/ann/");
    EXPECT_EQ(HostingFtpHost("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(HostingFtpHost("surveys.example"), "ftp.surveys.example");
    EXPECT_EQ(HostingCaption("SURVEYS.example"), "Surveys.example");
    // notes.plan is refused because .pl is looked for anywhere in the name, not just at its end.
    for (const char* refused : {"b.PHP", "x.cgi", "notes.plan", ".htaccess"}) {
        EXPECT_TRUE(IsRefusedHostingName(refused)) << refused;
    }
    EXPECT_FALSE(IsRefusedHostingName("b.html"));
}

// A path with .pl anywhere in it needs the marker in the file, which is why a plain page inside
// x.plans is refused as well. A missing file is refused, and so is a marked script when the marker
// itself is empty. PHP, CGI and .htaccess names are refused even with the marker.
TEST(FileManagerRules, HostingUploadNeedsTheMarkerInPerlFiles) {
    TempDir dir;
    const std::string marker = "# made by this program";
    const std::string plain = dir.Write("survey.pl", "print 1;\n");
    const std::string marked = dir.Write("marked.pl", "#!/usr/bin/perl\n" + marker + "\nprint 1;\n");
    const std::string page = dir.Write("a.htm", "<p>hi</p>");
    const std::string pageInPlFolder = dir.Write("x.plans/a.htm", "<p>hi</p>");
    EXPECT_TRUE(IsRefusedHostingUpload(plain, "survey.pl", marker));
    EXPECT_FALSE(IsRefusedHostingUpload(marked, "marked.pl", marker));
    EXPECT_FALSE(IsRefusedHostingUpload(page, "a.htm", marker));
    EXPECT_TRUE(IsRefusedHostingUpload(pageInPlFolder, "a.htm", marker));
    EXPECT_TRUE(IsRefusedHostingUpload(dir.File("missing.pl"), "missing.pl", marker));
    EXPECT_TRUE(IsRefusedHostingUpload(marked, "marked.pl", ""));
    for (const char* name : {"form.php", "x.cgi.bak", ".htaccess"}) {
        EXPECT_TRUE(IsRefusedHostingUpload(dir.Write(name, marker), name, marker)) << name;
    }
    // A named pipe of that name is refused at once, never waited on.
    const std::string pipe = dir.File("pipe.pl");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading blocks until someone writes to it, so the check runs in a child
    // process: a wait there leaves the result empty and fails this test instead of hanging the
    // run.
    const std::optional<std::string> out = OutputOfChild(
        [&] { return std::string(IsRefusedHostingUpload(pipe, "pipe.pl", marker) ? "refused" : "sent"); });
    ASSERT_TRUE(out) << "the check waited on the named pipe";
    EXPECT_EQ(*out, "refused");
}

TEST(FileManagerRules, LocalFolderNavigation) {
    EXPECT_EQ(LocalParentFolder("/home/ann/surveys"), "/home/ann");
    EXPECT_EQ(LocalParentFolder("/home/ann/surveys/"), "/home/ann");
    EXPECT_EQ(LocalParentFolder("/home"), "/");
    EXPECT_EQ(LocalParentFolder("/"), "/");
    EXPECT_EQ(LocalChildFolder("/", "home"), "/home");
    EXPECT_EQ(LocalChildFolder("/home", "ann"), "/home/ann");
    EXPECT_EQ(LocalChildFolder("/home/", "ann"), "/home/ann");
}

} // namespace

namespace {

TEST(FileManagerLogin, OwnServerLoginReadsTheProfileRecord) {
    // The password holds the record's own separator, so this also proves that the scrambled form
    // keeps the fields in step when the record is split.
    std::string scrambled = "p|w 1";
    ScramblePassword(scrambled);
    const std::string record =
        "surveys.example|127.0.0.1:2121|ann|" + scrambled +
        "|-|-|0|public_html|public_html/cgi-bin|./|/usr/bin/perl|0|/usr/sbin/sendmail|25";
    const std::optional<FileManagerLogin> login = OwnServerLogin(record);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->Domain, "surveys.example");
    EXPECT_EQ(login->Host, "127.0.0.1:2121");
    EXPECT_EQ(login->User, "ann");
    EXPECT_EQ(login->Password, "p|w 1");
    EXPECT_FALSE(OwnServerLogin(""));
    // The second field, the host, is empty here, and no login is returned.
    EXPECT_FALSE(OwnServerLogin("surveys.example||ann|x"));
}

} // namespace
