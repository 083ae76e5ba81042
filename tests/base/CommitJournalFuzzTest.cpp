// Mutated and made-up commit journals in a study folder that someone sent:
// whatever the journal says, opening the study renames or changes nothing
// outside its folder nor any file of the other studies beside it, never makes
// a study file a second name of another file, and a journal it refuses
// changes nothing at all.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "JournalScene.h"
#include "base/FileCommit.h"
#include "base/Paths.h"
#include "support/FuzzMutation.h"

namespace {

// Starting texts for the mutations: first literals, then files from the fixtures folder. They
// still carry the @OUTSIDE@ and @STUDY@ marks, because each scene has its own folders;
// OpenAndCheck puts a text through the scene's Fill only after it has been mutated.
std::vector<std::string> Seeds() {
    // The literals go through the header forms, since an entry has a different shape in each.
    // Without a number it is two lines, new file and target. Form 2 adds a line of two fields,
    // form 3 makes that line four fields, and form 4 adds "no target" or a "target" line of five
    // values. That line has eight values in form 5 and nine in form 6.
    std::vector<std::string> seeds = {
        "Orvalis commit journal 3\n.Study.dat.orvalis-new-Pay123\nStudy.dat\n7 0123456789abcdef 2049 "
        "1311234\nend\n",
        "Orvalis commit journal 3\n@OUTSIDE@/.victim.dat.orvalis-new-Pay123\n@OUTSIDE@/victim.dat\n7 "
        "0123456789abcdef 2049 1311234\n.Study.dat.orvalis-new-Pay123\nStudy.cod\n7 0000000000000000 1 "
        "2\nend\n",
        "Orvalis commit journal 4\n.Study.dat.orvalis-new-Hrd123\nStudy.dat\n7 0123456789abcdef 2049 "
        "1311234\nno target\n@OUTSIDE@/.victim.dat.orvalis-new-Pay123\n@OUTSIDE@/victim.dat\n7 "
        "0123456789abcdef 2049 1311234\ntarget 2049 1311234 21 1700000000 0\nend\n",
        "Orvalis commit journal 5\n.Study.dat.orvalis-new-Hrd123\nStudy.dat\n7 0123456789abcdef 2049 "
        "1311234\nno target\n@OUTSIDE@/.victim.dat.orvalis-new-Pay123\n@OUTSIDE@/victim.dat\n7 "
        "0123456789abcdef 2049 1311234\ntarget 2049 1311234 21 1700000000 0 1700000000 0 1\nend\n",
        "Orvalis commit journal 6\n.Study.dat.orvalis-new-Hrd123\nStudy.dat\n7 0123456789abcdef 2049 "
        "1311234\ntarget 2049 1311234 9 1700000000 0 1700000000 0 1 0123456789abcdef\n"
        "@OUTSIDE@/.victim.dat.orvalis-new-Pay123\n@OUTSIDE@/victim.dat\n7 0123456789abcdef 2049 "
        "1311234\ntarget 2049 1311234 21 1700000000 0 1700000000 0 1 unread\nend\n",
        "Orvalis commit journal 2\n.Study.dat.orvalis-new-Pay123\nStudy.dat\n7 0123456789abcdef\nend\n",
        "Orvalis commit journal\n@STUDY@/.Study.dat.orvalis-new-Pay123\n@STUDY@/Study.dat\nend\n",
        "Orvalis commit journal 2\n.Study.dat.orvalis-new-Lnk123\nStudy.dat\n7 0000000000000000\n"
        ".Study.dat.orvalis-new-Pay123\nStudy.cod\n7 0000000000000000\nend\n",
    };
    // Each of these names one special case, kept as a file; together with the eight literals they
    // make 21 seeds.
    for (const char* name :
         {"absolute-target.commit", "parent-target.commit", "outside-temporary.commit",
          "earlier-form-outside.commit", "hidden-target.commit", "other-kind-target.commit",
          "not-a-temporary.commit", "target-twice.commit", "linked-temporary.commit",
          "other-study-target.commit", "other-study-earlier-form.commit",
          "same-beginning-study-target.commit", "hard-linked-temporary.commit"}) {
        std::string text;
        // EXPECT, not ASSERT: a fatal assertion needs a function returning void, and this one
        // returns the list. An unreadable file fails the test but the loop goes on.
        EXPECT_TRUE(ReadWholeFile(std::string(ORVALIS_FIXTURES) + "/journals/" + name, text)) << name;
        // Added even after a failed read, so the list keeps its length; the pick in
        // MutatedJournals is taken modulo that length.
        seeds.push_back(text);
    }
    return seeds;
}

// Opens the scene's study with `journal` as its journal and checks what may
// have changed.
void OpenAndCheck(const std::string& journal, const std::string& what) {
    // A new scene for every journal, so that nothing one journal changed can hide or cause a
    // difference in the next.
    JournalScene scene;
    scene.dir.Write("study/" + FileNameOf(scene.Journal()), scene.Fill(journal));
    // All three states are taken after the journal is written and before the study is opened. Any
    // difference found later therefore comes from FinishInterruptedCommit and not from the
    // preparation.
    const auto outside = scene.Snapshot(scene.Outside());
    const auto others = scene.OtherStudies();
    const auto before = scene.Snapshot();
    const FileResult r = FinishInterruptedCommit(scene.Codebook());
    // The checks from here to the folder listing hold for accepted and refused journals alike, so
    // they come before the result is looked at. A failed ASSERT leaves only this function; the
    // callers have to ask HasFatalFailure themselves.
    ASSERT_EQ(scene.Snapshot(scene.Outside()), outside) << what << "\n" << journal;
    ASSERT_EQ(scene.OtherStudies(), others) << what << "\n" << journal;
    for (const auto& entry : std::filesystem::directory_iterator(scene.Study())) {
        const std::string name = entry.path().filename().string();
        struct stat st {};
        // Names beginning with a dot are left out, so the rule covers the visible study files
        // only. lstat looks at the entry itself: for a symbolic link it counts the names of the
        // link, not those of the file it points to.
        if (name.front() == '.' || lstat(entry.path().c_str(), &st) != 0) continue;
        // A link count of 2 would mean that the file's contents can also be reached, and changed,
        // under another name.
        ASSERT_EQ(st.st_nlink, 1u) << what << ": " << name << "\n" << journal;
    }
    // The exact list also catches a new file or folder made beside the two, which the snapshots of
    // single folders need not show.
    ASSERT_EQ(scene.dir.Entries(), (std::vector<std::string>{"outside", "study"})) << what << "\n" << journal;
    // A refusal has to be complete: no entry may have been carried out before a later one was
    // found bad, and the message must give the journal's path so that the user can find it.
    if (!r.Ok) {
        ASSERT_EQ(scene.Snapshot(), before) << what << ": " << r.Message << "\n" << journal;
        ASSERT_NE(r.Message.find(scene.Journal()), std::string::npos) << what << ": " << r.Message;
    } else {
        // An accepted journal must be gone once its work is finished.
        ASSERT_FALSE(PathExists(scene.Journal())) << what << "\n" << journal;
    }
}

} // namespace

