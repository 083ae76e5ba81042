// The journal a commit leaves when it is cut short comes with the study: it
// may have been copied, moved, or made by someone else. What it names is
// checked before anything is renamed; a journal that names anything but the
// study's own files of its own folder is refused, and nothing changes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "JournalScene.h"
#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Finished {
    bool ended = false; // within the time allowed
    bool ok = false;
    std::string message;
};

// Opens the study in a child process that is given ten seconds: a journal
// that hangs the open or reads without end fails the test instead of
// stopping it.
Finished FinishWithin10Seconds(const std::string& codebook) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        alarm(10);
        const FileResult r = FinishInterruptedCommit(codebook);
        const std::string out = (r.Ok ? "1" : "0") + r.Message;
        [[maybe_unused]] ssize_t n = write(fds[1], out.data(), out.size());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Finished f;
    f.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty();
    if (f.ended) {
        f.ok = out[0] == '1';
        f.message = out.substr(1);
    }
    return f;
}

std::string Fixture(const std::string& name) {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(std::string(ORVALIS_FIXTURES) + "/journals/" + name, text)) << name;
    return text;
}

std::string Read(const std::string& path) {
    std::string contents;
    EXPECT_TRUE(ReadWholeFile(path, contents)) << path;
    return contents;
}

// A study of three files whose change is cut short by SIGKILL after
// `renamed` renames, in a child process (in `dir` when given: a second
// study in the same folder).
struct CutShort {
    TempDir ownDir;
    const TempDir& dir;
    std::string folder = dir.File("study");
    std::vector<std::string> names;
    std::vector<std::string> oldContents{"old codebook\r\n", std::string(3000, 'a'), std::string(5000, 'b')};
    std::vector<std::string> newContents{"new codebook\r\n", std::string(3000, 'A'), std::string(4500, 'B')};

    explicit CutShort(size_t renamed, const std::string& stem = "Study", const TempDir* in = nullptr)
        : dir(in ? *in : ownDir), names{stem + ".cod", stem + ".dat", stem + ".pro"} {
        for (size_t i = 0; i < names.size(); ++i)
            dir.Write("study/" + names[i], oldContents[i]);
        const pid_t child = fork();
        if (child == 0) {
            crashAfter = renamed;
            SetCommitRenameHook(KillAfterRename);
            FileCommit commit(Path(0));
            for (size_t i = 0; i < names.size(); ++i)
                commit.Add(Path(i), newContents[i]);
            commit.Commit();
            _exit(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    std::string Path(size_t i, const std::string& in = "") const {
        return JoinPath(in.empty() ? folder : in, names[i]);
    }
    void ExpectNew(const std::string& in = "") const {
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(Read(Path(i, in)), newContents[i]) << Path(i, in);
    }
    // The waiting new file of target `i`.
    std::string Waiting(size_t i) const {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (IsTemporaryNameOf(name, names[i])) return entry.path().string();
        }
        return {};
    }

    static inline size_t crashAfter = 0;
    static void KillAfterRename(size_t renamed) {
        if (renamed == crashAfter) raise(SIGKILL);
    }
};

} // namespace

TEST(CommitJournal, HostileJournalsAreRefusedAndNothingChanges) {
    struct Case {
        const char* what;
        std::function<void(const JournalScene&)> make;
        const char* says;
    };
    const auto fixture = [](const char* name) {
        return [name](const JournalScene& scene) {
            scene.dir.Write("study/" + FileNameOf(scene.Journal()), scene.Fill(Fixture(name)));
        };
    };
    const std::string notAFile = "is not a file this program wrote";
    const Case cases[] = {
        {"a target by absolute path", fixture("absolute-target.commit"),
         "which is not one of this study's own files"},
        {"a target through ..", fixture("parent-target.commit"),
         "which is not one of this study's own files"},
        {"a user's file taken into the study", fixture("outside-temporary.commit"), "which it cannot be"},
        {"an earlier journal naming another folder", fixture("earlier-form-outside.commit"),
         "which is not in the study's folder"},
        {"a hidden target", fixture("hidden-target.commit"), "which is not one of this study's own files"},
        {"a target of another kind", fixture("other-kind-target.commit"),
         "which is not one of this study's own files"},
        {"a new file not made by the writer", fixture("not-a-temporary.commit"), "which it cannot be"},
        {"one target twice", fixture("target-twice.commit"), "twice"},
        {"another study's data file beside it", fixture("other-study-target.commit"),
         "names \"Other.dat\", which is not one of this study's own files"},
        {"another study's data file by an earlier journal through ..",
         fixture("other-study-earlier-form.commit"),
         "names \"Other.dat\", which is not one of this study's own files"},
        {"the data file of a study whose name begins the same", fixture("same-beginning-study-target.commit"),
         "names \"Study-old.dat\", which is not one of this study's own files"},
        {"a new file that is a second name of the user's file", fixture("hard-linked-temporary.commit"),
         "as the new \"@STUDY@/Study.dat\", which is a hard link: another name of the same file"},
        {"a new file that is a link out of the study", fixture("linked-temporary.commit"),
         "which is a link, a folder or a device"},
        {"a target that is a link out of the study",
         [](const JournalScene& scene) {
             fs::remove(scene.Study("Study.dat"));
             fs::create_symlink("../outside/victim.dat", scene.Study("Study.dat"));
             scene.dir.Write(
                 "study/" + FileNameOf(scene.Journal()),
                 "Orvalis commit journal 2\n.Study.dat.Pay123\nStudy.dat\n7 0000000000000000\nend\n");
         },
         "would replace"},
        {"the journal a link to a journal elsewhere",
         [&](const JournalScene& scene) {
             scene.dir.Write("outside/journal", scene.Fill(Fixture("earlier-form-outside.commit")));
             fs::create_symlink(scene.Outside("journal"), scene.Journal());
         },
         notAFile.c_str()},
        {"the journal a link to /dev/zero",
         [](const JournalScene& scene) { fs::create_symlink("/dev/zero", scene.Journal()); },
         notAFile.c_str()},
        {"the journal a FIFO",
         [](const JournalScene& scene) { ASSERT_EQ(mkfifo(scene.Journal().c_str(), 0600), 0); },
         notAFile.c_str()},
        {"the journal a folder", [](const JournalScene& scene) { fs::create_directory(scene.Journal()); },
         notAFile.c_str()},
        {"a huge journal",
         [](const JournalScene& scene) {
             // 4 GiB that take no room: a journal read whole would take as much memory.
             scene.dir.Write("study/" + FileNameOf(scene.Journal()), "Orvalis commit journal 2\n");
             ASSERT_EQ(truncate(scene.Journal().c_str(), off_t{4} << 30), 0);
         },
         "is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalScene scene;
        c.make(scene);
        const auto before = scene.Snapshot();
        const Finished f = FinishWithin10Seconds(scene.Codebook());
        ASSERT_TRUE(f.ended) << "the open hung or crashed";
        EXPECT_FALSE(f.ok);
        EXPECT_NE(f.message.find(scene.Journal()), std::string::npos) << f.message;
        EXPECT_NE(f.message.find(scene.Fill(c.says)), std::string::npos) << f.message;
        EXPECT_NE(f.message.find("Nothing was changed."), std::string::npos) << f.message;
        EXPECT_EQ(scene.Snapshot(), before);
    }
}

TEST(CommitJournal, ACopiedStudyIsFinishedInItsOwnFolderOnly) {
    CutShort study(1);
    const std::string copy = study.dir.File("copy");
    fs::copy(study.folder, copy, fs::copy_options::recursive);
    const auto original = [&] {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::directory_iterator(study.folder))
            entries[entry.path().string()] = Read(entry.path().string());
        return entries;
    };
    const auto before = original();

    const FileResult r = FinishInterruptedCommit(study.Path(0, copy));
    ASSERT_TRUE(r) << r.Message;
    study.ExpectNew(copy);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(copy))
        ++entries;
    EXPECT_EQ(entries, 3u) << "the copy keeps no journal and no new file waiting";
    EXPECT_EQ(original(), before) << "the original folder is the original's own business";

