/*
 * Checks where passwords are kept: in a secret store, with only a placeholder in the settings
 * file. The tests fill the settings or write an older file, call Read and Write from the fixture,
 * and then compare the variables, the file and the store. Most use the store the fixture provides,
 * while ScriptedStore replaces it where a store must fail or its entries must be visible. The last
 * group changes the environment to check which store is chosen, and does so with no bus, a silent
 * bus and a real one.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "SettingsFixture.h"
#include "base/Platform.h"
#include "startup/ServerProfiles.h"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn below,
// so that the bus daemon inherits the environment of the test.
extern char** environ;

namespace {

// A store whose lookups or saves can be made to fail, recording removals.
class ScriptedStore : public SecretStore {
public:
    std::string Describe() const override { return "the scripted store"; }
    // Failed and Missing are different answers: after Missing a password may be treated as absent,
    // after Failed nothing is known about it. In both cases secret is left untouched.
    SecretLookup Lookup(const std::string& login, const std::string& name, std::string& secret,
                        std::string* error) override {
        if (failLookup) {
            if (error) *error = "locked";
            return SecretLookup::Failed;
        }
        const auto found = items.find(login + "/" + name);
        if (found == items.end()) return SecretLookup::Missing;
        secret = found->second;
        return SecretLookup::Found;
    }
    FileResult Store(const std::string& login, const std::string& name, const std::string& secret) override {
        // A refusal comes before the map is changed, so an earlier value stays in place.
        if (failStore) return Fail("refused");
        items[login + "/" + name] = secret;
        return {};
    }
    FileResult Remove(const std::string& login, const std::string& name) override {
        // The request is noted even if there is nothing to erase. An empty list therefore proves
        // that no removal was attempted, not merely that none had an effect.
        removed.push_back(name);
        items.erase(login + "/" + name);
        return {};
    }
    FileResult List(const std::string& login, std::vector<std::string>& names) override {
        names.clear();
        for (const auto& [key, secret] : items) {
            // The slash belongs to the comparison. Without it the login "ann" would also match the
            // keys of "anna". The names are returned without the login in front.
            if (key.compare(0, login.size() + 1, login + "/") == 0)
                names.push_back(key.substr(login.size() + 1));
        }
        return {};
    }

    std::map<std::string, std::string> items;
    std::vector<std::string> removed;
    bool failLookup = false;
    bool failStore = false;

private:
    // A default FileResult, as returned by "return {}" above, means success, so a failure has to
    // clear Ok explicitly.
    static FileResult Fail(std::string why) {
        FileResult r;
        r.Ok = false;
        r.Message = std::move(why);
        return r;
    }
};

// The fields of a profile behind the password. They are kept apart so that a test can put either
// the scrambled password or the placeholder in front of them.
const std::string kProfileTail = "|-|-|1|/www|cgi|data|/usr/bin/perl|2|smtp.example.org|25";

// The password is the fourth field. Server and user, the second and third, also form the name in
// the store: ftp.example.org and me give "FTP|ftp.example.org|me".
std::string Profile(const std::string& server, const std::string& user, const std::string& clear) {
    return "example.org|" + server + "|" + user + "|" + Scrambled(clear) + kProfileTail;
}

} // namespace

// Adds nothing to the fixture and only gives these tests a suite name of their own.
class PasswordStoreTest : public SettingsFixture {};

TEST_F(PasswordStoreTest, FileStoreKeepsPasswordsForTheUserOnly) {
    FileSecretStore store;
    EXPECT_EQ(store.Path(), JoinPath(ConfigFolder(), "StoredPasswords"));
    std::string secret;
    // Nothing has been stored yet, and that counts as Missing, not as a failure of the store.
    EXPECT_EQ(store.Lookup("Orvalis", "EmailPassword", secret), SecretLookup::Missing);

    // Texts that would break a line-based file.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"EmailPassword", "with blank"},
        {"FTP|ftp.example.org|me", "%41#x\r\n\t end "},
        {"UpdatePass", "\xE9t\xE9"},
        {"OrvalisPass", ""},
    };
    // All values are stored before the first is read back, so a value that damaged the entries of
    // another would be noticed.
    for (const auto& [name, value] : values)
        ASSERT_TRUE(store.Store("Orvalis", name, value));
    // The same name under a second login must stay separate, both when the names are listed and
    // when the entry of Orvalis is removed.
    ASSERT_TRUE(store.Store("anna", "EmailPassword", "anna's"));
    for (const auto& [name, value] : values) {
        ASSERT_EQ(store.Lookup("Orvalis", name, secret), SecretLookup::Found) << name;
        EXPECT_EQ(secret, value) << name;
    }
    ASSERT_EQ(store.Lookup("anna", "EmailPassword", secret), SecretLookup::Found);
    EXPECT_EQ(secret, "anna's");

    std::vector<std::string> names;
    ASSERT_TRUE(store.List("Orvalis", names));
    EXPECT_EQ(names.size(), values.size());
    ASSERT_TRUE(store.Remove("Orvalis", "EmailPassword"));
    ASSERT_TRUE(store.Remove("Orvalis", "EmailPassword")) << "removing what is not there succeeds";
    EXPECT_EQ(store.Lookup("Orvalis", "EmailPassword", secret), SecretLookup::Missing);
    ASSERT_EQ(store.Lookup("anna", "EmailPassword", secret), SecretLookup::Found);

    struct stat st {};
    ASSERT_EQ(stat(store.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = Contents(store.Path());
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // file begins with this text.
    EXPECT_EQ(text.rfind("# Orvalis stored passwords. This file is not encrypted", 0), 0u);
}

TEST_F(PasswordStoreTest, FileStoreIsMadeUnreadableToOthersAgain) {
    FileSecretStore store;
    ASSERT_TRUE(store.Store("Orvalis", "UpdatePass", "one"));
    // Opens the file to everybody, as a copy or a restored backup might. The next save has to
    // bring 0600 back and not keep the mode it finds.
    ASSERT_EQ(chmod(store.Path().c_str(), 0644), 0);
    ASSERT_TRUE(store.Store("Orvalis", "UpdatePass", "two"));
    struct stat st {};
    ASSERT_EQ(stat(store.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Scrambled passwords of an older settings file move to the store once; the
// variables hold them scrambled, as before.
TEST_F(PasswordStoreTest, OldScrambledPasswordsAreMovedOnce) {
    // The password contains the "|" that separates the fields of a profile, and a blank, so it
    // must come through scrambling, store and parsing unharmed.
    const std::string profile = Profile("ftp.example.org", "me", "p|w 1");
    WriteUserFile({"HistoryLimit = 2", "FTP1 = " + profile, "EmailPassword = " + Scrambled("mail secret"),
                   "UpdateServer =" + Scrambled("u.example"), "UpdatePass =" + Scrambled("up")});
    const std::string old = Contents(UserFile());
    Read();
    EXPECT_EQ(Unscrambled(Settings().EmailPassword), "mail secret");
    EXPECT_EQ(Unscrambled(Settings().UpdatePass), "up");
    EXPECT_EQ(Settings().FTPList[1], profile);
    EXPECT_EQ(Stored("EmailPassword"), "mail secret");
    EXPECT_EQ(Stored("UpdatePass"), "up");
    EXPECT_EQ(Stored("FTP|ftp.example.org|me"), "p|w 1");
    // Reading fills the store but does not touch the file. Until the next write the old scrambled
    // values are therefore still there.
    EXPECT_EQ(Contents(UserFile()), old) << "the file is left to the next write";

    Write();
    const std::string file = Contents(UserFile());
    // The keys differ in the blank behind the equals sign, and the placeholder keeps to the form
    // of each key.
    EXPECT_NE(file.find("EmailPassword = (kept in the password store)\r\n"), std::string::npos);
    EXPECT_NE(file.find("UpdatePass =(kept in the password store)\r\n"), std::string::npos);
    // Only the password field of the profile is replaced. The server and user in front of it stay
    // readable, since the name in the store is built from them.
    EXPECT_NE(file.find("FTP1 = example.org|ftp.example.org|me|(kept in the password store)" + kProfileTail),
              std::string::npos);
    EXPECT_EQ(file.find(Scrambled("mail secret")), std::string::npos);
    EXPECT_EQ(file.find(Scrambled("p|w 1")), std::string::npos);

    // The next start reads them from the store.
    SettingsValues first = Settings();
    first.BatchTimerInterval = 1; // the written file holds every key
    ResetSettings();
    Read();
    EXPECT_TRUE(Settings() == first) << SettingsDifferences(Settings(), first);
    Write();
    // Writing what was just read must give the same bytes. Otherwise the file would change with
    // each start.
    EXPECT_EQ(Contents(UserFile()), file);

    // The profile parser gives the password in clear.
    ASSERT_TRUE(ParseServerProfile(Settings().FTPList[1]));
    EXPECT_EQ(ServerProfiles().Password, "p|w 1");
}

// The survey password is kept in the store like the others, but its variable
// holds it in clear: nothing scrambles or unscrambles it on the way.
TEST_F(PasswordStoreTest, SurveyPasswordIsStoredAndHeldInClear) {
    // Blanks inside, a scrambling-sensitive "%", a cp1252 letter.
    const std::string secret = "survey p%w \xE9";
    Settings().HTML_Password = secret;
    Write();
    const std::string file = Contents(UserFile());
    // The line break in front makes sure the key starts a line and is not the tail of a longer
    // one.
    EXPECT_NE(file.find("\r\nHTML_Password = (kept in the password store)\r\n"), std::string::npos);
    EXPECT_EQ(file.find(secret), std::string::npos);
    // Looks for the scrambled form too, because this password must not reach the file in either
    // form.
    EXPECT_EQ(file.find(Scrambled(secret)), std::string::npos);
    EXPECT_EQ(Stored("HTML_Password"), secret);
    EXPECT_EQ(Settings().HTML_Password, secret) << "writing leaves the variable as it was";

    ResetSettings();
    Read();
    EXPECT_EQ(Settings().HTML_Password, secret);

    // Emptied, it leaves the store and the file holds nothing for it.
    Settings().HTML_Password.clear();
    Write();
    // "(none)" is what the helper Stored gives for a name the store does not have, which tells it
    // apart from a stored empty password.
    EXPECT_EQ(Stored("HTML_Password"), "(none)");
    EXPECT_NE(Contents(UserFile()).find("\r\nHTML_Password = \r\n"), std::string::npos);
    ResetSettings();
    Read();
    EXPECT_EQ(Settings().HTML_Password, "");
}

// A clear survey password in an older settings file moves to the store once
// and reads back unchanged (not taken for a scrambled one).
TEST_F(PasswordStoreTest, OldClearSurveyPasswordIsMovedOnce) {
    // A clear and a scrambled password stand side by side, so treating both alike would spoil one
    // of them.
    WriteUserFile({"HTML_Password = old secret", "EmailPassword = " + Scrambled("mail")});
    const std::string old = Contents(UserFile());
    Read();
    EXPECT_EQ(Settings().HTML_Password, "old secret");
    EXPECT_EQ(Stored("HTML_Password"), "old secret");
    EXPECT_EQ(Unscrambled(Settings().EmailPassword), "mail");
    EXPECT_EQ(Contents(UserFile()), old) << "the file is left to the next write";
    // The file still holds the old clear text at this point, while the store already has the
    // password. The second reading has to cope with both.
    Read();
    EXPECT_EQ(Settings().HTML_Password, "old secret") << "a second reading gives the same";

    Write();
    const std::string file = Contents(UserFile());
    EXPECT_NE(file.find("\r\nHTML_Password = (kept in the password store)\r\n"), std::string::npos);
    EXPECT_EQ(file.find("old secret"), std::string::npos);

    ResetSettings();
    Read();
    EXPECT_EQ(Settings().HTML_Password, "old secret");
    EXPECT_EQ(Stored("HTML_Password"), "old secret");
}

// A store that cannot be read must not lose the survey password either.
TEST_F(PasswordStoreTest, AnUnreadableStoreKeepsTheSurveyPassword) {
    ScriptedStore store;
    store.items["Orvalis/HTML_Password"] = "kept";
    store.failLookup = true;
    InstallSecretStore(&store);
    WriteUserFile({"HTML_Password = (kept in the password store)"});
    Read();
    EXPECT_EQ(Settings().HTML_Password, "");
    Write();
    // An empty variable normally means that the password was deleted, and a write would then
    // remove it from the store. After a failed lookup the variable is empty as well, so the write
    // has to tell the two apart.
    EXPECT_TRUE(store.removed.empty());
    EXPECT_EQ(store.items["Orvalis/HTML_Password"], "kept");
    EXPECT_NE(Contents(UserFile()).find("\r\nHTML_Password = (kept in the password store)\r\n"),
              std::string::npos);
    store.failLookup = false;
    Read();
    EXPECT_EQ(Settings().HTML_Password, "kept");
}

TEST_F(PasswordStoreTest, PlaceholderWithoutStoredPasswordGivesNone) {
    // The store answers here but has no such entry. That leaves the variable empty without a
    // warning, unlike a store that fails.
    WriteUserFile({"EmailPassword = (kept in the password store)"});
    Read();
    EXPECT_EQ(Settings().EmailPassword, "");
    EXPECT_TRUE(platform.messages.Shown().empty());
}

TEST_F(PasswordStoreTest, ClearedPasswordsAndRemovedProfilesLeaveTheStore) {
    Settings().HistoryLimit = 10;
    Settings().EmailPassword = Scrambled("mail");
    Settings().FTPList[1] = Profile("a.example", "u1", "one");
    Settings().FTPList[2] = Profile("b.example", "u2", "two");
    Write();
    EXPECT_EQ(Stored("FTP|b.example|u2"), "two");

    Settings().EmailPassword.clear();
    // Emptying the profile also takes away the server and user that name its password. The entry
    // to remove must therefore be found by comparing the store with the profiles that are left.
    Settings().FTPList[2].clear();
    Write();
    EXPECT_EQ(Stored("EmailPassword"), "(none)");
    EXPECT_EQ(Stored("FTP|b.example|u2"), "(none)");
    // The first profile is still in use, so tidying up must not take its password along.
    EXPECT_EQ(Stored("FTP|a.example|u1"), "one");
    EXPECT_NE(Contents(UserFile()).find("\r\nEmailPassword = \r\n"), std::string::npos);
}

TEST_F(PasswordStoreTest, AStoreThatRefusesKeepsTheScrambledValueAndSaysSo) {
    ScriptedStore store;
    store.failStore = true;
    InstallSecretStore(&store);
    Settings().EmailPassword = Scrambled("mail");
    // WriteSettings is called directly because its result is needed: the settings are written, but
    // the call still reports the refused password.
    const FileResult r = WriteSettings();
    EXPECT_FALSE(r);
    EXPECT_NE(r.Message.find("the passwords could not be stored"), std::string::npos) << r.Message;
    EXPECT_NE(r.Message.find("refused"), std::string::npos) << r.Message;
    EXPECT_EQ(Errors().ErrorFlag, -1);
    // Nothing is lost: the next start still has it.
    EXPECT_NE(Contents(UserFile()).find("EmailPassword = " + Scrambled("mail") + "\r\n"), std::string::npos);
}

// A store that cannot be read (a locked key ring) must not lose the passwords
// it holds: they are neither removed nor replaced by built-in ones.
TEST_F(PasswordStoreTest, AStoreThatCannotBeReadKeepsItsPasswords) {
    ScriptedStore store;
    store.items["Orvalis/EmailPassword"] = "mail";
    // This password has a built-in default. Taking that default after a failed lookup would let
    // the next write replace the user's own password.
    store.items["Orvalis/OrvalisPass"] = "own";
    store.items["Orvalis/FTP|a.example|u1"] = "one";
    store.failLookup = true;
    InstallSecretStore(&store);
    WriteUserFile({"HistoryLimit = 1", "EmailPassword = (kept in the password store)",
                   "OrvalisPass =(kept in the password store)",
                   "FTP1 = x|a.example|u1|(kept in the password store)" + kProfileTail});
    Read();
    // Three lookups fail, but the user is warned only once.
    ASSERT_EQ(platform.messages.Shown().size(), 1u);
    EXPECT_NE(platform.messages.Last().text.find("The password store could not be used. locked"),
              std::string::npos);
    EXPECT_EQ(platform.messages.Last().style, kStyleWarning);
    EXPECT_EQ(Settings().EmailPassword, "");
    EXPECT_EQ(Settings().OrvalisPass, "") << "not the built-in password";

    Write();
    EXPECT_TRUE(store.removed.empty());
    EXPECT_EQ(store.items["Orvalis/EmailPassword"], "mail");
    EXPECT_EQ(store.items["Orvalis/OrvalisPass"], "own");
    EXPECT_EQ(store.items["Orvalis/FTP|a.example|u1"], "one");
    const std::string file = Contents(UserFile());
    EXPECT_NE(file.find("EmailPassword = (kept in the password store)\r\n"), std::string::npos);
    EXPECT_NE(file.find("OrvalisPass =(kept in the password store)\r\n"), std::string::npos);
    // The placeholder has to stay in the profile too. An empty field would cut the link to the
    // password still lying in the store.
    EXPECT_NE(file.find("FTP1 = x|a.example|u1|(kept in the password store)"), std::string::npos);

    // Once the store answers, they come back.
    store.failLookup = false;
    Read();
    EXPECT_EQ(Unscrambled(Settings().EmailPassword), "mail");
    EXPECT_EQ(Unscrambled(Settings().OrvalisPass), "own");
}

TEST_F(PasswordStoreTest, EachLoginHasItsOwnPasswords) {
    ScriptedStore store;
    InstallSecretStore(&store);
    SettingsFile().LoginName = "anna";
    Settings().EmailPassword = Scrambled("annas");
    Write();
    // The login is part of the key. Checking that the "Orvalis" entry is absent shows that anna's
    // password was not filed under the default login as well.
    EXPECT_EQ(store.items.count("anna/EmailPassword"), 1u);
    EXPECT_EQ(store.items.count("Orvalis/EmailPassword"), 0u);
}

// ---- choosing the store -------------------------------------------------------

namespace {

// Tells whether the session bus could start a secret service on demand: a service file with
// exactly this name line must be installed. A missing folder means no. Entries that cannot be read
// as text files, such as "." and "..", simply yield no lines.
bool SecretServiceActivatable() {
    DIR* dir = opendir("/usr/share/dbus-1/services");
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::ifstream file(std::string("/usr/share/dbus-1/services/") + entry->d_name);
        std::string line;
        while (std::getline(file, line))
            found = found || line == "Name=org.freedesktop.secrets";
    }
    closedir(dir);
    return found;
}

} // namespace

TEST_F(PasswordStoreTest, NoSessionBusMeansTheFileStore) {
    // nullopt takes the variable out of the environment, which is not the same as setting it to an
    // empty text.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv choice("ORVALIS_SECRET_STORE", std::nullopt);
    // The counter belongs to the process and may already stand above zero, so it is compared with
    // its value from before the call.
    const int tried = SecretServiceProbes().connections;
    EXPECT_FALSE(SecretServiceRunning(2000));
    EXPECT_EQ(SecretServiceProbes().connections, tried) << "no bus named, none to wait for";
    // The choice of store is remembered, so it has to be dropped before the changed environment
    // can have an effect.
    ResetSecretStore();
    EXPECT_EQ(Secrets().Describe(), "the file \"" + StoredPasswordsPath() + "\"");
    ASSERT_TRUE(Secrets().Store("Orvalis", "UpdatePass", "x"));
    EXPECT_EQ(Stored("UpdatePass"), "x");
}

TEST_F(PasswordStoreTest, AskingForTheSecretServiceWithoutOneFailsEveryOperation) {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/orvalis-bus"));
    ScopedEnv choice("ORVALIS_SECRET_STORE", std::string("secret-service"));
    ResetSecretStore();
    std::string secret, error;
    EXPECT_EQ(Secrets().Lookup("Orvalis", "UpdatePass", secret, &error), SecretLookup::Failed);
    EXPECT_NE(error.find("cannot be reached"), std::string::npos) << error;
    Settings().EmailPassword = Scrambled("m");
    EXPECT_FALSE(WriteSettings());
    // If the secret service is asked for by name, nothing falls back to the file store: the write
    // fails and no password file appears.
    EXPECT_FALSE(PathExists(StoredPasswordsPath()));
}

// A bus that accepts the connection and never answers must not hang the start.
TEST_F(PasswordStoreTest, ABusThatDoesNotAnswerIsGivenUpQuickly) {
    const std::string socketPath = JoinPath(home.Path(), "silent-bus");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed size. The path must be shorter than that, so that a zero byte from the
    // initialisation is left behind it as terminator.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nobody calls accept. The kernel completes connections waiting in the queue by itself, so the
    // client gets connected and then waits for an answer that does not come.
    ASSERT_EQ(listen(listener, 4), 0);

    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath);
    const SecretServiceProbeCounts before = SecretServiceProbes();
    EXPECT_FALSE(SecretServiceRunning(300));
    // One connection more shows that the bus was really tried, and one given up more shows that
    // the time limit ended the attempt and not a refused connection.
    EXPECT_EQ(SecretServiceProbes().connections, before.connections + 1);
    EXPECT_EQ(SecretServiceProbes().givenUp, before.givenUp + 1) << "the wait ends at its time limit";
    close(listener);
}

// A real session bus without a secret service.
TEST_F(PasswordStoreTest, ASessionBusWithoutSecretServiceIsRecognised) {
    if (!PathExists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    const std::string socketPath = JoinPath(home.Path(), "bus");
    const std::string addressArg = "--address=unix:path=" + socketPath;
    // posix_spawn wants pointers to non-const characters and a null pointer at the end. addressArg
    // has to stay alive for the call because the list points into it. With --nofork the daemon
    // remains the child started here, so its pid is the right one to stop later.
    std::vector<char*> argv = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                               const_cast<char*>("--nofork"), const_cast<char*>(addressArg.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/usr/bin/dbus-daemon", nullptr, nullptr, argv.data(), environ), 0);
    // The daemon creates its socket some time after the spawn. The loop looks every 10 ms and
    // gives up after 3000 rounds, about 30 seconds.
    for (int i = 0; i < 3000 && !PathExists(socketPath); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(PathExists(socketPath));

    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath);
    // The expected answer depends on the machine: no service is running on this new bus, but if
    // one is installed, the bus can start it when asked.
    EXPECT_EQ(SecretServiceRunning(5000), SecretServiceActivatable());
    kill(pid, SIGTERM);
    // Waiting collects the ended daemon, which would otherwise remain as a zombie for as long as
    // the test program runs.
    waitpid(pid, nullptr, 0);
}