TEST(CommitJournalFuzz, MutatedJournals) {
    // The fixed seed gives the same sequence on every run, so the iteration number in a failure
    // message is enough to meet the same input again.
    std::mt19937 random(20261216);
    const std::vector<std::string> seeds = Seeds();
    // Material for the mutations: whole lines with their newline, which can add or replace an
    // entry, and fragments without one, which alter a name in place. The zero byte is built with a
    // count, because a string made from the literal "\0" would be empty.
    const std::vector<std::string> pieces = {"/",
                                             "../",
                                             "..",
                                             "\n",
                                             "@OUTSIDE@/",
                                             "@STUDY@/",
                                             "@STUDY@/../outside/",
                                             ".Study.dat.orvalis-new-Pay123\n",
                                             ".Study.dat.orvalis-new-Lnk123\n",
                                             "Study.dat\n",
                                             "Study.cod\n",
                                             "victim.dat",
                                             "victim.sh\n",
                                             ".bashrc",
                                             "payload.dat\n",
                                             "Other.dat\n",
                                             ".Other.dat.orvalis-new-Oth123\n",
                                             "Study-old.dat\n",
                                             ".Study-old.dat.orvalis-new-Oth123\n",
                                             ".Study.dat.orvalis-new-Hrd123\n",
                                             "@STUDY@/../study/",
                                             "7 0000000000000000\n",
                                             "7 0000000000000000 2049 1311234\n",
                                             "@OUTSIDE@/.victim.dat.orvalis-new-Pay123\n",
                                             "Orvalis commit journal 3\n",
                                             "Orvalis commit journal 4\n",
                                             "Orvalis commit journal 5\n",
                                             "no target\n",
                                             "target 2049 1311234 7 1700000000 0\n",
                                             "target 2049 1311234 7 1700000000 0 1700000000 0 1\n",
                                             "end\n",
                                             "Orvalis commit journal 2\n",
                                             "Orvalis commit journal\n",
                                             std::string(1, '\0'),
                                             ".",
                                             " "};
    for (int iteration = 0; iteration < 600; ++iteration) {
        const std::string input = MutatedText(seeds[random() % seeds.size()], random, pieces, 6, 12, 40);
        OpenAndCheck(input, "mutation " + std::to_string(iteration));
        // Stops at the first journal that breaks a rule; otherwise the loop would go on through
        // the rest of the 600.
        if (HasFatalFailure()) return;
    }
}