    ASSERT_TRUE(FinishInterruptedCommit(study.Path(0)));
    study.ExpectNew();
}

TEST(CommitJournal, ANewFileThatIsGoneMustHaveTakenItsName) {
    // Killed after the first rename: the codebook is new, the two data files
    // wait. The second one's new file is lost (as a copy that left it out).
    {
        CutShort study(1);
        ASSERT_FALSE(study.Waiting(2).empty());
        fs::remove(study.Waiting(2));
        const std::string third = Read(study.Path(2));
        const FileResult r = FinishInterruptedCommit(study.Path(0));
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Message.find("the new contents of \"" + study.Path(2) + "\" are missing"),
                  std::string::npos)
            << r.Message;
        EXPECT_EQ(Read(study.Path(2)), third);
        EXPECT_FALSE(study.Waiting(1).empty()) << "nothing renamed";
        EXPECT_TRUE(PathExists(CommitJournalPath(study.Path(0))));
    }
    // The same, but the file in its place is the new one: the change is finished.
    {
        CutShort study(1);
        fs::remove(study.Waiting(2));
        ASSERT_TRUE(ReplaceFile(study.Path(2), study.newContents[2]));
        const FileResult r = FinishInterruptedCommit(study.Path(0));
        ASSERT_TRUE(r) << r.Message;
        study.ExpectNew();
        EXPECT_FALSE(PathExists(CommitJournalPath(study.Path(0))));
    }
}

TEST(CommitJournal, AnEarlierJournalInItsOwnFolderIsStillFinished) {
    JournalScene scene;
    scene.dir.Write(
        "study/" + FileNameOf(scene.Journal()),
        scene.Fill("Orvalis commit journal\n@STUDY@/.Study.dat.Pay123\n@STUDY@/Study.dat\nend\n"));
    const FileResult r = FinishInterruptedCommit(scene.Codebook());
    ASSERT_TRUE(r) << r.Message;
    EXPECT_EQ(Read(scene.Study("Study.dat")), "payload");
    EXPECT_FALSE(PathExists(scene.Journal()));
}

