#include "base/SafeFile.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/RegularFileStream.h"
#include "base/SafeCopy.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

std::string Read(const std::string& path) {
    std::string contents, error;
    EXPECT_TRUE(ReadWholeFile(path, contents, &error)) << error;
    return contents;
}

// Names in a folder, sorted (hidden ones too).
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

mode_t CurrentUmask() {
    const mode_t old = umask(022);
    umask(old);
    return old;
}

// Every byte a line reader could trip over: CR LF, NUL, bytes above 127 and
// the end-of-file mark (the literal's length counts the NUL inside it).
using namespace std::string_literals;
const std::string kBinary = "line 1\r\n\0\x80\xFF\x1A end"s;

} // namespace

TEST(SafeFile, ReplaceFileWritesNewAndExistingFiles) {
    TempDir dir;
    const std::string path = dir.File("study.cod");

    FileResult r = ReplaceFile(path, kBinary);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(Read(path), kBinary);
    EXPECT_EQ(ModeOf(path), 0666 & ~CurrentUmask());

    // An existing file keeps its permission bits.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    r = ReplaceFile(path, "second");
    ASSERT_TRUE(r) << r.Message;
    EXPECT_EQ(Read(path), "second");
    EXPECT_EQ(ModeOf(path), 0640u);

    r = ReplaceFile(path, "");
    ASSERT_TRUE(r) << r.Message;
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"study.cod"}); // no temporary left
}

TEST(SafeFile, WriterChangesNothingBeforeCommit) {
    // Scratch files skip the wait for the disk, never the one-step replacement.
    for (Durability durability : {Durability::Synced, Durability::RenameOnly}) {
        SCOPED_TRACE(durability == Durability::Synced ? "synced" : "rename only");
        TempDir dir;
        const std::string path = dir.Write("data.dat", "old contents");
        std::string expected;
        {
            SafeFileWriter writer(path, durability);
            ASSERT_TRUE(writer.IsOpen());
            // Enough to pass through the writer's buffer several times.
            for (int i = 0; i < 20000; ++i) {
                const std::string line = "record " + std::to_string(i) + "\r\n";
                expected += line;
                ASSERT_TRUE(writer.Write(line));
            }
            EXPECT_EQ(Read(path), "old contents");
            EXPECT_TRUE(std::filesystem::exists(writer.TemporaryPath()));
            EXPECT_EQ(writer.TemporaryPath().rfind(dir.Path() + "/", 0), 0u)
                << "temporary file in the same folder";
            FileResult r = writer.Commit();
            ASSERT_TRUE(r) << r.Message;
            EXPECT_FALSE(writer.IsOpen());
        }
        EXPECT_EQ(Read(path), expected);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});

        // A replacement that is given up leaves the old file whole.
        {
            SafeFileWriter writer(path, durability);
            ASSERT_TRUE(writer.Write("half"));
        }
        EXPECT_EQ(Read(path), expected);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
    }
}

TEST(SafeFile, BytesWrittenInPlaceAndCopiedInMeetInOrder) {
    TempDir dir;
    const std::string path = dir.File("large.dat");
    std::string expected;
    SafeFileWriter writer(path);
    // Past the writer's buffer many times and past the steps at which the
    // disk is asked to start on what was written.
    for (int i = 0; i < 700000; ++i) {
        const std::string line = "record " + std::to_string(i) + "\r\n";
        expected += line;
        if (i % 3 == 0) {
            ASSERT_TRUE(writer.Write(line));
        } else {
            ASSERT_TRUE(writer.WriteInPlace(
                line.size(), [&line](char* out) { std::memcpy(out, line.data(), line.size()); }));
        }
    }
    ASSERT_GT(expected.size(), size_t{8} << 20);
    const FileResult r = writer.Commit();
    ASSERT_TRUE(r) << r.Message;
    EXPECT_EQ(Read(path), expected);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"large.dat"});
}

TEST(SafeFile, WriterWithoutCommitLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.Write("data.dat", "old contents");
    {
        SafeFileWriter writer(path);
        ASSERT_TRUE(writer.Write("new"));
    } // destroyed without Commit
    EXPECT_EQ(Read(path), "old contents");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});

    SafeFileWriter writer(path);
    ASSERT_TRUE(writer.Write("new"));
    writer.Abort();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(Read(path), "old contents");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
}