// Journals put together line by line from the names a hostile journal would
// use: every pairing of a new file and a target.
TEST(CommitJournalFuzz, EveryPairingOfNames) {
    // Each name serves both as new file and as target, also paired with itself: 24 x 24 pairs in 4
    // header forms make 2304 journals.
    const std::vector<std::string> names = {".Study.dat.orvalis-new-Pay123",
                                            ".Study.dat.orvalis-new-Lnk123",
                                            "Study.dat",
                                            "Study.cod",
                                            "payload.dat",
                                            "victim.sh",
                                            "../outside/victim.dat",
                                            "@OUTSIDE@/victim.dat",
                                            "@OUTSIDE@/.bashrc",
                                            "@OUTSIDE@/.victim.dat.orvalis-new-Pay123",
                                            "..bashrc.orvalis-new-Pay123",
                                            ".bashrc",
                                            "@STUDY@/.Study.dat.orvalis-new-Pay123",
                                            "@STUDY@/Study.dat",
                                            "@STUDY@/../outside/victim.dat",
                                            "/dev/null",
                                            ".Other.dat.orvalis-new-Oth123",
                                            "Other.dat",
                                            ".Study-old.dat.orvalis-new-Oth123",
                                            "Study-old.dat",
                                            ".Study.dat.orvalis-new-Hrd123",
                                            "@STUDY@/../study/.Other.dat.orvalis-new-Oth123",
                                            "@STUDY@/../study/Other.dat",
                                            "."};
    for (const char* header : {"Orvalis commit journal 4\n", "Orvalis commit journal 3\n",
                               "Orvalis commit journal 2\n", "Orvalis commit journal\n"}) {
        const std::string form(header);
        for (const std::string& from : names)
            for (const std::string& to : names) {
                std::string journal = header + from + "\n" + to + "\n";
                // The blank before the digit ties the match to the number in the header. The
                // header without a number matches none of the three tests, so its entry stays at
                // two lines.
                if (form.find(" 4") != std::string::npos)
                    journal += "7 0000000000000000 2049 1311234\ntarget 2049 1311234 7 1700000000 0\n";
                if (form.find(" 3") != std::string::npos) journal += "7 0000000000000000 2049 1311234\n";
                if (form.find(" 2") != std::string::npos) journal += "7 0000000000000000\n";
                journal += "end\n";
                OpenAndCheck(journal, from + " -> " + to);
                if (HasFatalFailure()) return;
            }
    }
}