TEST(CommitJournal, TheJournalNamesFilesWithoutTheirFolder) {
    // A data file in another folder is replaced with the change, but cannot be
    // named by the journal.
    CutShort study(1);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(CommitJournalPath(study.Path(0)), text));
    EXPECT_EQ(text.find('/'), std::string::npos) << text;
    EXPECT_NE(text.find("\nStudy.dat\n"), std::string::npos) << text;

    TempDir dir;
    const std::string codebook = dir.Write("study/Study.cod", "old");
    const std::string elsewhere = dir.Write("data/Study.dat", "old");
    FileCommit commit(codebook);
    ASSERT_TRUE(commit.Add(codebook, "new codebook"));
    ASSERT_TRUE(commit.Add(elsewhere, "new data"));
    const FileResult r = commit.Commit();
    ASSERT_TRUE(r) << r.Message;
    EXPECT_EQ(Read(codebook), "new codebook");
    EXPECT_EQ(Read(elsewhere), "new data");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"data", "study"}));
    EXPECT_FALSE(PathExists(CommitJournalPath(codebook)));
}

TEST(CommitJournal, TheNextOpenRemovesWhatACutShortChangeLeft) {
    TempDir dir;
    const std::string codebook = dir.Write("Study.cod", "old codebook");
    const std::string data = dir.Write("Study.dat", "old data");
    dir.Write("outside.dat", "the user's own file");
    // A change killed after its new files were written, before its journal.
    const pid_t child = fork();
    if (child == 0) {
        SafeFileWriter newData(data), newCodebook(codebook);
        newData.Write(std::string(100000, 'd'));
        newCodebook.Write("new codebook");
        newData.Stage();
        newCodebook.Stage();
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(dir.Entries().size(), 5u) << "two new files left behind";

    // What is not such a temporary of this study stays, and so does the new
    // file of a writer still at work.
    const std::vector<std::string> kept = {".Other.dat.Ab12Cd", ".Study.txt.Ab12Cd", ".Study.dat.Ab12",
                                           ".Study.dat.Lnk123", ".Study.dat.Fif123", ".notes.Ab12Cd"};
    for (const char* name : {".Other.dat.Ab12Cd", ".Study.txt.Ab12Cd", ".Study.dat.Ab12", ".notes.Ab12Cd"})
        dir.Write(name, "keep");
    fs::create_symlink(dir.File("outside.dat"), dir.File(".Study.dat.Lnk123"));
    ASSERT_EQ(mkfifo(dir.File(".Study.dat.Fif123").c_str(), 0600), 0);
    dir.Write("..study.cod.commit.Qq1234", "a journal never finished");
    SafeFileWriter live(dir.File("Study-Previous-2026-12-16.dat"));
    ASSERT_TRUE(live.Write("a backup being written"));

    const Finished f = FinishWithin10Seconds(codebook);
    ASSERT_TRUE(f.ended);
    ASSERT_TRUE(f.ok) << f.message;
    std::vector<std::string> expected = {"Study.cod", "Study.dat", "outside.dat",
                                         FileNameOf(live.TemporaryPath())};
    expected.insert(expected.end(), kept.begin(), kept.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Entries(), expected);
    EXPECT_EQ(Read(codebook), "old codebook");
    EXPECT_EQ(Read(data), "old data");
    EXPECT_EQ(Read(dir.File("outside.dat")), "the user's own file");
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(Read(dir.File("Study-Previous-2026-12-16.dat")), "a backup being written");
}

// Studies of one folder whose names begin alike: an open removes its own
// study's leftovers only, never another study's journal or the new files it
// waits to rename (even where a name could be the opened study's too).
TEST(CommitJournal, AnOpenLeavesAnotherStudysChangeAlone) {
    TempDir dir;
    CutShort old(1, "Satisfaction-old", &dir);
    // "Satisfaction-Previous-12-16-2026.dat" is also the name a list merge of
    // Satisfaction gives its backup.
    CutShort backupNamed(1, "Satisfaction-Previous-12-16-2026", &dir);
    const std::string codebook = dir.Write("study/Satisfaction.cod", "codebook\r\n");
    dir.Write("study/Satisfaction.dat", "data\r\n");
    // What a cut-short change of Satisfaction left before it had a journal.
    dir.Write("study/.Satisfaction.dat.Ab12Cd", "dead");
    dir.Write("study/.Satisfaction.frc.Ab12Cd", "dead");
    dir.Write("study/.Satisfaction-old.dat.Ab12Cd", "a leftover, but Satisfaction-old's own");
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(old.folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> expected = entries();
    std::erase(expected, ".Satisfaction.dat.Ab12Cd");
    std::erase(expected, ".Satisfaction.frc.Ab12Cd");

    const Finished f = FinishWithin10Seconds(codebook);
    ASSERT_TRUE(f.ended);
    ASSERT_TRUE(f.ok) << f.message;
    EXPECT_EQ(entries(), expected);

    for (const CutShort* study : {&old, &backupNamed}) {
        const FileResult r = FinishInterruptedCommit(study->Path(0));
        ASSERT_TRUE(r) << r.Message;
        study->ExpectNew();
    }
}