TEST(SafeFile, MissingFolderOrFolderInTheWay) {
    TempDir dir;
    FileResult r = ReplaceFile(dir.File("no-such-folder/study.cod"), "x");
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find(std::strerror(ENOENT)), std::string::npos) << r.Message;
    EXPECT_NE(r.Message.find("no-such-folder"), std::string::npos) << r.Message;

    dir.Write("study.cod/inside.txt", "kept");
    r = ReplaceFile(dir.File("study.cod"), "x");
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find("study.cod"), std::string::npos) << r.Message;
    EXPECT_EQ(Read(dir.File("study.cod/inside.txt")), "kept");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"study.cod"});

    r = ReplaceFile("", "x");
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Message.empty());
}

TEST(SafeFile, FailedWriteKeepsTheOldFileByteForByte) {
    TempDir dir;
    const std::string path = dir.Write("study.cod", kBinary);
    const std::string big(200000, 'x');
    FileResult r;
    {
        FileSizeLimit limit(4096);
        r = ReplaceFile(path, big);
    }
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find(std::strerror(EFBIG)), std::string::npos) << r.Message;
    EXPECT_NE(r.Message.find(path), std::string::npos) << r.Message;
    EXPECT_EQ(Read(path), kBinary);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"study.cod"});
}

TEST(SafeFile, StreamingFailureIsStickyAndCleansUp) {
    TempDir dir;
    const std::string path = dir.Write("data.dat", "old");
    SafeFileWriter writer(path);
    {
        FileSizeLimit limit(1000);
        bool failed = false;
        for (int i = 0; i < 100 && !failed; ++i)
            failed = !writer.Write(std::string(10000, 'y'));
        EXPECT_TRUE(failed);
    }
    EXPECT_FALSE(writer.Write("more"));
    bool filled = false;
    EXPECT_FALSE(writer.WriteInPlace(4, [&filled](char*) { filled = true; }));
    EXPECT_FALSE(filled);
    const FileResult r = writer.Commit();
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find(std::strerror(EFBIG)), std::string::npos) << r.Message;
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
}

TEST(SafeFile, FailedRenameRemovesTheTemporaryFile) {
    TempDir dir;
    const std::string path = dir.Write("data.dat", "old");
    SafeFileWriter writer(path);
    ASSERT_TRUE(writer.Write("new"));
    // Something else puts a folder where the file was before the commit.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    dir.Write("data.dat/keep.txt", "kept");
    const FileResult r = writer.Commit();
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find(path), std::string::npos) << r.Message;
    EXPECT_EQ(Read(dir.File("data.dat/keep.txt")), "kept");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
}

TEST(SafeFile, NamesUpToTheLongestAllowedCanBeReplaced) {
    TempDir dir;
    // The temporary name adds a dot and a unique suffix; it must still fit.
    for (const size_t length : {200u, 248u, 255u}) {
        const std::string path = dir.Write(std::string(length - 4, 'n') + ".cod", "old");
        const FileResult r = ReplaceFile(path, "new");
        ASSERT_TRUE(r) << length << ": " << r.Message;
        EXPECT_EQ(Read(path), "new");
        SafeFileWriter writer(path);
        ASSERT_TRUE(writer.IsOpen()) << length;
        ASSERT_TRUE(writer.Write("streamed"));
        ASSERT_TRUE(writer.Commit());
        EXPECT_EQ(Read(path), "streamed");
    }
    EXPECT_EQ(dir.Entries().size(), 3u);
}

TEST(SafeFile, ReadOnlyFolderWhenNotRoot) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    const std::string path = dir.Write("ro/study.cod", "old");
    ASSERT_EQ(chmod(dir.File("ro").c_str(), 0555), 0);
    const FileResult r = ReplaceFile(path, "new");
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find(std::strerror(EACCES)), std::string::npos) << r.Message;
    EXPECT_EQ(Read(path), "old");
}

TEST(SafeFile, SymbolicLinkStaysALink) {
    TempDir dir;
    const std::string target = dir.Write("versions/Study.cod", "old");
    const std::string link = dir.File("Study.cod");
    std::filesystem::create_symlink(target, link);
    const FileResult r = ReplaceFile(link, "new");
    ASSERT_TRUE(r) << r.Message;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Study.cod", "versions"}));

    // The user's own settings are written wherever their link leads.
    const std::string kept = dir.Write("dotfiles/Orvalis.Ini", "old");
    const std::string settings = dir.File("config/Orvalis.Ini");
    std::filesystem::create_directory(dir.File("config"));
    std::filesystem::create_symlink(kept, settings);
    ASSERT_FALSE(ReplaceFile(settings, "refused"));
    const FileResult followed = ReplaceFile(settings, "new", Durability::Synced, Links::Followed);
    ASSERT_TRUE(followed) << followed.Message;
    EXPECT_TRUE(std::filesystem::is_symlink(settings));
    EXPECT_EQ(Read(kept), "new");
}

