#include "base/FileCommit.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/Paths.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

std::string Read(const std::string& path) {
    std::string contents, error;
    EXPECT_TRUE(ReadWholeFile(path, contents, &error)) << error;
    return contents;
}

// A study of three files: the codebook, the data file and the listing, with
// their old and new contents.
struct ThreeFiles {
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> oldContents{"old codebook\r\n", std::string(3000, 'a'), std::string(5000, 'b')};
    std::vector<std::string> newContents{"new codebook\r\n", std::string(3500, 'A'), std::string(4500, 'B')};

    ThreeFiles() {
        paths.push_back(dir.Write("Study.cod", oldContents[0]));
        paths.push_back(dir.Write("Study.dat", oldContents[1]));
        paths.push_back(dir.Write("Study.pro", oldContents[2]));
    }
    FileResult Commit() const {
        FileCommit commit(paths[0]);
        for (size_t i = 0; i < paths.size(); ++i)
            if (FileResult r = commit.Add(paths[i], newContents[i]); !r) return r;
        return commit.Commit();
    }
    void ExpectOld(size_t from = 0) const {
        for (size_t i = from; i < paths.size(); ++i)
            EXPECT_EQ(Read(paths[i]), oldContents[i]) << paths[i];
    }
    void ExpectNew(size_t upTo = 3) const {
        for (size_t i = 0; i < upTo; ++i)
            EXPECT_EQ(Read(paths[i]), newContents[i]) << paths[i];
    }
    std::vector<std::string> OnlyTheStudy() const { return {"Study.cod", "Study.dat", "Study.pro"}; }
};

} // namespace

TEST(FileCommit, ReplacesEveryFileAndLeavesNothingBehind) {
    ThreeFiles study;
    ASSERT_EQ(chmod(study.paths[2].c_str(), 0640), 0);
    const std::string added = study.dir.File("Added.dat");
    FileCommit commit(study.paths[0]);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(commit.Add(study.paths[i], study.newContents[i]));
    ASSERT_TRUE(commit.Add(added, "a new file"));
    const FileResult r = commit.Commit();
    ASSERT_TRUE(r) << r.Message;
    study.ExpectNew();
    EXPECT_EQ(Read(added), "a new file");
    struct stat st {};
    ASSERT_EQ(stat(study.paths[2].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(study.dir.Entries(),
              (std::vector<std::string>{"Added.dat", "Study.cod", "Study.dat", "Study.pro"}));
    // Nothing to finish on the next open.
    EXPECT_TRUE(FinishInterruptedCommit(study.paths[0]));
    study.ExpectNew();
}

TEST(FileCommit, FailureAtAnyFileLeavesEveryOldFile) {
    // Each file in turn grows past the size the process may write.
    for (size_t failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE("failing file " + std::to_string(failing));
        ThreeFiles study;
        study.newContents[failing] = std::string(200000, 'x');
        FileResult r;
        {
            FileSizeLimit limit(8192);
            r = study.Commit();
        }
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Message.find(std::strerror(EFBIG)), std::string::npos) << r.Message;
        EXPECT_NE(r.Message.find(study.paths[failing]), std::string::npos) << r.Message;
        study.ExpectOld();
        EXPECT_EQ(study.dir.Entries(), study.OnlyTheStudy()) << "no new file and no journal left";
    }

    // The journal itself cannot be written: still nothing changes.
    ThreeFiles study;
    FileCommit commit(study.dir.File("no-such-folder/Study.cod"));
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(commit.Add(study.paths[i], study.newContents[i]));
    const FileResult r = commit.Commit();
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find("no-such-folder"), std::string::npos) << r.Message;
    study.ExpectOld();
    EXPECT_EQ(study.dir.Entries(), study.OnlyTheStudy());

    // A change that names one file twice is refused before anything changes.
    FileCommit twice(study.paths[0]);
    ASSERT_TRUE(twice.Add(study.paths[1], "one"));
    ASSERT_TRUE(twice.Add(study.dir.File("./Study.dat"), "two"));
    EXPECT_FALSE(twice.Commit());
    study.ExpectOld();
    EXPECT_EQ(study.dir.Entries(), study.OnlyTheStudy());
}

namespace {
size_t crashAfter = 0;
void KillAfterRename(size_t renamed) {
    if (renamed == crashAfter) raise(SIGKILL);
}
} // namespace

TEST(FileCommit, CrashBetweenRenamesIsFinishedWhenTheStudyIsOpened) {
    // Killed after the first, the second and the last rename (before the
    // journal goes).
    for (size_t crash = 1; crash <= 3; ++crash) {
        SCOPED_TRACE("killed after rename " + std::to_string(crash));
        ThreeFiles study;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            crashAfter = crash;
            SetCommitRenameHook(KillAfterRename);
            study.Commit();
            _exit(3); // not reached when the hook kills the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGKILL);

        // Cut short: the files renamed are new, the rest still old, and the
        // journal with the waiting new files is in the folder.
        study.ExpectNew(crash);
        study.ExpectOld(crash);
        EXPECT_TRUE(PathExists(CommitJournalPath(study.paths[0])));
        EXPECT_EQ(study.dir.Entries().size(), 3 + 1 + (3 - crash));

        // The journal is found whatever the letter case of the name opened.
        const FileResult r = FinishInterruptedCommit(study.dir.File("STUDY.COD"));
        ASSERT_TRUE(r) << r.Message;
        study.ExpectNew();
        EXPECT_EQ(study.dir.Entries(), study.OnlyTheStudy());
        EXPECT_TRUE(FinishInterruptedCommit(study.paths[0]));
        study.ExpectNew();
    }
}

TEST(FileCommit, JournalThatCannotBeReadIsReportedAndKept) {
    ThreeFiles study;
    const std::string journal = CommitJournalPath(study.paths[0]);
    for (const std::string& text :
         {std::string("Orvalis commit journal\n/tmp/a\n"), std::string("garbage"), std::string()}) {
        ASSERT_TRUE(ReplaceFile(journal, text));
        const FileResult r = FinishInterruptedCommit(study.paths[0]);
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Message.find(journal), std::string::npos) << r.Message;
        EXPECT_TRUE(PathExists(journal));
        study.ExpectOld();
    }
}
