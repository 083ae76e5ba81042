#include "base/Paths.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("Study.cod", "x");
        dir.Write("Sub/Data.dat", "x");
        dir.Write("Other/Notes.txt", "x");
    }
    TempDir dir;
};

} // namespace

TEST(JoinPath, OneSeparator) {
    EXPECT_EQ(JoinPath("/a/b", "c.cod"), "/a/b/c.cod");
    EXPECT_EQ(JoinPath("/a/b/", "c.cod"), "/a/b/c.cod");
    EXPECT_EQ(JoinPath("/a/b//", "/c.cod"), "/a/b/c.cod");
    EXPECT_EQ(JoinPath("/", "c.cod"), "/c.cod");
    EXPECT_EQ(JoinPath("", "c.cod"), "c.cod");
    EXPECT_EQ(JoinPath("/a", ""), "/a");
    EXPECT_EQ(JoinPath("a", "b/c"), "a/b/c");
}

TEST(ParentFolderAndFileName, SplitAtTheLastSlash) {
    struct Case {
        std::string path, folder, name;
    };
    const Case cases[] = {
        {"/a/b/c.cod", "/a/b", "c.cod"},
        {"/c.cod", "/", "c.cod"},
        {"c.cod", ".", "c.cod"},
        {"/a/b/", "/a/b", ""},
        {"", ".", ""},
        {"a/b", "a", "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParentFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
}

TEST(EnvValue, EmptyWhenUnset) {
    {
        ScopedEnv set("ORVALIS_TEST_VALUE", "x y");
        EXPECT_EQ(EnvValue("ORVALIS_TEST_VALUE"), "x y");
    }
    ScopedEnv unset("ORVALIS_TEST_VALUE", std::nullopt);
    EXPECT_EQ(EnvValue("ORVALIS_TEST_VALUE"), "");
}

TEST_F(PathsTest, ResolvesStoredWindowsAndRelativePaths) {
    ASSERT_FALSE(PathExists("/DATA")) << "the test needs /DATA to be missing";
    const std::string p = dir.Path();
    struct Case {
        std::string stored;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\DATA\\Study.cod", p + "/Study.cod"},          // the Windows folder is gone: project folder
        {"c:\\data\\STUDY.COD", p + "/Study.cod"},          // ... found without regard to case
        {"\\DATA\\Study.cod", p + "/Study.cod"},            // rooted without a drive
        {"C:\\Study.cod", p + "/Study.cod"},                // at a drive root: never the Linux root
        {"\\Study.cod", p + "/Study.cod"},                  // ... nor at the root of the current drive
        {"C:\\", p},                                        // the drive root itself
        {"C:\\TMP", "/tmp"},                                // ... unless the name is at the root here
        {"\\\\server\\share\\Study.cod", p + "/Study.cod"}, // a network share
        {"Study.cod", p + "/Study.cod"},                    // relative
        {"study.COD", p + "/Study.cod"},                    // relative, other capitals
        {"C:Study.cod", p + "/Study.cod"},                  // drive-relative
        {"Sub\\data.DAT", p + "/Sub/Data.dat"},             // relative with a folder
        {"sub/Data.dat", p + "/Sub/Data.dat"},              // forward slashes
        {"New.cod", p + "/New.cod"},                        // not there yet: where it will be made
        {"D:" + Backslashed(p) + "\\OTHER\\notes.txt",      // a Windows path to a folder that exists here
         p + "/Other/Notes.txt"},
        {p + "/SUB/DATA.dat", p + "/Sub/Data.dat"},                 // a Linux path with other capitals
        {"/no/such/folder/Study.cod", "/no/such/folder/Study.cod"}, // a Linux path stays as it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePath(c.stored, p), c.expected) << c.stored;
}

// A Linux name may hold "\\" or begin as a drive does: such a name is taken
// as it stands where it is found so (or, from the root, where its folder is),
// and a Windows path is still read as one where it is not.
TEST_F(PathsTest, ANameHoldingABackslashIsTakenAsItStands) {
    const std::string p = dir.Path();
    dir.Write("a\\b/Study.cod", "x");
    dir.Write("x\\y.cod", "x");
    dir.Write("C:\\Notes.txt", "x");
    const struct {
        std::string stored;
        std::string expected;
    } cases[] = {
        {p + "/a\\b/Study.cod", p + "/a\\b/Study.cod"},     // in a folder named so
        {p + "/A\\B/study.COD", p + "/a\\b/Study.cod"},     // ... found without regard to case
        {p + "/a\\b/Orvalis.dat", p + "/a\\b/Orvalis.dat"}, // a file to be made there
        {"x\\y.cod", p + "/x\\y.cod"},                      // a relative name
        {"C:\\Notes.txt", p + "/C:\\Notes.txt"},            // one that looks like a drive
        {"a\\b\\Study.cod", p + "/a/b/Study.cod"},          // not found so: a Windows path
        {p + "/no\\such/Study.cod", p + "/Study.cod"},      // ... and so a folder not found
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePath(c.stored, p), c.expected) << c.stored;
}

TEST_F(PathsTest, FindExistingPathLooksComponentByComponent) {
    const std::string p = dir.Path();
    EXPECT_EQ(FindExistingPath(p + "/Sub/Data.dat"), p + "/Sub/Data.dat");
    EXPECT_EQ(FindExistingPath(p + "/sUB/dATA.DAT"), p + "/Sub/Data.dat");
    EXPECT_EQ(FindExistingPath(p + "/SUB"), p + "/Sub");
    EXPECT_EQ(FindExistingPath(p + "//Sub/./data.dat"), p + "/Sub/./Data.dat");
    // Nothing matches: the path comes back unchanged.
    EXPECT_EQ(FindExistingPath(p + "/Sub/Missing.dat"), p + "/Sub/Missing.dat");
    EXPECT_EQ(FindExistingPath(p + "/Nope/Data.dat"), p + "/Nope/Data.dat");
    EXPECT_EQ(FindExistingPath(""), "");
}

TEST_F(PathsTest, FindExistingPathTriesEveryFolderThatMatches) {
    // Two folders differ only in case; only the second in byte order holds the file.
    dir.Write("Set/empty.txt", "");
    dir.Write("set/Answers.dat", "x");
    EXPECT_EQ(FindExistingPath(dir.Path() + "/SET/answers.dat"), dir.Path() + "/set/Answers.dat");
    // When both hold it, the choice does not depend on the directory order.
    dir.Write("Set/answers.dat", "x");
    EXPECT_EQ(FindExistingPath(dir.Path() + "/SET/ANSWERS.DAT"), dir.Path() + "/Set/answers.dat");
}

TEST_F(PathsTest, MakeDirectoriesCreatesParentsAndReportsFailure) {
    const std::string deep = dir.File("a/b/c");
    std::string error;
    EXPECT_TRUE(MakeDirectories(deep, &error)) << error;
    EXPECT_TRUE(IsDirectory(deep));
    EXPECT_TRUE(MakeDirectories(deep)); // already there
    EXPECT_FALSE(IsDirectory(dir.File("Study.cod")));
    EXPECT_TRUE(PathExists(dir.File("Study.cod")));

    EXPECT_FALSE(MakeDirectories(dir.File("Study.cod/inner"), &error));
    EXPECT_NE(error.find(dir.File("Study.cod")), std::string::npos) << error;
}

TEST(UserFolders, OrvalisHomeOverridesEverything) {
    ScopedEnv home("/tmp/orvalis-home");
    ScopedEnv xdgConfig("XDG_CONFIG_HOME", "/xdg/config");
    ScopedEnv xdgData("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(ConfigFolder(), "/tmp/orvalis-home/config");
    EXPECT_EQ(DataFolder(), "/tmp/orvalis-home/data");
}

TEST(UserFolders, XdgFoldersThenHome) {
    ScopedEnv noHome(std::nullopt);
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv xdgConfig("XDG_CONFIG_HOME", "/xdg/config");
        ScopedEnv xdgData("XDG_DATA_HOME", "/xdg/data");
        EXPECT_EQ(ConfigFolder(), "/xdg/config/orvalis");
        EXPECT_EQ(DataFolder(), "/xdg/data/orvalis");
    }
    {
        ScopedEnv xdgConfig("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv xdgData("XDG_DATA_HOME", "");
        EXPECT_EQ(ConfigFolder(), "/home/tester/.config/orvalis");
        EXPECT_EQ(DataFolder(), "/home/tester/.local/share/orvalis");
    }
    {
        // Relative XDG values do not count.
        ScopedEnv xdgConfig("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(ConfigFolder(), "/home/tester/.config/orvalis");
    }
}

TEST(ProgramFolder, ShareDirOverrideThenBesideTheExecutable) {
    {
        ScopedEnv share("ORVALIS_SHARE_DIR", "/opt/orvalis/share");
        EXPECT_EQ(ProgramFolder(), "/opt/orvalis/share");
    }
    ScopedEnv share("ORVALIS_SHARE_DIR", std::nullopt);
    // The nearest share/orvalis in the executable's folder or a folder above
    // it (a build inside the source tree finds the source's own); with none
    // anywhere, where an installed program keeps it: beside its bin folder.
    namespace fs = std::filesystem;
    const fs::path exeFolder = fs::read_symlink("/proc/self/exe").parent_path();
    fs::path expected = exeFolder.parent_path() / "share/orvalis";
    for (fs::path folder = exeFolder;; folder = folder.parent_path()) {
        if (fs::is_directory(folder / "share/orvalis")) {
            expected = folder / "share/orvalis";
            break;
        }
        if (folder == folder.parent_path()) break;
    }
    const std::string found = ProgramFolder();
    EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(expected)) << found;
}