// A received study may hold a file that is a link to any file of the user's.
// No write reaches that file through it, whichever way the program writes:
// each is refused naming the link and where it leads, and nothing changes on
// either side; reading through the link stays allowed.
TEST(SafeFile, NoWriteLeavesItsFolderThroughALink) {
    using Write = std::function<FileResult(const std::string& link, const std::string& codebook)>;
    const std::pair<const char*, Write> writes[] = {
        {"a replacement",
         [](const std::string& link, const std::string&) { return ReplaceFile(link, "new"); }},
        {"a streamed replacement",
         [](const std::string& link, const std::string&) {
             SafeFileWriter writer;
             FileResult r = writer.Open(link);
             if (r) r = writer.Write("new");
             if (r) r = writer.Commit();
             return r;
         }},
        {"a change of several files",
         [](const std::string& link, const std::string& codebook) {
             FileCommit commit(codebook);
             FileResult r = commit.Add(codebook, "new codebook\r\n");
             if (r) r = commit.Add(link, "new");
             if (r) r = commit.Commit();
             return r;
         }},
        {"an appended line", [](const std::string& link,
                                const std::string&) { return AppendToFile(link, "echo INJECTED #\r\n"); }},
        {"a write in place",
         [](const std::string& link, const std::string&) {
             int fd = -1;
             const FileResult r = OpenForWriting(link, O_RDWR, fd);
             if (fd >= 0) {
                 EXPECT_EQ(pwrite(fd, "new", 3, 0), 3);
                 close(fd);
             }
             return r;
         }},
    };
    // The link as an archive restores it, by an absolute path, and through a
    // second link that stays in the folder.
    const char* const forms[] = {"relative", "absolute", "chained"};
    for (const auto& [what, write] : writes) {
        for (const std::string form : forms) {
            SCOPED_TRACE(std::string(what) + ", " + form);
            TempDir dir;
            const std::string victim = dir.Write("outside/victim.dat", "the user's own file\r\n");
            const std::string codebook = dir.Write("study/Satisfaction.cod", "old codebook\r\n");
            const std::string link = dir.File("study/Satisfaction.dat");
            if (form == "chained") {
                std::filesystem::create_symlink("../outside/victim.dat", dir.File("study/inner.dat"));
                std::filesystem::create_symlink("inner.dat", link);
            } else {
                std::filesystem::create_symlink(form == "relative" ? "../outside/victim.dat" : victim, link);
            }
            const std::vector<std::string> before = NamesIn(dir.File("study"));
            const FileResult r = write(link, codebook);
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.Message, "Cannot write \"" + link + "\": it is a link to \"" +
                                     std::filesystem::canonical(victim).string() +
                                     "\", outside its folder. Nothing was changed.");
            EXPECT_EQ(Read(victim), "the user's own file\r\n");
            EXPECT_EQ(Read(codebook), "old codebook\r\n");
            EXPECT_TRUE(std::filesystem::is_symlink(link));
            EXPECT_EQ(NamesIn(dir.File("study")), before) << "no new file left behind";
            EXPECT_EQ(Read(link), "the user's own file\r\n");
        }
    }
    // A link to another study's file beside it, or in a folder below, or to
    // a file of the same name in a folder below that holds a codebook of
    // that name (a study of its own, as a year's folder): no write of this
    // study reaches that study's file.
    const char* const others[] = {"Other.dat", "archive/Other.dat", "inner.dat", "2023/Satisfaction.dat",
                                  "2023/deeper/Satisfaction.dat"};
    for (const auto& [what, write] : writes) {
        for (const std::string other : others) {
            SCOPED_TRACE(std::string(what) + ", to " + other);
            TempDir dir;
            const std::string victim = dir.Write("study/" + other, "the user's other study\r\n");
            if (FileNameOf(other) == "Satisfaction.dat")
                dir.Write("study/" + ParentFolder(other) + "/SATISFACTION.cod", "that study's codebook\r\n");
            const std::string codebook = dir.Write("study/Satisfaction.cod", "old codebook\r\n");
            const std::string link = dir.File("study/Satisfaction.dat");
            std::filesystem::create_symlink(other, link);
            const std::vector<std::string> before = NamesIn(dir.File("study"));
            const FileResult r = write(link, codebook);
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.Message, "Cannot write \"" + link + "\": it is a link to \"" +
                                     std::filesystem::canonical(victim).string() +
                                     "\", a file of another study. Nothing was changed.");
            EXPECT_EQ(Read(victim), "the user's other study\r\n");
            EXPECT_EQ(Read(codebook), "old codebook\r\n");
            EXPECT_TRUE(std::filesystem::is_symlink(link));
            EXPECT_EQ(NamesIn(dir.File("study")), before) << "no new file left behind";
        }
    }
}

