#pragma once
// A study folder that someone else sent, beside a folder of the user's own
// files: the ground a hostile commit journal is tried on, and a record of
// every file under both to tell whether anything was renamed or changed. The
// folder holds two other studies, each with a change of its own waiting
// (one whose name begins with the study's), and a new file that is a second
// name of the user's own file.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "support/TempDir.h"

class JournalScene {
public:
    JournalScene() {
        dir.Write("study/Study.cod", "old codebook\r\n");
        dir.Write("study/Study.dat", "old data\r\n");
        dir.Write("study/.Study.dat.orvalis-new-Pay123", "payload");
        dir.Write("study/payload.dat", "payload");
        dir.Write("study/victim.sh", "echo study\n");
        dir.Write("outside/victim.dat", "the user's own file\r\n");
        dir.Write("outside/.bashrc", "export PATH\n");
        dir.Write("outside/.victim.dat.orvalis-new-Pay123", "payload");
        symlink("../outside/victim.dat", Study(".Study.dat.orvalis-new-Lnk123").c_str());
        link(Outside("victim.dat").c_str(), Study(".Study.dat.orvalis-new-Hrd123").c_str());
        for (const std::string other : {"Other", "Study-old"}) {
            dir.Write("study/" + other + ".cod", other + " codebook\r\n");
            dir.Write("study/" + other + ".dat", other + " data\r\n");
            dir.Write("study/" + other + ".pro", other + " procedures\r\n");
            dir.Write("study/." + other + ".dat.orvalis-new-Oth123", other + " new data\r\n");
            dir.Write("study/" + FileNameOf(CommitJournalPath(Study(other + ".cod"))),
                      "Orvalis commit journal 3\n." + other + ".dat.orvalis-new-Oth123\n" + other +
                          ".dat\n7 0000000000000000 2049 1311234\nend\n");
        }
    }

    std::string Study(const std::string& name = "") const {
        return name.empty() ? dir.File("study") : dir.File("study/" + name);
    }
    std::string Outside(const std::string& name = "") const {
        return name.empty() ? dir.File("outside") : dir.File("outside/" + name);
    }
    std::string Codebook() const { return Study("Study.cod"); }
    std::string Journal() const { return CommitJournalPath(Codebook()); }

    // The journal text with the folders' placeholders filled in.
    std::string Fill(std::string text) const {
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"@OUTSIDE@", Outside()},
                                         std::pair<std::string, std::string>{"@STUDY@", Study()}}) {
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + path.size()))
                text.replace(at, mark.size(), path);
        }
        return text;
    }

    // The entries of the other two studies: an open of the study leaves them
    // as they are, whatever its journal says.
    std::map<std::string, std::string> OtherStudies() const {
        std::map<std::string, std::string> entries;
        for (const auto& [path, what] : Snapshot(Study())) {
            const std::string name = FileNameOf(path);
            if (name.find("ther") != std::string::npos || name.find("-old") != std::string::npos)
                entries[path] = what;
        }
        return entries;
    }

    // Every entry under `folder` (or the whole scene): its kind and contents,
    // or where a link points.
    std::map<std::string, std::string> Snapshot(const std::string& folder = "") const {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> entries;
        const fs::path from = folder.empty() ? fs::path(dir.Path()) : fs::path(folder);
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(from, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string path = it->path().string();
            struct stat st {};
            if (lstat(path.c_str(), &st) != 0) continue;
            std::string what;
            if (S_ISLNK(st.st_mode)) {
                what = "link " + fs::read_symlink(it->path(), ec).string();
            } else if (S_ISREG(st.st_mode) && st.st_size > (1 << 20)) {
                // The huge journal holds no room: its size stands for it.
                what = "file of " + std::to_string(st.st_size) + " bytes";
            } else if (S_ISREG(st.st_mode)) {
                std::string contents;
                ReadWholeFile(path, contents);
                what = "file " + contents;
            } else if (S_ISDIR(st.st_mode)) {
                what = "folder";
            } else {
                what = "other";
            }
            entries[path] = what;
        }
        return entries;
    }

    TempDir dir;
};
