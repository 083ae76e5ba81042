/*
 * Checks the decisions taken while the program starts: which file the command line names and how
 * it is opened, whether a check for updates is due, what caption and version are shown, and what
 * the first start sets up. The early tests pass plain values to functions and compare the results.
 * The FirstStart tests run ReadSettings and then CompleteFirstStart in a temporary home folder,
 * and look at the settings in memory as well as the file on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/SafeFile.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookFile.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

// Quotes are taken off only as a pair around the whole argument, and a quote on one side stays. A
// single quote character is first and last at once, but still no pair, so it is returned as it is.
TEST(StartupRules, CommandLineFile) {
    struct Case {
        std::string argument;
        std::string file;
    };
    for (const Case& c : std::vector<Case>{
             {"\"C:\\My Studies\\Survey.cod\"", "C:\\My Studies\\Survey.cod"},
             {"\"C:\\My Studies\\Survey.cod", "\"C:\\My Studies\\Survey.cod"},
             {"Survey.cod\"", "Survey.cod\""},
             {"/home/r/Survey.cod", "/home/r/Survey.cod"},
             {"\"\"", ""},
             {"\"", "\""},
             {"", ""},
         }) {
        EXPECT_EQ(CommandLineFileFromArgument(c.argument), c.file) << c.argument;
    }
}

// Case does not matter, and neither does a dot: "Studycod" counts as a codebook. An empty path is
// None, while an unknown ending is Other.
TEST(StartupRules, FilesOpenByTheirLastThreeCharacters) {
    struct Case {
        const char* path;
        CommandLineFileKind kind;
    };
    for (const Case& c : std::vector<Case>{
             {"/s/Study.cod", CommandLineFileKind::Codebook},
             {"/s/Study.COD", CommandLineFileKind::Codebook},
             {"/s/Study.Cod", CommandLineFileKind::Codebook},
             {"/s/Study.dat", CommandLineFileKind::DataFile},
             {"/s/Survey.pro", CommandLineFileKind::Procedure},
             {"/s/anna.rtf", CommandLineFileKind::Results},
             {"/s/Study.frm", CommandLineFileKind::Form},
             {"/s/Study.txt", CommandLineFileKind::Other},
             {"/s/Studycod", CommandLineFileKind::Codebook}, // only the last three characters count
             {"", CommandLineFileKind::None},
         }) {
        EXPECT_EQ(KindOfCommandLineFile(c.path), c.kind) << c.path;
    }
}

TEST(StartupRules, TheFormBesideADataFile) {
    TempDir dir;
    const std::string data = dir.Write("Study.dat", "1\r\n");
    EXPECT_EQ(FormFileFor(data), "");
    dir.Write("Study.FRM", "form");
    // The form has the name of the data file with another ending. The path returned carries the
    // spelling found on disk, "Study.FRM", because a made-up "Study.frm" would not open where file
    // names depend on case.
    EXPECT_EQ(FormFileFor(data), dir.File("Study.FRM")) << "found without regard to case";
}

TEST(StartupRules, UpdateCheckDue) {
    // A fixed day keeps the table independent of the clock.
    const CivilDate today{2026, 12, 14};
    struct Case {
        int16_t autoUpdate;
        std::string lastUpdate;
        bool due;
    };
    // Dates are read as month, day, year, with dashes or slashes, and a time behind them is
    // ignored. A check is due if the last one lies before today, so 12-13 is due while 12-14 and
    // 12-15 are not. No date at all means due, but text that is no date means not due. Both 1 and
    // -1 switch the check on.
    for (const Case& c : std::vector<Case>{
             {0, "", false},
             {1, "", true},
             {1, "12-13-2026", true},
             {1, "12-14-2026", false},
             {1, "12-15-2026", false},
             {1, "12/01/2025", true},
             {1, "12-13-2026 10:15:00", true},
             {1, "yesterday", false},
             {-1, "01-01-2000", true},
         }) {
        EXPECT_EQ(UpdateCheckDue(c.autoUpdate, c.lastUpdate, today), c.due)
            << c.autoUpdate << " " << c.lastUpdate;
    }
}

TEST(StartupRules, CaptionVersionAndLogin) {
    EXPECT_EQ(MainWindowCaption(""), "Orvalis");
    EXPECT_EQ(MainWindowCaption("Survey"), "Orvalis     Codebook: SURVEY");
    // The third number is left out of the text, though it counts when versions are compared.
    EXPECT_EQ(ProgramVersionText({5, 2, 0}), "5.2");
    EXPECT_EQ(ProgramVersionText(), "12.0");
    // The first number decides before the later ones: 11.5.99 is below 12.0.0 despite its larger 5
    // and 99.
    EXPECT_LT((ProgramVersionNumbers{11, 5, 99}), (ProgramVersionNumbers{12, 0, 0}));
    EXPECT_LT((ProgramVersionNumbers{12, 0, 33}), (ProgramVersionNumbers{12, 0, 34}));

    ResetStartup();
    EXPECT_EQ(Startup().UserStem, "/Orvalis");
    // One call changes two shared objects, the stem in Startup() and the login in SettingsFile().
    // That is why both are reset at the end; otherwise later tests would run as anna.
    SetLogin("anna", "C:\\Settings\\");
    EXPECT_EQ(Startup().UserStem, "/anna");
    EXPECT_EQ(SettingsFile().LoginName, "anna");
    EXPECT_EQ(SettingsFile().UserSettingsFolder, "C:\\Settings\\");
    ResetSettings();
    ResetStartup();
}

// The order of the members matters. The temporary home is made first because homeEnv needs its
// path, and as members are destroyed in reverse, the folder goes away only after the environment
// objects.
class FirstStart : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedPlatform platform;

    // Settings and secret store are shared by the whole process, so they are reset before each
    // test as well as after it. By then the members above have already set the environment.
    void SetUp() override {
        ResetSettings();
        ResetSecretStore();
    }
    void TearDown() override {
        ResetSecretStore();
        ResetSettings();
    }
    static std::string UserFile() { return JoinPath(ConfigFolder(), "Orvalis.Ini"); }
};

// The first start makes the project folder in the user's data folder and
// writes the settings at once; later starts leave both alone.
TEST_F(FirstStart, MakesTheDataFolderAndWritesTheSettings) {
    ASSERT_TRUE(ReadSettings());
    // An empty project path marks a first start. Once the path has been saved, the second call
    // further down changes nothing.
    ASSERT_TRUE(Settings().ProjectPath.empty());
    const FileResult first = CompleteFirstStart("Office Laser");
    ASSERT_TRUE(first) << first.Message;
    const std::string data = JoinPath(DataFolder(), "Data");
    EXPECT_EQ(Settings().ProjectPath, data);
    // The folder is entered in two places, the settings and the codebook reader, and both have to
    // agree.
    EXPECT_EQ(CodebookIo().ProjectPath, data);
    EXPECT_EQ(Settings().PrinterName, "Office Laser");
    EXPECT_EQ(Settings().SettingsChanged, -1);
    EXPECT_TRUE(IsDirectory(data));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(UserFile(), text));
    EXPECT_NE(text.find("ProjectPath = " + data + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("PrinterName = Office Laser\r\n"), std::string::npos);

    // The next start reads the folder back and changes nothing.
    ResetSettings();
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(Settings().ProjectPath, data);
    // Another printer name is offered to show that a later start neither takes it over nor
    // rewrites the file.
    ASSERT_TRUE(CompleteFirstStart("Another Printer"));
    EXPECT_EQ(Settings().PrinterName, "Office Laser");
    std::string after;
    ASSERT_TRUE(ReadWholeFile(UserFile(), after));
    EXPECT_EQ(after, text);
}

TEST_F(FirstStart, AFolderThatExistsAlreadyIsFine) {
    ASSERT_TRUE(MakeDirectories(JoinPath(DataFolder(), "Data")));
    ASSERT_TRUE(ReadSettings());
    EXPECT_TRUE(CompleteFirstStart(""));
    EXPECT_EQ(Settings().ProjectPath, JoinPath(DataFolder(), "Data"));
}

TEST_F(FirstStart, ASettingsFileThatCannotBeWrittenIsReported) {
    ASSERT_TRUE(ReadSettings());
    // The settings file's name is taken by a folder.
    ASSERT_EQ(std::remove(UserFile().c_str()), 0);
    ASSERT_TRUE(MakeDirectories(UserFile()));
    const FileResult r = CompleteFirstStart("");
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.Message.empty());
}