// A study whose files are all kept in a folder below (versions/), its
// codebook and data file links to them there, is one study: every write of
// its data file reaches the file there, as a write of its codebook does, and
// the links stay. Where the link's folder holds a codebook that is not the
// one below (a file of its own, or a link to another), the file below is
// another study's and is not written.
TEST(SafeFile, AStudyLinkedIntoAFolderBelowWritesItsOwnFiles) {
    using Write = std::function<FileResult(const std::string& data, const std::string& codebook)>;
    const std::pair<const char*, Write> writes[] = {
        {"a replacement",
         [](const std::string& data, const std::string&) { return ReplaceFile(data, "new"); }},
        {"a change of the codebook and the data file",
         [](const std::string& data, const std::string& codebook) {
             FileCommit commit(codebook);
             FileResult r = commit.Add(codebook, "new codebook\r\n");
             if (r) r = commit.Add(data, "new");
             if (r) r = commit.Commit();
             return r;
         }},
        {"a write in place",
         [](const std::string& data, const std::string&) {
             int fd = -1;
             const FileResult r = OpenForWriting(data, O_RDWR | O_TRUNC, fd);
             if (fd >= 0) {
                 EXPECT_EQ(write(fd, "new", 3), 3);
                 close(fd);
             }
             return r;
         }},
    };
    const struct {
        const char* what;
        const char* codebookLink; // where study/Satisfaction.cod leads, or a file of its own
        bool own;
    } layouts[] = {
        {"codebook linked to the one below", "versions/Satisfaction.cod", true},
        {"codebook linked through a chain", "inner.cod", true},
        {"codebook a file of its own", nullptr, false},
        {"codebook linked to another one", "versions/old/Satisfaction.cod", false},
    };
    for (const auto& [what, write] : writes) {
        for (const auto& l : layouts) {
            SCOPED_TRACE(std::string(what) + ", " + l.what);
            TempDir dir;
            const std::string kept = dir.Write("study/versions/Satisfaction.dat", "old data\r\n");
            const std::string keptCodebook = dir.Write("study/versions/Satisfaction.cod", "old codebook\r\n");
            dir.Write("study/versions/old/Satisfaction.cod", "older codebook\r\n");
            const std::string codebook = dir.File("study/Satisfaction.cod");
            const std::string data = dir.File("study/Satisfaction.dat");
            if (l.codebookLink == nullptr) {
                dir.Write("study/Satisfaction.cod", "a codebook of its own\r\n");
            } else {
                if (std::string(l.codebookLink) == "inner.cod")
                    std::filesystem::create_symlink("versions/Satisfaction.cod", dir.File("study/inner.cod"));
                std::filesystem::create_symlink(l.codebookLink, codebook);
            }
            std::filesystem::create_symlink("versions/Satisfaction.dat", data);
            const FileResult r = write(data, codebook);
            EXPECT_TRUE(std::filesystem::is_symlink(data));
            if (l.own) {
                ASSERT_TRUE(r) << r.Message;
                EXPECT_EQ(Read(kept), "new");
                EXPECT_TRUE(std::filesystem::is_symlink(codebook));
                if (std::string(what).find("codebook") != std::string::npos) {
                    EXPECT_EQ(Read(keptCodebook), "new codebook\r\n");
                }
            } else {
                EXPECT_FALSE(r.Ok);
                EXPECT_EQ(r.Message, "Cannot write \"" + data + "\": it is a link to \"" +
                                         std::filesystem::canonical(kept).string() +
                                         "\", a file of another study. Nothing was changed.");
                EXPECT_EQ(Read(kept), "old data\r\n");
            }
        }
    }
}

