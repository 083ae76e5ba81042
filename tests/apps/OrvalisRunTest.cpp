// orvalis-run as a user runs it: the demo files to one results document,
// exit statuses and messages, the syntax test alone, a range of procedures,
// and Ctrl+C in the middle of a run.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/Paths.h"
#include "base/SafeFile.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1; // exit status; 128 + n for signal n
    std::string out;
    std::string err;
};

class OrvalisRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Satisfaction.cod", "Satisfaction.dat", "Satisfaction.pro"})
            fs::copy_file(fs::path(ORVALIS_EXAMPLES) / name, fs::path(project.Path()) / name);
    }

    // Starts the command in the project folder; its process id. With
    // `fileSizeLimit`, the command may write no file larger than that, and
    // SIGXFSZ has its default action, as a shell under `ulimit -f` gives it.
    pid_t Start(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0) {
        std::vector<std::string> env = {"ORVALIS_HOME=" + home.Path(),
                                        "ORVALIS_SECRET_STORE=file",
                                        "ORVALIS_SHARE_DIR=" ORVALIS_SHARE_DIR,
                                        "QT_QPA_PLATFORM=offscreen",
                                        "PATH=/usr/bin:/bin",
                                        "HOME=" + home.Path()};
        std::vector<std::string> argv = {ORVALIS_RUN_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a;
        for (std::string& s : argv)
            a.push_back(s.data());
        a.push_back(nullptr);
        std::vector<char*> e;
        for (std::string& s : env)
            e.push_back(s.data());
        e.push_back(nullptr);

        if (fileSizeLimit != 0) {
            const pid_t child = fork();
            if (child == 0) {
                const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
                    chdir(project.Path().c_str()) != 0)
                    _exit(126);
                std::signal(SIGXFSZ, SIG_DFL);
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
                execve(a[0], a.data(), e.data());
                _exit(127);
            }
            EXPECT_GT(child, 0);
            return child;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, project.Path().c_str());
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0);
        return pid;
    }

    Outcome Wait(pid_t pid) {
        Outcome o;
        int status = 0;
        waitpid(pid, &status, 0);
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ReadWholeFile(outFile, o.out);
        ReadWholeFile(errFile, o.err);
        return o;
    }

    Outcome Run(const std::vector<std::string>& args) { return Wait(Start(args)); }

    static std::string Unrtf(const std::string& path) {
        std::string out;
        FILE* pipe = ::popen(("unrtf --text '" + path + "' 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return out;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
        return out;
    }

    std::vector<std::string> Entries() const { return project.Entries(); }

    // Where InterruptAt reached the run.
    enum class Reached { Never, AtThePoint, AfterIt };

    // Sends Ctrl+C (SIGINT) to the run at a point it is known to stand at:
    // while a file whose name begins with `prefix` (a temporary file the run
    // holds there) is in the project folder, or, once the file `after` is
    // there (what the run leaves when it has passed the point), there. The
    // folder is looked at only while the run is frozen (SIGSTOP), so the run
    // cannot move on between the look and the signal, whatever the machine's
    // load: the signal is pending when the run goes on. Never: the run ended
    // first (it stays to be waited for).
    Reached InterruptAt(pid_t pid, const std::string& prefix, const std::string& after = "") {
        for (;;) {
            if (kill(pid, SIGSTOP) != 0) return Reached::Never;
            siginfo_t info{};
            // Stopped or ended; either stays to be waited for.
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 ||
                info.si_code != CLD_STOPPED)
                return Reached::Never;
            Reached reached = Reached::Never;
            for (const std::string& name : Entries()) {
                if (name.rfind(prefix, 0) == 0) reached = Reached::AtThePoint;
                if (reached == Reached::Never && !after.empty() && name == after) reached = Reached::AfterIt;
            }
            if (reached != Reached::Never) kill(pid, SIGINT);
            kill(pid, SIGCONT);
            if (reached != Reached::Never) return reached;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    TempDir project;
    TempDir scratch;
    TempDir home;
    std::string outFile = scratch.File("stdout");
    std::string errFile = scratch.File("stderr");
};

TEST_F(OrvalisRunTest, TheDemoRunsToOneResultsDocument) {
    const Outcome o = Run({"Satisfaction.pro"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const std::string results = project.File("Satisfaction.rtf");
    EXPECT_EQ(o.out, results + "\n");
    const std::string text = Unrtf(results);
    // Records of all three listings, in one document.
    for (const char* piece :
         {"Respondents who left a comment", "Faster delivery, please", "Order form shows {error} after login",
          "Invoice said 12\\3 instead of 12/3", "Promoters", "Answers of the first three respondents",
          "Respondent number --- 1", "Region --- East",
          // FREQUENCIES: a table with its t-tests, the multiple-response group
          // and the one-analysis table.
          "T-tests between group percents", "Ratings of 5 (very satisfied), weighted: V6 - V9",
          "Number Of Cases With At Least One Response =", "Base: 300 respondents",
          // CROSSTABS with a control variable: one table and its statistics per region.
          "Controlling For - Region (1=North)", "Controlling For - Region (3=East)",
          "Chi-Square = ", "Residual Analysis: ",
          // MAP on the banner table BANNERS writes: the points and the maps PL asks for.
          "Correspondence Analysis Summary of Row and Column Points",
          "Summary of Row and Column Labels for Plots", "Two Dimension Row-Column Map",
          "Two Dimension Row Map"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    // Respondents who answered 10 are promoters too (R, the demo data read as
    // in FirstTablesTest: sum(d$V10 >= 9, na.rm=TRUE) 66, the last of them
    // record 294); the LOGIT of being one on OVERALL QUALITY STAFF AGE:
    // glm(p ~ V6 + V7 + V8 + V4, d, family=binomial): 262 cases, 63 with p = 1,
    // coef -11.54140873 2.35481882, logLik -89.4914598; the weighted PROBIT
    // (weights=V13): coef -6.63070632, sum(w*log(fitted prob. of y)) -93.86373131;
    // DISCRIMINANT (pooled within-group covariance, equal priors): the
    // constants of the three classification functions -10.004184 -15.896953
    // -21.621897. The likelihood to recommend, every code a category:
    // table(d$V10) 4 6 13 9 25 33 31 53 42 36 30 for 0 to 10, 282 answers,
    // mean 6.528369, sd 2.432193.
    for (const char* piece :
         {"\t66\t294\t3\t30\t3\t4.50\t0.95", "Number of valid cases = 262",
          "Number of cases where DV is 1 = 63", "Log of likelihood function = -89.49146",
          "Log of likelihood function = -93.863731", "\tConst.\t-10.004\t-15.897\t-21.622"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    // The text as words, each run of blanks one blank (the table's cells
    // stand on lines of their own).
    std::string words;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!blank)
            words += c;
        else if (!words.empty() && words.back() != ' ')
            words += ' ';
    }
    for (const char* piece : {"Not at all likely 4 1.3 1.3 1 6 2.0 3.3", "7 53 17.7 58.0",
                              "Extremely likely 30 10.0 94.0 Total 282 94.0 94.0 Mean = 6.53 SD = 2.43 "
                              "Missing Cases = 18"})
        EXPECT_NE(words.find(piece), std::string::npos) << piece;
    EXPECT_EQ(text.find("did not fit its field"), std::string::npos);
    // Nothing of the run's own work folder stays.
    for (const std::string& name : Entries())
        EXPECT_NE(name.rfind(".orvalis-run-", 0), 0u) << name;
}

TEST_F(OrvalisRunTest, ARangeOfProceduresAndAnOutputFile) {
    const Outcome o = Run({"--procedures", "3", "-o", "three", "Satisfaction.pro"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, project.File("three.rtf") + "\n");
    const std::string text = Unrtf(project.File("three.rtf"));
    EXPECT_NE(text.find("Answers of the first three respondents"), std::string::npos);
    EXPECT_EQ(text.find("Respondents who left a comment"), std::string::npos);
    EXPECT_FALSE(fs::exists(project.File("Satisfaction.rtf")));
}

TEST_F(OrvalisRunTest, CheckTestsTheSyntaxAlone) {
    const Outcome o = Run({"--check", "Satisfaction.pro"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "orvalis-run: All syntax is correct.\n");
    EXPECT_FALSE(fs::exists(project.File("Satisfaction.rtf")));
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"Satisfaction.cod", "Satisfaction.dat", "Satisfaction.pro"}));
}

// The help page of the procedure file's keywords names the comment lines the
// interpreter takes: an apostrophe, or REM, alone or as the start of a word
// (never an asterisk, which it refuses). A comment is never read as a
// statement, whatever words it holds.
TEST_F(OrvalisRunTest, CommentLinesAreThoseTheHelpNames) {
    std::string page;
    ASSERT_TRUE(ReadWholeFile(ORVALIS_SHARE_DIR "/help/112.html", page));
    EXPECT_NE(
        page.find("Lines that start with an apostrophe (') or with REM are comments: REM and a blank, or a "
                  "word that begins with REM, such as REMARK."),
        std::string::npos);
    EXPECT_EQ(page.find("asterisk"), std::string::npos);
    project.Write("comments.pro", "' A note\r\nSTUDY Satisfaction\r\nREM another note\r\nLIST ID\r\n"
                                  "'LIST NOSUCH\r\nREMARK no blank\r\nrem\r\nREMARKS: COMPUTE X = 1\r\n"
                                  "REM COUNT N = NOSUCH(1)\r\n..\r\n");
    const Outcome o = Run({"--check", "comments.pro"});
    EXPECT_EQ(o.status, 0) << o.err;
    project.Write("star.pro", "STUDY Satisfaction\r\n* not a comment\r\nLIST ID\r\n..\r\n");
    const Outcome star = Run({"--check", "star.pro"});
    EXPECT_NE(star.status, 0);
    EXPECT_NE(star.err.find("First word on line is not valid"), std::string::npos) << star.err;
}

TEST_F(OrvalisRunTest, ASyntaxErrorNamesItsProcedureAndLine) {
    project.Write("bad.pro", "STUDY Satisfaction\r\nLIST ID\r\n..\r\nSTUDY Satisfaction\r\n\r\nREM two\r\n"
                             "LIST ID NOSUCH\r\n..\r\n");
    const Outcome o = Run({"bad.pro"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "orvalis-run: error: " + project.File("bad.pro") +
                         ": procedure 2, line 7: Invalid variable. NOSUCH\n");
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(project.File("bad.rtf")));
    // Nothing ran: the first procedure's results were not written either.
    EXPECT_FALSE(fs::exists(project.File("Orvalis.rtf")));
}

TEST_F(OrvalisRunTest, WrongCommandLinesAndFiles) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{}, 1, "no procedure file given"},
        {{"--frobnicate", "Satisfaction.pro"}, 1, "unknown option --frobnicate"},
        {{"missing.pro"}, 1, "cannot read the procedure file"},
        {{"--procedures", "5-2", "Satisfaction.pro"}, 1, "Error in procedures to run."},
        {{"--procedures", "99", "Satisfaction.pro"}, 1, "Error in procedures to run."},
        {{"-o", "no/such/folder/out", "Satisfaction.pro"}, 1, "Error in output file name or path."},
        {{"-o", "Orvalis", "Satisfaction.pro"}, 1, "cannot be"},
    };
    for (const Case& c : cases) {
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    EXPECT_EQ(Run({"--version"}).out, "orvalis-run " ORVALIS_VERSION "\n");
    EXPECT_NE(Run({"--help"}).out.find("Usage: orvalis-run [options] PROCEDURE_FILE"), std::string::npos);
}

TEST_F(OrvalisRunTest, AProcedureThatCannotRunEndsWithItsNotice) {
    project.Write("cross.pro", "STUDY Satisfaction\r\nXBAR OVERALL QUALITY\r\n..\r\nSTUDY Satisfaction\r\n"
                               "LIST ID\r\n..\r\n");
    const Outcome o = Run({"cross.pro"});
    EXPECT_EQ(o.status, 3);
    EXPECT_NE(o.err.find("The XBAR procedure is not available in this version."), std::string::npos) << o.err;
    // The document is written, with the line saying so.
    const std::string text = Unrtf(project.File("cross.rtf"));
    EXPECT_NE(text.find("The XBAR procedure is not available in this version."), std::string::npos);
}

// Coding needs the desktop's coder window; the batch run says so in the
// document and goes on with the next procedure.
TEST_F(OrvalisRunTest, OpenEndedCodingSaysItNeedsTheDesktopAndTheRunGoesOn) {
    project.Write("coding.pro",
                  "STUDY Satisfaction\r\nTITLE Coding the comments\r\nOPTIONS OE=Y\r\n"
                  "FREQUENCIES COMMENT\r\n..\r\nSTUDY Satisfaction\r\nTITLE After the coding\r\n"
                  "LIST ID\r\n..\r\n");
    const Outcome o = Run({"coding.pro"});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string text = Unrtf(project.File("coding.rtf"));
    EXPECT_NE(text.find("Open-ended response coding needs the coder window of the desktop program: run this "
                        "procedure there."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("not available in this version"), std::string::npos);
    EXPECT_NE(text.find("After the coding"), std::string::npos);
}

// MAP with a table of means: the table is printed, the mapping pass says why
// there is no map (never the Map work file of the MAP before it), and the
// run goes on.
TEST_F(OrvalisRunTest, AMapOfATableOfMeansSaysWhyThereIsNoMap) {
    project.Write("means.pro", "STUDY Satisfaction\r\nTITLE Counts mapped\r\nOPTIONS PL=A\r\n"
                               "MAP VALUE BY REGION\r\n..\r\nSTUDY Satisfaction\r\nTITLE Means by region\r\n"
                               "OPTIONS TY=P\r\nMAP OVERALL QUALITY BY REGION\r\n..\r\nSTUDY Satisfaction\r\n"
                               "TITLE After the map\r\nLIST ID\r\n..\r\n");
    const Outcome o = Run({"means.pro"});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string text = Unrtf(project.File("means.rtf"));
    EXPECT_NE(
        text.find("A table of means (TY=I, R or P) cannot be mapped: perceptual mapping needs a table of "
                  "counts."),
        std::string::npos)
        << text;
    // One map only: the first procedure's.
    const std::string points = "Correspondence Analysis Summary of Row and Column Points";
    const std::size_t first = text.find(points);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(points, first + 1), std::string::npos);
    EXPECT_NE(text.find("After the map"), std::string::npos);
}

// MAP whose table step refuses the table (a code weight out of range): the
// refusal is a line of the results, no Map work file is read (none in a new
// folder; an earlier MAP's after one) and the run goes on.
TEST_F(OrvalisRunTest, AMapWhoseTableIsRefusedSaysSoAndTheRunGoesOn) {
    const std::string refused = "STUDY Satisfaction\r\nTITLE Weighted map\r\nOPTIONS WT=(V2 1=1E40)\r\n"
                                "MAP OVERALL BY REGION\r\n..\r\nSTUDY Satisfaction\r\nTITLE After the map\r\n"
                                "LIST ID\r\n..\r\n";
    const std::string earlier = "STUDY Satisfaction\r\nTITLE Counts mapped\r\nOPTIONS PL=A\r\n"
                                "MAP VALUE BY REGION\r\n..\r\n";
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "after an earlier MAP" : "in a new folder");
        if (after) {
            project.Write("earlier.pro", earlier);
            ASSERT_EQ(Run({"earlier.pro"}).status, 0);
        }
        project.Write("refused.pro", refused);
        const Outcome o = Run({"refused.pro"});
        EXPECT_EQ(o.status, 0) << o.err;
        const std::string text = Unrtf(project.File("refused.rtf"));
        EXPECT_NE(text.find("The code weight V2 1=1E40 is too large: a weight must lie between -3.4E+38 and "
                            "3.4E+38."),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Correspondence Analysis"), std::string::npos) << text;
        EXPECT_EQ(text.find("Summary of Row and Column"), std::string::npos) << text;
        EXPECT_NE(text.find("After the map"), std::string::npos) << text;
    }
}

// A computed value whose whole digits do not fit its field is left blank;
// the results say so once per variable and procedure, below the first
// table of that procedure (FREQUENCIES of two variables is two tables).
// R: d <- read.fwf(file("Satisfaction.dat", encoding="latin1"),
//   widths=c(4,1,1,2,2,1,1,1,1,2,1,40,4), n=300, strip.white=TRUE, na.strings="")
//   sum(d$V10 == 10, na.rm=TRUE) 30; sum(d$V6 * 2 >= 10, na.rm=TRUE) 60
TEST_F(OrvalisRunTest, ValuesThatDoNotFitTheirFieldAreToldOncePerProcedure) {
    project.Write(
        "narrow.pro",
        "STUDY Satisfaction\r\nTITLE One column\r\nNEW (N1) PROMOTER\r\nNEW (N1) TWICE\r\n"
        "COMPUTE PROMOTER = RECOMMEND\r\nCOMPUTE TWICE = OVERALL * 2\r\n"
        "RECODE PROMOTER (0-8=0)(9-10=1)\r\nFREQUENCIES PROMOTER TWICE\r\n..\r\n"
        "STUDY Satisfaction\r\nTITLE Two columns\r\nNEW (N2) PROMOTER\r\n"
        "COMPUTE PROMOTER = RECOMMEND\r\nRECODE PROMOTER (0-8=0)(9-10=1)\r\nFREQUENCIES PROMOTER\r\n..\r\n"
        "STUDY Satisfaction\r\nTITLE Again one column\r\nNEW (N1) PROMOTER\r\n"
        "COMPUTE PROMOTER = RECOMMEND\r\nLIST ID PROMOTER\r\n..\r\n");
    const Outcome o = Run({"narrow.pro"});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string text = Unrtf(project.File("narrow.rtf"));
    const auto count = [&](const std::string& piece) {
        int n = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    };
    const std::string promoter =
        "Note: 30 values computed for PROMOTER did not fit its field and were left blank.";
    const std::string twice = "Note: 60 values computed for TWICE did not fit its field and were left blank.";
    // The first procedure and the third say it, each once; the second has room.
    EXPECT_EQ(count(promoter), 2) << text;
    EXPECT_EQ(count(twice), 1) << text;
    EXPECT_EQ(count("did not fit its field"), 3) << text;
    // Below the first procedure's first table, before the second procedure's title.
    const std::size_t note = text.find(promoter);
    EXPECT_LT(text.find("Missing Cases"), note);
    EXPECT_LT(note, text.find("Two columns"));
    EXPECT_LT(text.find(twice), text.find("Two columns"));
    EXPECT_GT(text.rfind(promoter), text.find("Again one column"));
}

// A folder named in another script and with a "\\" in its name: its studies
// are found, and a procedure that fails names the folder as it is on the
// standard error and in the results.
TEST_F(OrvalisRunTest, AFolderOfAnyNameIsFoundAndNamedAsItIs) {
    const std::string folder = project.File("\xc5\x81\xc3\xb3\x64\xc5\xba\\2026"); // "Łódź\2026"
    ASSERT_TRUE(fs::create_directory(folder));
    for (const char* name : {"Satisfaction.cod", "Satisfaction.dat"})
        fs::copy_file(fs::path(ORVALIS_EXAMPLES) / name, fs::path(folder) / name);
    fs::copy_file(fs::path(ORVALIS_EXAMPLES) / "Satisfaction.cod", fs::path(folder) / "Pipe.cod");
    ASSERT_EQ(mkfifo((folder + "/Pipe.dat").c_str(), 0600), 0);
    project.Write(
        folder.substr(project.Path().size() + 1) + "/two.pro",
        "STUDY Pipe\r\nLIST ID\r\n..\r\nSTUDY Satisfaction\r\nTITLE The second listing\r\nLIST ID\r\n..\r\n");
    const Outcome o = Run({folder + "/two.pro"});
    EXPECT_EQ(o.status, 3) << o.err;
    EXPECT_EQ(o.err, "orvalis-run: error: Procedure 1 (LIST) failed: Cannot open " + folder +
                         "/Pipe.dat: it is a named pipe (FIFO), not a regular file.\n");
    ASSERT_EQ(o.out, folder + "/two.rtf\n");
    std::string rtf;
    ASSERT_TRUE(ReadWholeFile(folder + "/two.rtf", rtf));
    EXPECT_NE(rtf.find("/\\u321?\\u243?d\\u378?\\\\2026/Pipe.dat"), std::string::npos);
    // The second procedure's listing, of the study in that folder.
    EXPECT_NE(Unrtf(folder + "/two.rtf").find("The second listing"), std::string::npos);
}

TEST_F(OrvalisRunTest, OnlyPermanentOptionsReachTheSettingsFile) {
    project.Write("margins.pro", "STUDY Satisfaction\r\nOPTIONS LM=2\r\nLIST ID\r\n..\r\n"
                                 "STUDY Satisfaction\r\nOPTIONS LM=1.5!\r\nLIST ID\r\n..\r\n");
    const Outcome o = Run({"margins.pro"});
    EXPECT_EQ(o.status, 0) << o.err;
    std::string settings;
    ASSERT_TRUE(ReadWholeFile(home.File("config/Orvalis.Ini"), settings));
    EXPECT_NE(settings.find("LeftMargin = 2160 \r\n"), std::string::npos);
    // The run's project folder is the procedure file's, for this run only.
    EXPECT_EQ(settings.find(project.Path()), std::string::npos);
}

// A study of many records, so that a listing of it runs long enough to be
// interrupted.
void WriteBigStudy(const TempDir& project, int records) {
    project.Write("Big.cod",
                  "Version: 12.0\r\nLast Modified: 01-02-2026\r\n\r\nName = ID\r\nFormat = N7\r\n"
                  "StartingColumn = 1 \r\nQuestion = Record\r\nResponse = \r\nMissingAllowed = 0 \r\n"
                  "CapsLock = 0 \r\nAutoAdvance = 0 \r\n\r\nName = TEXT\r\nFormat = A20\r\n"
                  "StartingColumn = 8 \r\nQuestion = Text\r\nResponse = \r\nMissingAllowed = 0 \r\n"
                  "CapsLock = 0 \r\nAutoAdvance = 0 \r\n");
    std::string data;
    data.reserve(static_cast<size_t>(records) * 29);
    for (int i = 1; i <= records; ++i) {
        std::string id = std::to_string(i);
        data += std::string(7 - id.size(), ' ') + id + "some text of record  \r\n";
    }
    project.Write("Big.dat", data + "\x1a");
}

TEST_F(OrvalisRunTest, CtrlCStopsTheRunAndLeavesNoFilesBehind) {
    WriteBigStudy(project, 400000);
    project.Write("big.pro", "STUDY Big\r\nLIST ID TEXT\r\n..\r\n");
    project.Write("big.rtf", "earlier results");
    const std::vector<std::string> before = Entries();
    const pid_t pid = Start({"big.pro"});
    // Interrupted while the listing writes its document.
    EXPECT_EQ(InterruptAt(pid, ".Orvalis.rtf."), Reached::AtThePoint);
    const Outcome o = Wait(pid);
    EXPECT_EQ(o.status, 130) << o.err;
    EXPECT_NE(o.err.find("interrupted"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    // No temporary file, no half-written document, the earlier results kept.
    EXPECT_EQ(Entries(), before);
    std::string earlier;
    ReadWholeFile(project.File("big.rtf"), earlier);
    EXPECT_EQ(earlier, "earlier results");
}

// Ctrl+C while the data preparation pass writes the work study: the run ends
// with no work file of the pass left. The run hears the signal between
// records, and may end the pass first; a run interrupted after the pass
// leaves the work study whole, as every run does (so does one the test
// could only reach after the pass, a short one on a busy machine). Either
// way no temporary file stays, and no work study is left cut short.
TEST_F(OrvalisRunTest, CtrlCDuringTheDataPassLeavesNoWorkFiles) {
    constexpr int kRecords = 400000;
    WriteBigStudy(project, kRecords);
    project.Write("big.pro", "STUDY Big\r\nCOMPUTE ID = ID + 1\r\nLIST ID\r\n..\r\n");
    const std::vector<std::string> before = Entries();
    const pid_t pid = Start({"big.pro"});
    const Reached reached = InterruptAt(pid, ".Orvalis.dat.", "Orvalis.dat");
    EXPECT_NE(reached, Reached::Never);
    const Outcome o = Wait(pid);
    EXPECT_EQ(o.status, 130) << o.err;
    EXPECT_NE(o.err.find("interrupted"), std::string::npos) << o.err;
    const std::vector<std::string> after = Entries();
    if (reached == Reached::AtThePoint && after == before) return; // stopped in the pass
    std::vector<std::string> withWorkStudy = before;
    withWorkStudy.insert(withWorkStudy.end(), {"Orvalis.cod", "Orvalis.dat"});
    std::sort(withWorkStudy.begin(), withWorkStudy.end());
    ASSERT_EQ(after, withWorkStudy);
    // The pass ran to its end: every record, each with its new value.
    std::string data;
    ASSERT_TRUE(ReadWholeFile(project.File("Orvalis.dat"), data));
    int records = 0;
    bool inOrder = true;
    for (size_t at = 0; at < data.size() && data[at] != '\x1a';) {
        size_t end = data.find('\n', at);
        if (end == std::string::npos) end = data.size();
        const std::string id = std::to_string(++records + 1);
        inOrder = inOrder && data.compare(at, 7, std::string(7 - id.size(), ' ') + id) == 0;
        at = end + 1;
    }
    EXPECT_EQ(records, kRecords);
    EXPECT_TRUE(inOrder);
}

} // namespace

// Under a limit on file sizes a write beyond it fails: the run ends with the
// write's failure ("File too large") and its exit status, not killed by
// SIGXFSZ with nothing said. The settings file of a first run (15 KB) does not
// fit in 8 KB; with 16 KB it does, and the results document does not.
TEST_F(OrvalisRunTest, AFileSizeLimitIsAFailedWriteNotAKill) {
    const struct {
        rlim_t limit;
        int status;
        const char* says;
    } cases[] = {
        {8192, 1, "orvalis-run: error: The settings cannot be read. "},
        {16384, 3, "failed: Cannot write \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const Outcome o = Wait(Start({"Satisfaction.pro"}, c.limit));
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(std::strerror(EFBIG)), std::string::npos) << o.err;
    }
}

// A study folder received with a journal that pairs a file of its own with a
// file of the user's outside it: the run refuses the journal and says so,
// and the user's file and the journal stay as they were.
TEST_F(OrvalisRunTest, AReceivedJournalNamingAFileOutsideTheStudyIsRefused) {
    const std::string victim = home.Write("profile", "the user's own file\n");
    const std::string payload = ".Satisfaction.dat.orvalis-new-Pay123";
    project.Write(payload, "payload");
    const std::string journal = project.File(".Satisfaction.cod.commit");
    std::string data;
    ASSERT_TRUE(ReadWholeFile(project.File("Satisfaction.dat"), data));
    for (const std::string& text :
         {"Orvalis commit journal\n" + project.File(payload) + "\n" + victim + "\nend\n",
          "Orvalis commit journal 2\n" + payload + "\n../" + FileNameOf(home.Path()) +
              "/profile\n7 0000000000000000\nend\n",
          "Orvalis commit journal 3\n" + home.File(".profile.orvalis-new-Pay123") + "\n" + victim +
              "\n7 0000000000000000 2049 1311234\nend\n",
          // Named after the study, its own data file and a payload beside it.
          "Orvalis commit journal 3\n" + payload +
              "\nSatisfaction.dat\n7 0000000000000000 2049 1311234\nend\n"}) {
        project.Write(FileNameOf(journal), text);
        const Outcome o = Run({"Satisfaction.pro"});
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.err.find("The last change to this study could not be finished."), std::string::npos)
            << o.err;
        EXPECT_NE(o.err.find("Nothing was changed."), std::string::npos) << o.err;
        std::string after, kept;
        ASSERT_TRUE(ReadWholeFile(victim, after));
        EXPECT_EQ(after, "the user's own file\n");
        ASSERT_TRUE(ReadWholeFile(project.File("Satisfaction.dat"), after));
        EXPECT_EQ(after, data);
        ASSERT_TRUE(ReadWholeFile(journal, kept));
        EXPECT_EQ(kept, text);
        ASSERT_TRUE(ReadWholeFile(project.File(payload), kept));
        EXPECT_EQ(kept, "payload");
    }
}

// A received study whose data file is a link to a file of the user's outside
// its folder: a regression that merges its saved variables into the study
// reads the data through the link, but its write is refused, naming the link
// and where it leads, and the user's file stays as it was.
TEST_F(OrvalisRunTest, SavedVariablesAreNotWrittenThroughALinkOutOfTheStudy) {
    std::string data;
    ASSERT_TRUE(ReadWholeFile(project.File("Satisfaction.dat"), data));
    const std::string victim = home.Write("victim.dat", data);
    fs::remove(project.File("Satisfaction.dat"));
    fs::create_symlink(victim, project.File("Satisfaction.dat"));
    project.Write("regress.pro", "STUDY Satisfaction\r\nTITLE Saved\r\nOPTIONS TX=A TY=A SR=Y\r\n"
                                 "REGRESS RECOMMEND OVERALL\r\n..\r\n");
    const Outcome o = Run({"-y", "regress.pro"});
    EXPECT_NE(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("Cannot write \"" + project.File("Satisfaction.dat") + "\": it is a link to \"" +
                         fs::canonical(victim).string() + "\", outside its folder. Nothing was changed."),
              std::string::npos)
        << o.err;
    std::string after;
    ASSERT_TRUE(ReadWholeFile(victim, after));
    EXPECT_EQ(after, data);
    EXPECT_TRUE(fs::is_symlink(project.File("Satisfaction.dat")));
}

// A file that is a named pipe (an archive can carry one) is refused at once,
// saying what it is: the listing's data file, and the survey's .script file
// (which is not "not found"). Neither run waits for a writer. A run still
// going after a minute is taken for one that waits, and ended.
TEST_F(OrvalisRunTest, AFileThatIsANamedPipeIsRefusedAtOnce) {
    project.Write("list.pro", "STUDY Satisfaction\r\nLIST ID\r\n..\r\n");
    const struct {
        const char* pipe;
        std::vector<std::string> args;
    } cases[] = {
        {"Satisfaction.dat", {"list.pro"}},
        {"Satisfaction.script", {"--survey", "Satisfaction.cod"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pipe);
        const std::string pipe = project.File(c.pipe);
        fs::remove(pipe);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const pid_t pid = Start(c.args);
        bool ended = false;
        for (int i = 0; i < 6000 && !ended; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                // Waited for already: the outcome is read from the files.
                Outcome o;
                o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                ReadWholeFile(errFile, o.err);
                EXPECT_NE(o.status, 0);
                EXPECT_NE(o.err.find(pipe), std::string::npos) << o.err;
                EXPECT_NE(o.err.find(": it is a named pipe (FIFO), not a regular file."), std::string::npos)
                    << o.err;
                EXPECT_EQ(o.err.find("not found"), std::string::npos) << o.err;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            Wait(pid);
        }
        EXPECT_TRUE(ended) << "the run waited on the pipe";
        EXPECT_TRUE(fs::is_fifo(pipe));
    }
}

// A merge of the saved variables that is refused (here the study's data file
// is a link out of its folder) goes as a refused save of them does: the
// refusal is a line of the results document, which is written, with the
// tables before it; later procedures run; the exit status says a step
// failed; and no saved variables study is left behind.
TEST_F(OrvalisRunTest, ARefusedMergeOfSavedVariablesKeepsTheResults) {
    std::string data;
    ASSERT_TRUE(ReadWholeFile(project.File("Satisfaction.dat"), data));
    const std::string victim = home.Write("victim.dat", data);
    fs::remove(project.File("Satisfaction.dat"));
    fs::create_symlink(victim, project.File("Satisfaction.dat"));
    project.Write("saved.pro", "STUDY Satisfaction\r\nTITLE First counts\r\nFREQUENCIES OVERALL\r\n..\r\n"
                               "STUDY Satisfaction\r\nTITLE Saved\r\nOPTIONS TX=A TY=A SR=Y\r\n"
                               "REGRESS RECOMMEND OVERALL\r\n..\r\n"
                               "STUDY Satisfaction\r\nTITLE After the merge\r\nLIST ID\r\n..\r\n");
    const Outcome o = Run({"-y", "saved.pro"});
    EXPECT_EQ(o.status, 3) << o.err;
    const std::string refusal = "Cannot write \"" + project.File("Satisfaction.dat") +
                                "\": it is a link to \"" + fs::canonical(victim).string() +
                                "\", outside its folder. Nothing was changed.";
    EXPECT_NE(o.err.find(refusal), std::string::npos) << o.err;
    ASSERT_TRUE(fs::exists(project.File("saved.rtf"))) << o.err;
    const std::string text = Unrtf(project.File("saved.rtf"));
    EXPECT_NE(text.find("First counts"), std::string::npos) << text;
    EXPECT_NE(text.find("Merge not performed."), std::string::npos) << text;
    EXPECT_NE(text.find("After the merge"), std::string::npos) << text;
    for (const auto& entry : fs::directory_iterator(project.Path()))
        EXPECT_EQ(entry.path().filename().string().find("-Residuals"), std::string::npos) << entry.path();
    std::string after;
    ASSERT_TRUE(ReadWholeFile(victim, after));
    EXPECT_EQ(after, data);
}

// The same with a link to another study's data file: beside it, or the file
// of that name in a folder below that holds a study of that name (last
// year's). A REGRESS that saves its variables into the study leaves that file
// byte for byte, says why, and the run says a step failed.
TEST_F(OrvalisRunTest, SavedVariablesAreNotWrittenThroughALinkToAnotherStudy) {
    std::string data;
    ASSERT_TRUE(ReadWholeFile(project.File("Satisfaction.dat"), data));
    for (const std::string target : {"Other.dat", "2023/Satisfaction.dat"}) {
        SCOPED_TRACE(target);
        const std::string other = project.Write(target, data);
        if (target.find('/') != std::string::npos)
            fs::copy_file(project.File("Satisfaction.cod"), project.File("2023/Satisfaction.cod"));
        fs::remove(project.File("Satisfaction.dat"));
        fs::create_symlink(target, project.File("Satisfaction.dat"));
        project.Write("regress.pro", "STUDY Satisfaction\r\nTITLE Saved\r\nOPTIONS TX=A TY=A SR=Y\r\n"
                                     "REGRESS RECOMMEND OVERALL\r\n..\r\n");
        const Outcome o = Run({"-y", "regress.pro"});
        EXPECT_NE(o.status, 0) << o.err;
        EXPECT_NE(o.err.find("Cannot write \"" + project.File("Satisfaction.dat") + "\": it is a link to \"" +
                             fs::canonical(other).string() +
                             "\", a file of another study. Nothing was changed."),
                  std::string::npos)
            << o.err;
        std::string after;
        ASSERT_TRUE(ReadWholeFile(other, after));
        EXPECT_EQ(after, data);
        EXPECT_TRUE(fs::is_symlink(project.File("Satisfaction.dat")));
    }
}

// A procedure that cannot go on at run time ends its own results with the
// reason, and the run goes on: the document holds the FREQUENCIES before
// it and the LIST after it, and the exit status says a step failed. Here
// the data file cannot be read (a folder in its place), or the MAP's work
// file cannot be removed (a folder of that name holding a file).
TEST_F(OrvalisRunTest, AProcedureThatFailsAtRunTimeEndsItsOwnResultsAndTheRunGoesOn) {
    fs::copy_file(project.File("Satisfaction.cod"), project.File("Broken.cod"));
    fs::create_directory(project.File("Broken.dat"));
    const struct {
        const char* name;
        std::string procedure, failure;
        std::string blocker; // a folder made before the run
    } cases[] = {
        {"a data file it cannot read", "STUDY Broken\r\nTITLE Broken counts\r\nFREQUENCIES OVERALL\r\n..\r\n",
         "Procedure 2 (FREQUENCIES) failed: ", ""},
        {"a Map work file that cannot be removed",
         "STUDY Satisfaction\r\nTITLE Broken map\r\nMAP VALUE BY REGION\r\n..\r\n",
         "Procedure 2 (MAP) failed: Cannot remove " + project.File("Orvalis-Map") + ": ",
         project.File("Orvalis-Map")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.blocker.empty()) project.Write(fs::path(c.blocker).filename().string() + "/keep", "x");
        project.Write("three.pro",
                      "STUDY Satisfaction\r\nTITLE Counts before\r\nFREQUENCIES OVERALL\r\n..\r\n" +
                          c.procedure + "STUDY Satisfaction\r\nTITLE Listing after\r\nLIST ID\r\n..\r\n");
        const Outcome o = Run({"three.pro"});
        EXPECT_EQ(o.status, 3) << o.err;
        const size_t at = o.err.find("orvalis-run: error: " + c.failure);
        ASSERT_NE(at, std::string::npos) << o.err;
        const std::string line = o.err.substr(at, o.err.find('\n', at) - at);
        const std::string reason = line.substr(line.find(" failed: ") + 9);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(o.out, project.File("three.rtf") + "\n");
        const std::string text = Unrtf(project.File("three.rtf"));
        const size_t before = text.find("Counts before");
        const size_t failed = text.find(reason);
        const size_t after = text.find("Listing after");
        EXPECT_NE(before, std::string::npos) << text;
        EXPECT_NE(failed, std::string::npos) << reason << "\n" << text;
        EXPECT_NE(after, std::string::npos) << text;
        EXPECT_LT(before, failed);
        EXPECT_LT(failed, after);
        if (!c.blocker.empty()) fs::remove_all(c.blocker);
    }
}
