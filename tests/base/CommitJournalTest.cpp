// The journal a commit leaves when it is cut short comes with the study: it
// may have been copied, moved, or made by someone else. What it names is
// checked before anything is renamed; a journal that names anything but the
// study's own files of its own folder, or new files that are not the very
// files the save wrote on this disk, is refused, and nothing changes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "JournalScene.h"
#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "support/ChildProcess.h"
#include "support/ProcessIo.h"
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
    const std::optional<std::string> out = OutputOfChild([&] {
        const FileResult r = FinishInterruptedCommit(codebook);
        return (r.Ok ? "1" : "0") + r.Message;
    });
    Finished f;
    f.ended = out && !out->empty();
    if (f.ended) {
        f.ok = (*out)[0] == '1';
        f.message = out->substr(1);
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

    // With `lastIsNew`, the last file did not exist before the change; with
    // `codebookLast`, the codebook is renamed after the others, as a save of
    // the design window does.
    explicit CutShort(size_t renamed, const std::string& stem = "Study", const TempDir* in = nullptr,
                      bool lastIsNew = false, bool codebookLast = false)
        : dir(in ? *in : ownDir), names{stem + ".cod", stem + ".dat", stem + ".pro"} {
        for (size_t i = 0; i < names.size(); ++i)
            if (!lastIsNew || i + 1 < names.size()) dir.Write("study/" + names[i], oldContents[i]);
        if (lastIsNew) fs::create_directories(folder);
        // Files kept a while, as a study's are: a change made to one since
        // shows in its time.
        const timespec anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        for (size_t i = 0; i < names.size(); ++i)
            utimensat(AT_FDCWD, Path(i).c_str(), anHourAgo, 0);
        const pid_t child = fork();
        if (child == 0) {
            crashAfter = renamed;
            SetCommitRenameHook(KillAfterRename);
            FileCommit commit(Path(0));
            for (size_t n = 0; n < names.size(); ++n) {
                const size_t i = codebookLast ? (n + 1) % names.size() : n;
                commit.Add(Path(i), newContents[i]);
            }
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

    // What a refusal says of the study in `in` when the change was cut short
    // after `renamed` of its renames (the files in their order), the journal
    // being `journal`: empty when none or all were renamed.
    std::string HalfWay(size_t renamed, const std::string& in, const std::string& journal) const {
        if (renamed == 0 || renamed >= names.size()) return {};
        const auto listed = [&](size_t from, size_t to) {
            std::string text;
            for (size_t i = from; i < to; ++i)
                text += std::string(i == from ? "" : i + 1 == to ? " and " : ", ") + '"' + Path(i, in) + '"';
            return text;
        };
        return " The change was cut short half-way: " + listed(0, renamed) +
               (renamed == 1 ? " holds" : " hold") + " the interrupted save's new contents, " +
               listed(renamed, names.size()) + (names.size() - renamed == 1 ? " does" : " do") +
               " not; removing \"" + journal + "\" would leave the study's files of two saves.";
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
        {"a target by absolute path, a new file planted beside it", fixture("absolute-target.commit"),
         "names \"@OUTSIDE@/.victim.dat.orvalis-new-Pay123\" as the new \"@OUTSIDE@/victim.dat\", which is "
         "not the file the interrupted save wrote on this disk"},
        {"a target by a path that is not plain",
         [](const JournalScene& scene) {
             scene.dir.Write(
                 "study/" + FileNameOf(scene.Journal()),
                 scene.Fill("Orvalis commit journal 3\n@STUDY@/../outside/.victim.dat.orvalis-new-"
                            "Pay123\n@STUDY@/../outside/victim.dat\n7 0000000000000000 1 2\nend\n"));
         },
         "which is not a file it can replace"},
        // What a copy, an archive or a mail brings: a journal and a new file
        // named after the study being opened.
        {"the study's own data file and a payload beside it",
         [](const JournalScene& scene) {
             scene.dir.Write("study/" + FileNameOf(scene.Journal()),
                             "Orvalis commit journal 3\n.Study.dat.orvalis-new-Pay123\nStudy.dat\n7 "
                             "0123456789abcdef 2049 1311234\nend\n");
         },
         "names \"@STUDY@/.Study.dat.orvalis-new-Pay123\" as the new \"@STUDY@/Study.dat\", which is not the "
         "file the interrupted save wrote on this disk (the study may have been copied, or received with the "
         "change). Nothing was changed. To finish the change, open the study where it was saved; to open "
         "this "
         "study as it is, remove \"@STUDY@/.Study.cod.commit\"."},
        {"the payload by its device and inode but another size",
         [](const JournalScene& scene) {
             struct stat st {};
             ASSERT_EQ(stat(scene.Study(".Study.dat.orvalis-new-Pay123").c_str(), &st), 0);
             scene.dir.Write("study/" + FileNameOf(scene.Journal()),
                             "Orvalis commit journal 3\n.Study.dat.orvalis-new-Pay123\nStudy.dat\n8 "
                             "0123456789abcdef " +
                                 std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\nend\n");
         },
         "which is not the file the interrupted save wrote on this disk"},
        {"the study's own files by a journal of an earlier form",
         [](const JournalScene& scene) {
             scene.dir.Write("study/" + FileNameOf(scene.Journal()),
                             "Orvalis commit journal 2\n.Study.dat.orvalis-new-Pay123\nStudy.dat\n7 "
                             "0123456789abcdef\nend\n");
         },
         "was left by an earlier version of this program"},
        {"the study's own files by a journal of the first form",
         [](const JournalScene& scene) {
             scene.dir.Write(
                 "study/" + FileNameOf(scene.Journal()),
                 scene.Fill("Orvalis commit journal\n@STUDY@/.Study.dat.orvalis-new-Pay123\n@STUDY@/"
                            "Study.dat\nend\n"));
         },
         "was left by an earlier version of this program"},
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
             scene.dir.Write("study/" + FileNameOf(scene.Journal()),
                             "Orvalis commit journal 3\n.Study.dat.orvalis-new-Pay123\nStudy.dat\n7 "
                             "0000000000000000 1 2\nend\n");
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
             scene.dir.Write("study/" + FileNameOf(scene.Journal()), "Orvalis commit journal 3\n");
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

// Every regular file of `folder` by name, with its contents.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries[entry.path().filename().string()] = Read(entry.path().string());
    return entries;
}

// A study folder copied (to another disk, from a mail, an archive) while a
// change of it waited, beside the original: the copy's journal is refused and
// the copy is left as it came; the original finishes at its next open. Cut
// short at each rename.
TEST(CommitJournal, ACopiedChangeIsNeverFinishedButTheOriginalIs) {
    for (size_t renamed = 1; renamed <= 3; ++renamed) {
        SCOPED_TRACE("killed after rename " + std::to_string(renamed));
        CutShort study(renamed);
        const std::string copy = study.dir.File("copy");
        fs::copy(study.folder, copy, fs::copy_options::recursive);
        const auto copied = Contents(copy);
        ASSERT_EQ(copied.size(), 3 + 1 + (3 - renamed));

        const FileResult r = FinishInterruptedCommit(study.Path(0, copy));
        EXPECT_FALSE(r.Ok);
        const std::string journal = CommitJournalPath(study.Path(0, copy));
        EXPECT_EQ(r.Message.rfind("The unfinished change \"" + journal + "\" ", 0), 0u) << r.Message;
        // Removing the journal keeps the copy as it is, which is of two saves
        // where it was copied half-way: then that is said, and not offered.
        const std::string half = study.HalfWay(renamed, copy, journal);
        const std::string wayOut =
            half.empty()
                ? "Nothing was changed. To finish the change, open the study where it was saved; to "
                  "open this study as it is, remove \"" +
                      journal + "\"."
                : "Nothing was changed. To finish the change, open the study where it was saved." + half;
        EXPECT_EQ(r.Message.substr(r.Message.size() - std::min(r.Message.size(), wayOut.size())), wayOut);
        EXPECT_EQ(Contents(copy), copied) << "the copy is left as it came";

        const FileResult original = FinishInterruptedCommit(study.Path(0));
        ASSERT_TRUE(original) << original.Message;
        study.ExpectNew();
        EXPECT_EQ(Contents(study.folder).size(), 3u) << "no journal and no new file left";

        // Once its journal is removed, the copy opens as it is, and what the
        // copied change left goes.
        ASSERT_TRUE(fs::remove(journal));
        ASSERT_TRUE(FinishInterruptedCommit(study.Path(0, copy)));
        EXPECT_EQ(Contents(copy).size(), 3u);
    }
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
    // The same, but the file in its place holds the new contents: a file
    // written again, not the one the save wrote, is not taken for it.
    {
        CutShort study(1);
        // Held open while it is gone, so that the file written again cannot
        // be given its inode (with the same contents that file would be the
        // save's own to every test the journal can make).
        const int held = open(study.Waiting(2).c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        fs::remove(study.Waiting(2));
        ASSERT_TRUE(ReplaceFile(study.Path(2), study.newContents[2]));
        const auto before = Contents(study.folder);
        const FileResult r = FinishInterruptedCommit(study.Path(0));
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Message.find("is not the new file"), std::string::npos) << r.Message;
        EXPECT_EQ(Contents(study.folder), before);
        close(held);
    }
    // The new file itself was put in its place (moved by hand): the change is
    // finished.
    {
        CutShort study(1);
        ASSERT_EQ(rename(study.Waiting(2).c_str(), study.Path(2).c_str()), 0);
        const FileResult r = FinishInterruptedCommit(study.Path(0));
        ASSERT_TRUE(r) << r.Message;
        study.ExpectNew();
        EXPECT_FALSE(PathExists(CommitJournalPath(study.Path(0))));
    }
}

// A save cut short by a power failure is finished after the restart even
// where the disk comes back under another device number (a removable disk,
// a network share, a subvolume): the journal binds its new files to the file
// system's own id. A journal holding the device number (as this program wrote
// before) is still finished where that number holds; one naming another file
// system is not.
TEST(CommitJournal, AChangeCutShortIsFinishedWhenItsDiskIsMountedAgain) {
    const auto volumeOf = [](const std::string& path, uint64_t& id, uint64_t& device) {
        struct statfs fs {};
        struct stat st {};
        if (statfs(path.c_str(), &fs) != 0 || stat(path.c_str(), &st) != 0) return false;
        std::memcpy(&id, &fs.f_fsid, sizeof id);
        device = static_cast<uint64_t>(st.st_dev);
        return true;
    };
    // Each bound entry's third field (size, sum, file system, inode) set to
    // `volume`; false when the journal has no such entry.
    const auto rebind = [](const std::string& journal, uint64_t volume) {
        std::string text = Read(journal), out;
        size_t bound = 0, start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            std::vector<std::string> fields;
            for (size_t from = 0, blank;; from = blank + 1) {
                blank = line.find(' ', from);
                fields.push_back(line.substr(from, blank - from));
                if (blank == std::string::npos) break;
            }
            if (fields.size() == 4 && fields[1].size() == 16 &&
                fields[0].find_first_not_of("0123456789") == std::string::npos) {
                fields[2] = std::to_string(volume);
                line = fields[0] + ' ' + fields[1] + ' ' + fields[2] + ' ' + fields[3];
                ++bound;
            }
            out += line + '\n';
        }
        return bound > 0 && ReplaceFile(journal, out).Ok;
    };
    uint64_t id = 0, device = 0;
    {
        CutShort probe(1);
        ASSERT_TRUE(volumeOf(probe.folder, id, device));
    }
    if (id == 0 || id == device) GTEST_SKIP() << "this file system gives no id apart from its device number";

    struct Case {
        const char* what;
        uint64_t recorded;
        bool finished;
    } const cases[] = {
        {"the file system's id, under another device number", id, true},
        {"the device number of an earlier journal", device, true},
        {"another file system", id ^ 0x5a5a5a5a5a5a5a5aULL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CutShort study(1);
        const std::string journal = CommitJournalPath(study.Path(0));
        const std::string written = Read(journal);
        EXPECT_NE(written.find(' ' + std::to_string(id) + ' '), std::string::npos)
            << "the journal records the file system's id\n"
            << written;
        EXPECT_EQ(written.find(' ' + std::to_string(device) + ' '), std::string::npos)
            << "and not the device number, which a restart may change\n"
            << written;
        ASSERT_TRUE(rebind(journal, c.recorded));
        const auto before = Contents(study.folder);
        const FileResult r = FinishInterruptedCommit(study.Path(0));
        if (c.finished) {
            ASSERT_TRUE(r) << r.Message;
            study.ExpectNew();
            EXPECT_FALSE(PathExists(journal));
        } else {
            EXPECT_FALSE(r.Ok);
            EXPECT_NE(r.Message.find("(the study may have been copied"), std::string::npos) << r.Message;
            EXPECT_EQ(Contents(study.folder), before);
        }
    }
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

    // What is not such a temporary of this study stays: the user's own files
    // beside it, whatever their names look like, another study's (whose name
    // differs in letter case only), and the new file of a writer still at
    // work.
    const std::vector<std::string> written = {".Other.dat.orvalis-new-Ab12Cd",
                                              ".Study.txt.orvalis-new-Ab12Cd",
                                              ".Study.dat.orvalis-new-Ab12",
                                              ".notes.orvalis-new-Ab12Cd",
                                              ".study.dat.orvalis-new-Ab12Cd",
                                              "..study.cod.commit.orvalis-new-Qq1234",
                                              ".Study.dat.backup",
                                              ".Study.cod.before",
                                              ".Study.dat.Ab12Cd",
                                              ".Study.pro.orvalis"};
    std::vector<std::string> kept = written;
    kept.insert(kept.end(), {".Study.dat.orvalis-new-Lnk123", ".Study.dat.orvalis-new-Fif123"});
    for (const std::string& name : written)
        dir.Write(name, "keep");
    fs::create_symlink(dir.File("outside.dat"), dir.File(".Study.dat.orvalis-new-Lnk123"));
    ASSERT_EQ(mkfifo(dir.File(".Study.dat.orvalis-new-Fif123").c_str(), 0600), 0);
    // The new journal of a change of this study that never took its name goes.
    dir.Write("..Study.cod.commit.orvalis-new-Qq1234", "a journal never finished");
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
    dir.Write("study/.Satisfaction.dat.orvalis-new-Ab12Cd", "dead");
    dir.Write("study/.Satisfaction.frc.orvalis-new-Ab12Cd", "dead");
    dir.Write("study/.Satisfaction-old.dat.orvalis-new-Ab12Cd", "a leftover, but Satisfaction-old's own");
    // A leftover of the study named as a list merge's backup of Satisfaction
    // would be: that study's own.
    dir.Write("study/.Satisfaction-Previous-12-16-2026.dat.orvalis-new-Ab12Cd", "its own leftover");
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(old.folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> expected = entries();
    std::erase(expected, ".Satisfaction.dat.orvalis-new-Ab12Cd");
    std::erase(expected, ".Satisfaction.frc.orvalis-new-Ab12Cd");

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

// Studies whose names differ in letter case only are two: each has its own
// journal, and an open of one finishes or removes nothing of the other's.
TEST(CommitJournal, StudiesWhoseNamesDifferInCaseAreTwo) {
    TempDir dir;
    CutShort user(1, "survey", &dir);
    const auto users = Contents(user.folder);
    CutShort received(1, "Survey", &dir);
    const auto entries = [&](std::string_view stem) {
        std::map<std::string, std::string> own;
        for (const auto& [name, contents] : Contents(user.folder))
            if (name.rfind(stem, 0) == 0 || name.rfind("." + std::string(stem), 0) == 0) own[name] = contents;
        return own;
    };
    EXPECT_EQ(entries("survey"), users) << "a save of Survey changes nothing of survey's";
    ASSERT_NE(CommitJournalPath(user.Path(0)), CommitJournalPath(received.Path(0)));

    const FileResult r = FinishInterruptedCommit(received.Path(0));
    ASSERT_TRUE(r) << r.Message;
    received.ExpectNew();
    EXPECT_EQ(entries("Survey").size(), 3u);
    EXPECT_EQ(entries("survey"), users) << "survey's change waits for survey's open";

    ASSERT_TRUE(FinishInterruptedCommit(user.Path(0)));
    user.ExpectNew();
    EXPECT_EQ(Contents(user.folder).size(), 6u);
}

// A study named as a list merge's backup of another is no backup: the other
// study's journal cannot name its files.
TEST(CommitJournal, AStudyNamedAsABackupIsItsOwn) {
    JournalScene scene;
    scene.dir.Write("study/Study-Previous-20261217.cod", "its codebook\r\n");
    scene.dir.Write("study/Study-Previous-20261217.dat", "its data\r\n");
    scene.dir.Write("study/.Study-Previous-20261217.dat.orvalis-new-Ab12Cd", "new data\r\n");
    struct stat st {};
    ASSERT_EQ(stat(scene.Study(".Study-Previous-20261217.dat.orvalis-new-Ab12Cd").c_str(), &st), 0);
    // Bound to its new file as a save of this disk would: only the name is wrong.
    scene.dir.Write("study/" + FileNameOf(scene.Journal()),
                    "Orvalis commit journal 3\n.Study-Previous-20261217.dat.orvalis-new-Ab12Cd\n"
                    "Study-Previous-20261217.dat\n10 0000000000000000 " +
                        std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\nend\n");
    const auto before = scene.Snapshot();
    const FileResult r = FinishInterruptedCommit(scene.Codebook());
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(
        r.Message.find("names \"Study-Previous-20261217.dat\", which is not one of this study's own files"),
        std::string::npos)
        << r.Message;
    EXPECT_EQ(scene.Snapshot(), before);
}

// A study whose name is as long as a folder allows has a journal of a name
// the folder takes: its save is made, and finished when cut short.
TEST(CommitJournal, AStudyWithALongNameIsSavedAndFinished) {
    const std::string stem(250, 'L');
    CutShort study(1, stem);
    EXPECT_LE(FileNameOf(CommitJournalPath(study.Path(0))).size(), 255u);
    ASSERT_TRUE(PathExists(CommitJournalPath(study.Path(0))));
    const FileResult r = FinishInterruptedCommit(study.Path(0));
    ASSERT_TRUE(r) << r.Message;
    study.ExpectNew();
    EXPECT_EQ(Contents(study.folder).size(), 3u);
}

// Journals far larger than any change writes, beside a study that has a
// leftover to remove: its open does not read them.
TEST(CommitJournal, LargeJournalsBesideAStudyAreNotRead) {
    TempDir dir;
    const std::string codebook = dir.Write("Study.cod", "codebook\r\n");
    dir.Write("Study.dat", "data\r\n");
    dir.Write(".Study.dat.orvalis-new-Ab12Cd", "a leftover");
    // In the form of an earlier version's temporaries too (now a file the
    // user keeps), and journals in the form every version has read.
    dir.Write(".Study.dat.Ab12Cd", "a leftover of an earlier version");
    std::string big = "Orvalis commit journal 2\n";
    const std::string entry = ".Other.dat.Ab12Cd\nOther.dat\n7 0000000000000000\n";
    while (big.size() + entry.size() + 4 <= (size_t{1} << 20))
        big += entry;
    big += "end\n";
    for (int i = 0; i < 64; ++i)
        dir.Write(".Other" + std::to_string(i) + ".cod.commit", big);
    const uint64_t before = BytesRead();
    ASSERT_TRUE(FinishInterruptedCommit(codebook));
    const uint64_t read = BytesRead() - before;
    EXPECT_LT(read, uint64_t{1} << 20) << "64 MiB of journals beside the study";
    EXPECT_FALSE(PathExists(dir.File(".Study.dat.orvalis-new-Ab12Cd")));
    EXPECT_TRUE(PathExists(dir.File(".Study.dat.Ab12Cd")));
}

// A folder copied as links (cp -al, or a tool that merges equal files) while
// a save of its study waited: every waiting new file has a second name, but
// is still the very file the save wrote, so the save is finished in either
// folder, whichever is opened first; the other keeps its files as they were
// until it is opened, and then finishes its own (the first one's renames
// changed the status of the files the two shared, not what they hold).
TEST(CommitJournal, ASaveOfAFolderCopiedAsLinksIsFinishedInBoth) {
    for (const bool originalFirst : {true, false}) {
        for (size_t renamed = 0; renamed <= 2; ++renamed) {
            SCOPED_TRACE(std::string(originalFirst ? "the original" : "the copy") +
                         " opened first, killed after " + std::to_string(renamed) + " renames");
            CutShort study(renamed);
            const std::string copy = study.dir.File("linked");
            ASSERT_EQ(std::system(("cp -al '" + study.folder + "' '" + copy + "'").c_str()), 0);
            struct stat st {};
            ASSERT_EQ(stat(study.Waiting(2).c_str(), &st), 0);
            ASSERT_EQ(st.st_nlink, 2u);
            const std::string first = originalFirst ? study.folder : copy;
            const std::string second = originalFirst ? copy : study.folder;
            const auto secondBefore = Contents(second);

            const FileResult r = FinishInterruptedCommit(study.Path(0, first));
            ASSERT_TRUE(r) << r.Message;
            study.ExpectNew(first);
            EXPECT_EQ(Contents(first).size(), 3u) << "no journal and no new file left";
            EXPECT_EQ(Contents(second), secondBefore) << "the other folder is left as it was";

            const FileResult then = FinishInterruptedCommit(study.Path(0, second));
            ASSERT_TRUE(then) << then.Message;
            study.ExpectNew(second);
            EXPECT_EQ(Contents(second).size(), 3u) << "no journal and no new file left";
            study.ExpectNew(first);
        }
    }
}

// A waiting new file that is no longer what the save wrote, though it has
// the inode and the size the journal records (written again in place, or
// removed and made again where the freed inode is given out anew), is not
// renamed into place.
TEST(CommitJournal, AWaitingFileWrittenAgainIsNotFinished) {
    const struct {
        const char* what;
        std::function<void(const std::string& waiting, size_t size)> rewrite;
    } cases[] = {
        {"written again in place",
         [](const std::string& waiting, size_t size) {
             const int fd = open(waiting.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             const std::string other(size, 'X');
             ASSERT_EQ(pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
             close(fd);
         }},
        {"removed and made again",
         [](const std::string& waiting, size_t size) {
             ASSERT_TRUE(fs::remove(waiting));
             const int fd = open(waiting.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             ASSERT_GE(fd, 0);
             const std::string other(size, 'X');
             ASSERT_EQ(write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
             close(fd);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CutShort study(1);
        const std::string waiting = study.Waiting(2);
        ASSERT_FALSE(waiting.empty());
        c.rewrite(waiting, study.newContents[2].size());
        const auto before = Contents(study.folder);
        const FileResult r = FinishInterruptedCommit(study.Path(0));
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Message.find("names \"" + waiting + "\" as the new \"" + study.Path(2) +
                                 "\", which is not the file the interrupted save wrote"),
                  std::string::npos)
            << r.Message;
        EXPECT_EQ(Contents(study.folder), before);
    }
}

namespace {

// Writes into the study's third file in place and sets its time back.
void WriteKeepingItsTime(const CutShort& study) {
    const std::string target = study.Path(2);
    const std::string mark = study.dir.File("mark");
    ASSERT_EQ(std::system(("touch -r '" + target + "' '" + mark + "'").c_str()), 0);
    const int fd = open(target.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "written", 7, 0), 7);
    close(fd);
    ASSERT_EQ(std::system(("touch -r '" + mark + "' '" + target + "'").c_str()), 0);
}

} // namespace

// A file the user put back by hand after a save was cut short (copied over
// it, its size and inode kept, its time too or set back), or replaced, or
// made where there was none, is not overwritten by the next open: the change
// is refused with why, and nothing changes. A target removed since is not the
// user's to lose: the change is finished.
TEST(CommitJournal, ATargetChangedSinceTheCrashIsNotReplaced) {
    const struct {
        const char* what;
        bool lastIsNew;
        std::function<void(const CutShort&)> change;
        bool finished;
    } cases[] = {
        {"copied over by hand", false,
         [](const CutShort& study) {
             const std::string backup = study.dir.Write("backup/Study.pro", std::string(5000, 'r'));
             ASSERT_EQ(std::system(("cp '" + backup + "' '" + study.Path(2) + "'").c_str()), 0);
         },
         false},
        {"written in place, its time set back (touch -r)", false,
         [](const CutShort& study) { WriteKeepingItsTime(study); }, false},
        {"copied over keeping the time (cp -p)", false,
         [](const CutShort& study) {
             const std::string target = study.Path(2);
             const std::string backup = study.dir.Write("backup/Study.pro", std::string(5000, 'r'));
             ASSERT_EQ(std::system(("touch -r '" + target + "' '" + backup + "'").c_str()), 0);
             ASSERT_EQ(std::system(("cp -p '" + backup + "' '" + target + "'").c_str()), 0);
         },
         false},
        {"replaced by another file", false,
         [](const CutShort& study) { ASSERT_TRUE(ReplaceFile(study.Path(2), "written since\r\n")); }, false},
        {"made where there was none", true,
         [](const CutShort& study) { study.dir.Write("study/Study.pro", "made since\r\n"); }, false},
        {"removed", false, [](const CutShort& study) { ASSERT_TRUE(fs::remove(study.Path(2))); }, true},
        // Its status or times changed, not what it holds.
        {"given other permissions (chmod)", false,
         [](const CutShort& study) { ASSERT_EQ(chmod(study.Path(2).c_str(), 0640), 0); }, true},
        {"touched, its contents as they were", false,
         [](const CutShort& study) { ASSERT_EQ(std::system(("touch '" + study.Path(2) + "'").c_str()), 0); },
         true},
        {"put back as it was, as another file", false,
         [](const CutShort& study) { ASSERT_TRUE(ReplaceFile(study.Path(2), study.oldContents[2])); }, true},
        {"left alone", false, [](const CutShort&) {}, true},
        {"left missing", true, [](const CutShort&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CutShort study(1, "Study", nullptr, c.lastIsNew);
        ASSERT_FALSE(study.Waiting(2).empty());
        struct stat was {};
        stat(study.Path(2).c_str(), &was);
        c.change(study);
        if (std::string(c.what).find("time") != std::string::npos) {
            // Its size, inode and time of its last change of contents are as they were.
            struct stat now {};
            ASSERT_EQ(stat(study.Path(2).c_str(), &now), 0);
            ASSERT_EQ(now.st_ino, was.st_ino);
            ASSERT_EQ(now.st_size, was.st_size);
            ASSERT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
            ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        }
        const auto before = Contents(study.folder);
        const std::string journal = CommitJournalPath(study.Path(0));
        const FileResult r = FinishInterruptedCommit(study.Path(0));
        if (c.finished) {
            ASSERT_TRUE(r) << r.Message;
            study.ExpectNew();
            continue;
        }
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(
            r.Message.rfind("The unfinished change \"" + journal + "\" would replace \"" + study.Path(2) +
                                "\", which has changed since the change was cut short (it may have been "
                                "put back or written by hand). Nothing was changed.",
                            0),
            0u)
            << r.Message;
        EXPECT_EQ(Contents(study.folder), before);
    }
}

// The way out a refused change offers never leaves the study's files of two
// saves. Cut short before its renames, the file changed since is kept by
// removing the journal: the study as it was before the save. Cut short
// half-way, some files are new already: the message says which, and that
// removing the journal would leave the study so, and offers to finish the
// change with the changed file moved aside.
TEST(CommitJournal, AWayOutNeverLeavesAStudyOfTwoSaves) {
    for (size_t renamed = 0; renamed <= 2; ++renamed) {
        SCOPED_TRACE("killed after " + std::to_string(renamed) + " renames");
        CutShort study(renamed);
        const std::string putBack = study.dir.Write("backup/Study.pro", std::string(5000, 'r'));
        ASSERT_EQ(std::system(("cp '" + putBack + "' '" + study.Path(2) + "'").c_str()), 0);
        const std::string journal = CommitJournalPath(study.Path(0));
        const FileResult r = FinishInterruptedCommit(study.Path(0));
        EXPECT_FALSE(r.Ok);
        const std::string refused =
            "The unfinished change \"" + journal + "\" would replace \"" + study.Path(2) +
            "\", which has changed since the change was cut short (it may have been put "
            "back or written by hand). Nothing was changed.";
        if (renamed == 0) {
            EXPECT_EQ(r.Message,
                      refused + " To keep it and open the study as it is, remove \"" + journal + "\".");
            ASSERT_TRUE(fs::remove(journal));
            ASSERT_TRUE(FinishInterruptedCommit(study.Path(0)));
            EXPECT_EQ(Read(study.Path(0)), study.oldContents[0]);
            EXPECT_EQ(Read(study.Path(1)), study.oldContents[1]);
            EXPECT_EQ(Read(study.Path(2)), std::string(5000, 'r'));
            EXPECT_EQ(Contents(study.folder).size(), 3u) << "the new files went with the journal";
            continue;
        }
        EXPECT_EQ(r.Message, refused + " To finish the change, move \"" + study.Path(2) +
                                 "\" elsewhere (keep it if you need it) and open the study again." +
                                 study.HalfWay(renamed, study.folder, journal));
        const std::string kept = study.dir.File("kept.pro");
        ASSERT_EQ(rename(study.Path(2).c_str(), kept.c_str()), 0);
        const FileResult finished = FinishInterruptedCommit(study.Path(0));
        ASSERT_TRUE(finished) << finished.Message;
        study.ExpectNew();
        EXPECT_EQ(Read(kept), std::string(5000, 'r'));
    }
}

// Journals of earlier versions, which recorded no checksum of their targets
// (and the one before, no time of a change of status either), still finish
// a change whose targets were left alone; a target whose status changed
// after the journal was written (its contents written with their time set
// back) counts as changed.
TEST(CommitJournal, AJournalOfAnEarlierVersionKnowsAChangedFile) {
    for (const int version : {4, 5})
        for (const bool touched : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(version) +
                         (touched ? ", written, its time set back" : ", left alone"));
            CutShort study(1);
            const std::string journal = CommitJournalPath(study.Path(0));
            // The journal as that version wrote it: each target's device, inode,
            // size and time of its last change of contents, and in version 5 the
            // time of its last change of status and its number of names.
            std::string text = Read(journal);
            ASSERT_EQ(text.rfind("Orvalis commit journal 6\n", 0), 0u) << text;
            text.replace(text.find('6'), 1, std::to_string(version));
            for (size_t at = text.find("\ntarget "); at != std::string::npos;
                 at = text.find("\ntarget ", at + 1)) {
                size_t field = at + 1;
                for (int i = 0; i < (version == 4 ? 6 : 9); ++i)
                    field = text.find(' ', field) + 1;
                text.erase(field - 1, text.find('\n', field) - field + 1);
            }
            ASSERT_TRUE(ReplaceFile(journal, text));
            if (touched) {
                // Past the clock tick the journal was written in.
                usleep(50000);
                WriteKeepingItsTime(study);
            }
            const auto before = Contents(study.folder);
            const FileResult r = FinishInterruptedCommit(study.Path(0));
            if (!touched) {
                ASSERT_TRUE(r) << r.Message;
                study.ExpectNew();
                continue;
            }
            EXPECT_FALSE(r.Ok);
            EXPECT_NE(r.Message.find("would replace \"" + study.Path(2) + "\", which has changed since"),
                      std::string::npos)
                << r.Message;
            EXPECT_EQ(Contents(study.folder), before);
        }
}

// A target removed after the save was cut short is made again by the next
// open, beside the study's codebook, also in a folder that holds other
// studies too; but not where the study's codebook (still waiting for its new
// contents) is gone too and another study is in its place: that study would
// get the file.
TEST(CommitJournal, ARemovedTargetIsNotMadeAgainInAnotherStudysFolder) {
    const struct {
        const char* what;
        std::function<void(const CutShort&)> change;
        bool finished;
    } cases[] = {
        {"removed", [](const CutShort& study) { ASSERT_TRUE(fs::remove(study.Path(2))); }, true},
        {"removed beside another study",
         [](const CutShort& study) {
             ASSERT_TRUE(fs::remove(study.Path(2)));
             study.dir.Write("study/Other.cod", "another study's codebook\r\n");
         },
         true},
        {"removed with the study, another study put in its place",
         [](const CutShort& study) {
             ASSERT_TRUE(fs::remove(study.Path(2)));
             ASSERT_TRUE(fs::remove(study.Path(0)));
             study.dir.Write("study/Other.cod", "another study's codebook\r\n");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CutShort study(1, "Study", nullptr, false, true);
        ASSERT_FALSE(study.Waiting(2).empty());
        ASSERT_FALSE(study.Waiting(0).empty());
        c.change(study);
        const auto before = Contents(study.folder);
        const std::string journal = CommitJournalPath(study.Path(0));
        const FileResult r = FinishInterruptedCommit(study.Path(0));
        if (c.finished) {
            ASSERT_TRUE(r) << r.Message;
            study.ExpectNew();
            continue;
        }
        EXPECT_FALSE(r.Ok);
        // Its data file is new already: removing the journal is no way out.
        EXPECT_EQ(r.Message,
                  "The unfinished change \"" + journal + "\" would make \"" + study.Path(2) +
                      "\" again, which was removed since the change was cut short, in a folder that "
                      "now holds another study (\"" +
                      study.dir.File("study/Other.cod") +
                      "\"). Nothing was changed. The change was cut short half-way: \"" + study.Path(1) +
                      "\" holds the interrupted save's new contents, \"" + study.Path(2) + "\" and \"" +
                      study.Path(0) + "\" do not; removing \"" + journal +
                      "\" would leave the study's files of two saves.");
        EXPECT_EQ(Contents(study.folder), before);
        EXPECT_FALSE(fs::exists(study.Path(2)));
    }
}