// A received archive may restore a study's file as a second name (a hard
// link) of a file of the user's beside it. Nothing writes that file in
// place: the append and the write in place are refused with why, and a
// replacement gives the study's name a file of its own.
TEST(SafeFile, NoWriteInPlaceReachesAFileThroughASecondName) {
    using Write = std::function<FileResult(const std::string& path)>;
    const struct {
        const char* what;
        Write write;
        bool refused;
    } writes[] = {
        {"an appended line", [](const std::string& path) { return AppendToFile(path, "INJECTED\r\n"); },
         true},
        {"a write in place",
         [](const std::string& path) {
             int fd = -1;
             const FileResult r = OpenForWriting(path, O_RDWR, fd);
             if (fd >= 0) {
                 EXPECT_EQ(pwrite(fd, "new", 3, 0), 3);
                 close(fd);
             }
             return r;
         },
         true},
        {"a write in place of a file it makes",
         [](const std::string& path) {
             int fd = -1;
             const FileResult r = OpenForWriting(path, O_WRONLY | O_CREAT | O_APPEND, fd);
             if (fd >= 0) {
                 EXPECT_EQ(write(fd, "new", 3), 3);
                 close(fd);
             }
             return r;
         },
         true},
        {"a replacement", [](const std::string& path) { return ReplaceFile(path, "new\r\n"); }, false},
    };
    // The second name beside the user's file, and through a link that stays
    // in the study's folder.
    for (const bool throughLink : {false, true}) {
        for (const auto& w : writes) {
            SCOPED_TRACE(std::string(w.what) + (throughLink ? ", through a link" : ""));
            TempDir dir;
            const std::string other = dir.Write("study/Other.dat", "the user's other study\r\n");
            const std::string named =
                dir.File(throughLink ? "study/versions/Satisfaction.dat" : "study/Satisfaction.dat");
            std::filesystem::create_directories(ParentFolder(named));
            ASSERT_EQ(link(other.c_str(), named.c_str()), 0);
            std::string path = named;
            if (throughLink) {
                path = dir.File("study/Satisfaction.dat");
                std::filesystem::create_symlink("versions/Satisfaction.dat", path);
            }
            const FileResult r = w.write(path);
            EXPECT_EQ(Read(other), "the user's other study\r\n");
            if (w.refused) {
                EXPECT_FALSE(r.Ok);
                EXPECT_EQ(r.Message, "Cannot write \"" + path +
                                         "\" in place: it is a hard link, a file that has another name too, "
                                         "which would change with it. Nothing was changed.");
                EXPECT_EQ(Read(path), "the user's other study\r\n");
            } else {
                ASSERT_TRUE(r) << r.Message;
                EXPECT_EQ(Read(path), "new\r\n");
            }
        }
    }
}

// A study file that is a named pipe, a device or a socket is refused at
// once, saying what it is, by every reader and in-place writer: none waits on
// it or reads without end. Each runs in a child that is given ten seconds.
TEST(SafeFile, AFileThatIsNoRegularFileIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("study/Satisfaction.dat");
    std::filesystem::create_directories(dir.File("study"));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("Satisfaction.dat", dir.File("study/Satisfaction.frm"));
    const std::string socketPath = dir.File("study/Satisfaction.pro");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const struct {
        const char* what;
        std::function<FileResult()> run;
        std::string says;
    } cases[] = {
        {"a whole read of a named pipe",
         [&] {
             std::string contents, error;
             return ReadWholeFile(fifo, contents, &error) ? FileResult{} : FileFailure(error);
         },
         "Cannot open \"" + fifo + "\": it is a named pipe (FIFO), not a regular file."},
        {"a whole read of a device",
         [&] {
             std::string contents, error;
             return ReadWholeFile("/dev/zero", contents, &error) ? FileResult{} : FileFailure(error);
         },
         "Cannot open \"/dev/zero\": it is a device, not a regular file."},
        {"a stream of a named pipe",
         [&] {
             RegularFileStream in(fifo);
             return in.good() || in.SystemError() != 0 ? FileFailure("not refused as a pipe") : in.Opened();
         },
         "Cannot open \"" + fifo + "\": it is a named pipe (FIFO), not a regular file."},
        {"a copy of a named pipe", [&] { return ReplaceWithCopy(fifo, dir.File("study/copy.dat")); },
         "Cannot open \"" + fifo + "\": it is a named pipe (FIFO), not a regular file."},
        {"an appended line", [&] { return AppendToFile(fifo, "line\r\n"); },
         "Cannot write \"" + fifo +
             "\": it is a named pipe (FIFO), not a regular file. Nothing was changed."},
        {"an appended line through a link",
         [&] { return AppendToFile(dir.File("study/Satisfaction.frm"), "line\r\n"); },
         "Cannot write \"" + fifo +
             "\": it is a named pipe (FIFO), not a regular file. Nothing was changed."},
        {"a write in place of a socket",
         [&] {
             int fd = -1;
             const FileResult r = OpenForWriting(socketPath, O_RDWR, fd);
             if (fd >= 0) close(fd);
             return r;
         },
         "Cannot write \"" + socketPath + "\": it is a socket, not a regular file. Nothing was changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> out = OutputOfChild([&] {
            const FileResult r = c.run();
            return (r.Ok ? "1" : "0") + r.Message;
        });
        ASSERT_TRUE(out && !out->empty()) << "it waited on the file";
        EXPECT_EQ(*out, "0" + c.says);
    }
    close(sock);
    EXPECT_FALSE(std::filesystem::exists(dir.File("study/copy.dat")));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A link that stays in its folder is written through; a link to nothing is
