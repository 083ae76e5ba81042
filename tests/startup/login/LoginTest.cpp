/*
 * Checks logins against a text list of users, and the password hashing behind them. Each login
 * test that runs attempts writes a Users.ini into a temporary folder: the first line is for a
 * settings folder, the other lines hold name and password pairs. It then opens a LoginSession on
 * that path and calls Attempt. The session counts failures from one attempt to the next, while the
 * list lives in the file, so the tests look at both the outcome and the text on disk. A successful
 * login can rewrite the file, so what it holds depends on the order of the attempts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/SafeFile.h"
#include "startup/login/Login.h"
#include "support/TempDir.h"

namespace {

// Few iterations keep the tests quick; the stored count is what is used.
constexpr int kTestIterations = 1000;

std::string ListText(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// EXPECT_TRUE is used because the ASSERT macros return without a value and so do not compile in a
// function that returns a string. After a failed read the test goes on with whatever text was
// delivered.
std::string Contents(const std::string& path) {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(path, text));
    return text;
}

// One attempt on a fresh list. The first entry of list is the settings folder line, and the user
// lines follow.
struct AttemptCase {
    const char* what;
    std::vector<std::string> list;
    std::string name;
    std::string password;
    LoginFailure failure;
    // Expected to be empty when the attempt fails. It is not always the name typed in:
    // Administrator logs in as "Orvalis" and gets no settings folder, although that list names
    // C:\Settings.
    std::string loginName;
    std::string settingsFolder;
};

} // namespace

TEST(Login, AttemptsAgainstTheList) {
    const std::vector<AttemptCase> cases = {
        {"a Windows settings folder gets a backslash",
         {"C:\\Settings", "anna,secret"},
         "anna",
         "secret",
         LoginFailure::None,
         "anna",
         "C:\\Settings\\"},
        {"a Linux settings folder gets a slash",
         {"/srv/orvalis", "anna,secret"},
         "anna",
         "secret",
         LoginFailure::None,
         "anna",
         "/srv/orvalis/"},
        {"an empty first line is no folder",
         {"", "anna,secret"},
         "anna",
         "secret",
         LoginFailure::None,
         "anna",
         ""},
        {"a line without comma has an empty password",
         {"", "anna"},
         "anna",
         "",
         LoginFailure::None,
         "anna",
         ""},
        {"a name and a comma alone likewise", {"", "anna,"}, "anna", "", LoginFailure::None, "anna", ""},
        {"a password may hold a comma", {"", "bob,pa,ss"}, "bob", "pa,ss", LoginFailure::None, "bob", ""},
        {"the name is compared with case",
         {"", "anna,secret"},
         "Anna",
         "secret",
         LoginFailure::UserName,
         "",
         ""},
        {"only the first line of a name is used",
         {"", "carl,one", "carl,two"},
         "carl",
         "two",
         LoginFailure::Password,
         "",
         ""},
        {"a wrong password", {"", "anna,secret"}, "anna", "Secret", LoginFailure::Password, "", ""},
        {"an unknown name", {"", "anna,secret"}, "otto", "secret", LoginFailure::UserName, "", ""},
        {"an empty name", {"", ",secret"}, "", "secret", LoginFailure::UserName, "", ""},
        {"Administrator uses the settings of a program without list",
         {"C:\\Settings", "Administrator,root"},
         "Administrator",
         "root",
         LoginFailure::None,
         "Orvalis",
         ""},
        {"a name with a folder in it never logs in",
         {"", "../etc,x"},
         "../etc",
         "x",
         LoginFailure::UserName,
         "",
         ""},
        {"a name with a slash never logs in", {"", "a/b,x"}, "a/b", "x", LoginFailure::UserName, "", ""},
        {"a name with a leading dot never logs in",
         {"", ".hidden,x"},
         ".hidden",
         "x",
         LoginFailure::UserName,
         "",
         ""},
        {"a name with a control character never logs in",
         {"", "a\tb,x"},
         "a\tb",
         "x",
         LoginFailure::UserName,
         "",
         ""},
    };
    for (const AttemptCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Folder, list and session are made anew for each case, so neither the failure count nor a
        // list rewritten by a successful login reaches the next case.
        TempDir dir;
        const std::string path = dir.Write("Users.ini", ListText(c.list));
        LoginSession session(path, kTestIterations);
        const LoginOutcome outcome = session.Attempt(c.name, c.password);
        EXPECT_EQ(outcome.Failure, c.failure);
        EXPECT_EQ(outcome.LoginName, c.loginName);
        EXPECT_EQ(outcome.UserSettingsFolder, c.settingsFolder);
        // Each session sees a single attempt, so even the failing cases stay far below the fifth
        // failure that ends the program.
        EXPECT_FALSE(outcome.endProgram);
        EXPECT_TRUE(outcome.rewriteError.empty()) << outcome.rewriteError;
    }
}

// Wrong names and wrong passwords feed the same counter. Here the failures alternate, name,
// password, name, password, and the fifth one still ends the program.
TEST(Login, FourFailuresAreToldTheFifthEndsTheProgram) {
    TempDir dir;
    const std::string path = dir.Write("Users.ini", ListText({"", "anna,secret"}));
    LoginSession session(path, kTestIterations);
    EXPECT_EQ(session.Attempt("otto", "x").Message, "Invalid user name. Try again!");
    EXPECT_EQ(session.Attempt("anna", "x").Message, "Invalid password. Try again!");
    // An empty name is not passed over as a cancelled entry: it is reported as an unknown user and
    // moves the counter from 2 to 3.
    EXPECT_EQ(session.Attempt("", "").Message, "Invalid user name. Try again!");
    const LoginOutcome fourth = session.Attempt("anna", "");
    EXPECT_EQ(fourth.Message, "Invalid password. Try again!");
    EXPECT_FALSE(fourth.endProgram);
    EXPECT_EQ(session.InvalidCounter(), 4);
    // The fifth failure carries endProgram in place of a text, so a caller has to check the flag
    // and cannot rely on a message being there.
    const LoginOutcome fifth = session.Attempt("anna", "wrong");
    EXPECT_TRUE(fifth.endProgram);
    EXPECT_TRUE(fifth.Message.empty());
}

TEST(Login, TheListIsReadAfreshForEveryAttempt) {
    TempDir dir;
    const std::string path = dir.Write("Users.ini", ListText({"", "anna,secret"}));
    LoginSession session(path, kTestIterations);
    EXPECT_EQ(session.Attempt("bert", "pw").Failure, LoginFailure::UserName);
    // The same session object is kept on purpose. If it held on to the list it read for the first
    // attempt, bert would still be unknown here.
    dir.Write("Users.ini", ListText({"", "anna,secret", "bert,pw"}));
    EXPECT_EQ(session.Attempt("bert", "pw").Failure, LoginFailure::None);
    // A list that went away is a failed attempt, not a crash.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // The missing list gives the same failure as an unknown name, although bert logged in through
    // this very session a moment ago.
    EXPECT_EQ(session.Attempt("bert", "pw").Failure, LoginFailure::UserName);
}

// An administrator writes passwords in clear; the first successful login
// replaces every clear password by a salted hash, keeps the rest of the file
// as it was, and every user still logs in with the same password.
TEST(Login, ClearPasswordsAreRewrittenHashedAtTheFirstLogin) {
    TempDir dir;
    // The lines cover the forms a rewrite must cope with: a folder line, a plain pair, a name
    // without comma, a password with a comma, an empty line and a second line for the same name.
    const std::vector<std::string> lines = {"C:\\Settings", "anna,secret", "bob", "carl,pa,ss", "",
                                            "carl,second"};
    const std::string path = dir.Write("Users.ini", ListText(lines));
    // Sets the mode explicitly, so the check further down does not depend on the umask. A rewrite
    // that made a new file with default permissions would typically end up at 0644 and be noticed.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);

    LoginSession wrong(path, kTestIterations);
    EXPECT_EQ(wrong.Attempt("anna", "nope").Failure, LoginFailure::Password);
    EXPECT_EQ(Contents(path), ListText(lines)) << "a failed attempt changes nothing";

    LoginSession session(path, kTestIterations);
    // bob has no comma in his line and therefore an empty password. His login is enough to have
    // the lines of anna and both carls hashed as well.
    ASSERT_EQ(session.Attempt("bob", "").Failure, LoginFailure::None);
    const std::string rewritten = Contents(path);
    EXPECT_EQ(rewritten.find("secret"), std::string::npos);
    EXPECT_EQ(rewritten.find("pa,ss"), std::string::npos);
    EXPECT_EQ(rewritten.find("second"), std::string::npos);
    EXPECT_EQ(rewritten.rfind("C:\\Settings\r\n", 0), 0u) << "line 1 stays";
    // Two line ends in a row can only come from the empty line between the two carl lines, because
    // the folder line of this list is not empty.
    EXPECT_NE(rewritten.find("\r\n\r\n"), std::string::npos) << "the empty line stays";
    // The 1000 is kTestIterations, which the session passes on to the hash and which is stored
    // with it.
    EXPECT_NE(rewritten.find("anna,$pbkdf2-sha256$1000$"), std::string::npos);
    EXPECT_NE(rewritten.find("bob,$pbkdf2-sha256$1000$"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the list keeps its permissions";

    LoginSession again(path, kTestIterations);
    EXPECT_EQ(again.Attempt("anna", "secret").Failure, LoginFailure::None);
    EXPECT_EQ(again.Attempt("anna", "Secret").Failure, LoginFailure::Password);
    EXPECT_EQ(again.Attempt("carl", "pa,ss").Failure, LoginFailure::None);
    EXPECT_EQ(again.Attempt("carl", "second").Failure, LoginFailure::Password)
        << "the first carl line decides";
    EXPECT_EQ(again.Attempt("bob", "").Failure, LoginFailure::None);
    // Comparing the whole text is enough to notice a second hashing: a new hash would take a new
    // salt and so change the line.
    EXPECT_EQ(Contents(path), rewritten) << "hashed lines are not rewritten again";
}

TEST(Login, ListsWithLineFeedsStayWithLineFeeds) {
    TempDir dir;
    const std::string path = dir.Write("Users.ini", "\nanna,secret\n");
    LoginSession session(path, kTestIterations);
    ASSERT_EQ(session.Attempt("anna", "secret").Failure, LoginFailure::None);
    const std::string text = Contents(path);
    // The rewrite has to take the line ending from the file. A fixed "\r\n" would show up as a
    // carriage return here.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // The list starts with an empty folder line, so a first character other than a line feed would
    // mean that line was dropped and anna had moved up into its place.
    EXPECT_EQ(text.front(), '\n');
}

// Compares with a value computed elsewhere, since a hash that is merely checked against itself
// could be wrong in both directions. Its 4096 iterations differ from kTestIterations, so the match
// also shows that the count is read from the stored text.
TEST(PasswordHash, MatchesWhatPythonComputes) {
    // python3 -c "import hashlib,base64; s=b'saltSALTsaltSALT';
    //   print(base64.b64encode(hashlib.pbkdf2_hmac('sha256', b'passWORD', s, 4096, 32)).decode())"
    const std::string stored =
        "$pbkdf2-sha256$4096$c2FsdFNBTFRzYWx0U0FMVA==$8X1Vlz2H5ij6HJhUTU5Z2BKvP2Nmp2DYsceXNlLsKjU=";
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(PasswordMatches(stored, "passWORD"));
    EXPECT_FALSE(PasswordMatches(stored, "password"));
    EXPECT_FALSE(PasswordMatches(stored, ""));
}

TEST(PasswordHash, FreshSaltsAndMalformedHashes) {
    const std::string a = HashPassword("same", kTestIterations);
    const std::string b = HashPassword("same", kTestIterations);
    EXPECT_NE(a, b) << "every hash has its own salt";
    EXPECT_TRUE(PasswordMatches(a, "same"));
    EXPECT_TRUE(PasswordMatches(b, "same"));
    // Without iterations there is no hash, and the result is an empty string.
    EXPECT_EQ(HashPassword("x", 0), "");

    // Each entry spoils one part of the form prefix, count, salt, hash: nothing after the prefix,
    // a count of zero, one that is too large, a salt that is not base64, a salt that is too short,
    // a missing hash and a count that is no number.
    const std::vector<std::string> malformed = {
        "$pbkdf2-sha256$",
        "$pbkdf2-sha256$0$c2FsdFNBTFRzYWx0U0FMVA==$8X1Vlz2H5ij6HJhUTU5Z2BKvP2Nmp2DYsceXNlLsKjU=",
        "$pbkdf2-sha256$99999999$c2FsdFNBTFRzYWx0U0FMVA==$8X1Vlz2H5ij6HJhUTU5Z2BKvP2Nmp2DYsceXNlLsKjU=",
        "$pbkdf2-sha256$4096$not base64$8X1Vlz2H5ij6HJhUTU5Z2BKvP2Nmp2DYsceXNlLsKjU=",
        "$pbkdf2-sha256$4096$c2FsdA==$8X1Vlz2H5ij6HJhUTU5Z2BKvP2Nmp2DYsceXNlLsKjU=",
        "$pbkdf2-sha256$4096$c2FsdFNBTFRzYWx0U0FMVA==",
        "$pbkdf2-sha256$x$c2FsdFNBTFRzYWx0U0FMVA==$8X1Vlz2H5ij6HJhUTU5Z2BKvP2Nmp2DYsceXNlLsKjU=",
    };
    for (const std::string& stored : malformed) {
        SCOPED_TRACE(stored);
        // Most entries keep the hash that belongs to "passWORD", so a check that skipped over the
        // broken part might still accept it. The empty password guards against an unreadable hash
        // being taken for an empty one.
        EXPECT_FALSE(PasswordMatches(stored, "passWORD"));
        EXPECT_FALSE(PasswordMatches(stored, ""));
    }
    // A clear password of an old list.
    EXPECT_TRUE(PasswordMatches("pa,ss", "pa,ss"));
    EXPECT_FALSE(PasswordMatches("pa,ss", "pa,s"));
    EXPECT_TRUE(PasswordMatches("", ""));
}

TEST(Login, NamesAndPairs) {
    struct NameCase {
        const char* name;
        bool valid;
    };
    // Separators of both systems, a drive colon, a leading dot, two dots in a row and control
    // characters are refused, while a blank inside a name is allowed.
    for (const NameCase& c : std::vector<NameCase>{{"anna", true},
                                                   {"Anna Maria", true},
                                                   {"", false},
                                                   {".anna", false},
                                                   {"an..na", false},
                                                   {"a/b", false},
                                                   {"a\\b", false},
                                                   {"C:anna", false},
                                                   {"a\nb", false}}) {
        EXPECT_EQ(IsValidLoginName(c.name), c.valid) << c.name;
    }
    std::string name, password;
    // The split is made at the first comma, so later commas stay in the password.
    EXPECT_TRUE(SplitLoginPair("anna,pa,ss", name, password));
    EXPECT_EQ(name, "anna");
    EXPECT_EQ(password, "pa,ss");
    EXPECT_FALSE(SplitLoginPair("anna", name, password));
    // A folder without any separator gets a backslash, while one that already ends in a separator
    // is left alone.
    EXPECT_EQ(SettingsFolderFromLine("Settings"), "Settings\\");
    EXPECT_EQ(SettingsFolderFromLine("/srv/orvalis/"), "/srv/orvalis/");
}