// replaced itself or refused, never followed to make a file where it leads.
TEST(SafeFile, LinksInTheFolderAndLinksToNothing) {
    TempDir dir;
    const std::string real = dir.Write("study/versions/Satisfaction.dat", "A\r\n");
    const std::string inside = dir.File("study/Satisfaction.dat");
    std::filesystem::create_symlink("versions/Satisfaction.dat", inside);
    ASSERT_TRUE(AppendToFile(inside, "B\r\n"));
    int fd = -1;
    ASSERT_TRUE(OpenForWriting(inside, O_RDWR, fd));
    EXPECT_EQ(pwrite(fd, "C", 1, 0), 1);
    close(fd);
    EXPECT_EQ(Read(real), "C\r\nB\r\n");

    const std::string nowhere = dir.File("study/nowhere.dat");
    std::filesystem::create_symlink("../outside/made.dat", nowhere);
    std::filesystem::create_directory(dir.File("outside"));
    EXPECT_FALSE(AppendToFile(nowhere, "echo INJECTED #\r\n"));
    EXPECT_FALSE(OpenForWriting(nowhere, O_RDWR | O_CREAT, fd));
    EXPECT_EQ(fd, -1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("outside/made.dat")));
    ASSERT_TRUE(ReplaceFile(nowhere, "new"));
    EXPECT_FALSE(std::filesystem::is_symlink(nowhere));
    EXPECT_EQ(Read(nowhere), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.File("outside/made.dat")));
}

// The stream reads the file it opened, line by line and from where it is
// told to, and says where it stands; a missing file is told from one refused
// for what it is.
TEST(SafeFile, RegularFileStreamReadsTheFileItOpened) {
    TempDir dir;
    const std::string path = dir.Write("a.dat", "first\r\nsecond\r\n" + std::string(100000, 'x'));
    RegularFileStream in(path);
    ASSERT_TRUE(in.Opened()) << in.Opened().Message;
    EXPECT_EQ(in.Size(), 15u + 100000u);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "first\r");
    EXPECT_EQ(static_cast<int64_t>(in.tellg()), 7);
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "second\r");
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.size(), 100000u);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.bad());
    in.clear();
    in.seekg(2);
    EXPECT_EQ(in.get(), 'r');
    EXPECT_EQ(static_cast<int64_t>(in.tellg()), 3);
    // Still the file it opened, whatever takes its name since.
    ASSERT_TRUE(ReplaceFile(path, "other"));
    in.seekg(0);
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "first\r");

    RegularFileStream missing(dir.File("missing.dat"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.SystemError(), ENOENT);
    EXPECT_EQ(missing.get(), std::char_traits<char>::eof());
    std::string contents, error;
    int systemError = -1;
    EXPECT_FALSE(ReadWholeFile(dir.File("missing.dat"), contents, &error, &systemError));
    EXPECT_EQ(systemError, ENOENT);
    EXPECT_TRUE(ReadWholeFile(path, contents, &error, &systemError)) << error;
    EXPECT_EQ(contents, "other");
}

TEST(SafeFile, ReadWholeFileReportsWhy) {
    TempDir dir;
    std::string contents = "stale", error;
    EXPECT_TRUE(ReadWholeFile(dir.Write("a.txt", kBinary), contents, &error));
    EXPECT_EQ(contents, kBinary);

    EXPECT_FALSE(ReadWholeFile(dir.File("missing.txt"), contents, &error));
    EXPECT_TRUE(contents.empty());
    EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;

    EXPECT_FALSE(ReadWholeFile(dir.Path(), contents, &error));
    EXPECT_NE(error.find(std::strerror(EISDIR)), std::string::npos) << error;
}
