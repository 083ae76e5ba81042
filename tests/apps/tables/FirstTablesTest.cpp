// Every procedure run on the demo study as a newcomer writes it, without an
// OPTIONS line: once with the shipped default options (a first start copies
// the settings template) and once with no stored defaults at all. The
// results document is laid out by the document layer, and no two columns of
// any table may come closer than a thin blank; with the shipped defaults the
// figures a researcher looks for are printed (checked against R).

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/SafeFile.h"
#include "document/ParagraphScale.h"
#include "document/RtfReader.h"
#include "document/TwipsDevice.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Closer than this (twips) two columns touch: a blank of the results font
// (Courier New 9 points as the settings template ships) is 108 twips wide,
// one of Arial 10 points 55.
constexpr double kLeastGap = 60;

struct ProcedureCase {
    const char* name;
    // The procedure's lines (no OPTIONS line).
    const char* lines;
    // Texts the results must hold with the shipped defaults.
    std::vector<std::string> withDefaults;
};

// Expected figures from R on examples/Satisfaction.dat, read with
//   d <- read.fwf(file("Satisfaction.dat", encoding="latin1"),
//                 widths=c(4,1,1,2,2,1,1,1,1,2,1,40,4), n=300,
//                 strip.white=TRUE, na.strings="")
// (V2 REGION, V3 GENDER, V4 AGE, V5 CUSTYEARS, V6 OVERALL, V7 QUALITY,
// V10 RECOMMEND, V12 COMMENT).
const std::vector<ProcedureCase>& Cases() {
    static const std::vector<ProcedureCase> cases = {
        // table(d$V12): "Faster delivery, please" 10 times; 94 comments.
        {"LIST", "SELECT 1-40\nLIST ID REGION AGE RECOMMEND COMMENT\n", {"Faster delivery, please"}},
        {"FREQUENCIES", "FREQUENCIES REGION COMMENT\n", {"Faster delivery, please", "North"}},
        // A labelled variable counts its labelled codes only, and the user's
        // interval column shows: RECOMMEND is labelled at 0 and 10;
        // table(d$V10, useNA="always"): 0 4, 10 30, NA 18 (300 - 34 = 266 missing).
        {"FREQUENCIES, labelled codes with intervals",
         "OPTIONS CI=95\nFREQUENCIES RECOMMEND\n",
         {"95% CI", "Extremely likely\t30\t10.0", "Missing Cases = 266"}},
        {"CROSSTABS", "CROSSTABS OVERALL BY REGION\n", {"Chi-Square"}},
        {"BANNERS", "BANNERS OVERALL BY GENDER, REGION\n", {"Very satisfied"}},
        // x <- na.omit(d$V4); mean(x) 50.56597, sd(x) 19.63435, median 51,
        // sd(x)/sqrt(288) 1.156965; mean(d$V6) 3.563333, sd 1.053417 (a whole
        // median prints without decimals).
        {"DESCRIPTIVE",
         "DESCRIPTIVE AGE CUSTYEARS OVERALL\n",
         {"50.57", "19.63", "Median = 51", "1.16", "3.56", "1.05"}},
        // Two items without a blank: MI=Y, and DP=4 inside its value. The
        // second variable's table reads the options again after the
        // procedure's check of them, which cut the item out (2 decimals).
        // mean(x) 50.56597, sd(x) 19.63435 as above.
        {"DESCRIPTIVE, two items without a blank",
         "OPTIONS MI=YDP=4\nDESCRIPTIVE OVERALL AGE\n",
         {"Mean = 50.5660", "19.6344"}},
        // aggregate(V4 ~ V2, d, mean / sd): 49.23684 18.76796, 54.48352 19.06152,
        // 49.69048 21.09038, 47.79747 19.97330.
        {"BREAKDOWN", "BREAKDOWN AGE BY REGION\n", {"49.24", "18.77", "54.48", "19.06", "47.80", "19.97"}},
        // t.test(V6 ~ V3, subset(d, V3 %in% 1:2), var.equal=TRUE): t = 0.24409,
        // df = 292, p = 0.8073; means 3.583333 3.553333, sd 1.054461 1.052556.
        {"TTEST", "TTEST OVERALL BY GENDER = (1)(2)\n", {"3.583", "3.553", "1.054", "1.053", "292"}},
        // cor.test(d$V6, d$V7): r = 0.3157365.
        {"CORRELATE", "CORRELATE OVERALL QUALITY STAFF VALUE\n", {".316"}},
        // summary(lm(V10 ~ V6, d)): -0.1953775, 1.8942023 (se 0.08438323),
        // R-squared 0.6428.
        {"REGRESS", "REGRESS RECOMMEND OVERALL\n", {"1.894", ".195", ".643"}},
        {"STEPWISE",
         "STEPWISE RECOMMEND OVERALL QUALITY STAFF VALUE AGE\n",
         {"Stepwise Regression Summary Table"}},
        {"LOGIT",
         "NEW (N2) PROMOTER\nCOMPUTE PROMOTER = RECOMMEND\nRECODE PROMOTER (0-8=0)(9-10=1)\n"
         "LOGIT PROMOTER OVERALL QUALITY STAFF AGE\n",
         {}},
        // p <- as.numeric(d$V10 >= 9); f <- glm(p ~ V6 + V7 + V8 + V4, data=d,
        //   family=binomial(link="probit"), control=glm.control(epsilon=1e-14, maxit=100))
        // nobs(f) 262; coef: -6.6270603500 1.3396673997 0.1110325808 0.0002019998
        // 0.0034449022, se 0.97004538 0.18102422; logLik -89.48092036.
        {"PROBIT",
         "NEW (N2) PROMOTER\nCOMPUTE PROMOTER = RECOMMEND\nRECODE PROMOTER (0-8=0)(9-10=1)\n"
         "PROBIT PROMOTER OVERALL QUALITY STAFF AGE\n",
         {"Number of valid cases = 262", "Const.\t-6.627\t0.970", "1.340\t0.181",
          "Log of likelihood function = -89.48092"}},
        // Ended early, by a loose tolerance or a low limit, while some cases
        // are predicted with a probability below 1E-06 (min(fitted(f))
        // 1.667923e-07): the fit exists, and the estimates of the last point
        // are printed, their log likelihood within .01 of R's.
        {"PROBIT, loose tolerance",
         "NEW (N2) PROMOTER\nCOMPUTE PROMOTER = RECOMMEND\nRECODE PROMOTER (0-8=0)(9-10=1)\n"
         "OPTIONS TL=.01\nPROBIT PROMOTER OVERALL QUALITY STAFF AGE\n",
         {"Probit Regression Coefficients", "Log of likelihood function = -89.48"}},
        {"PROBIT, iteration limit",
         "NEW (N2) PROMOTER\nCOMPUTE PROMOTER = RECOMMEND\nRECODE PROMOTER (0-8=0)(9-10=1)\n"
         "OPTIONS IT=4\nPROBIT PROMOTER OVERALL QUALITY STAFF AGE\n",
         {"Maximum number of iterations reached.", "Probit Regression Coefficients",
          "Log of likelihood function = -89.48"}},
        {"FACTOR", "FACTOR OVERALL QUALITY STAFF VALUE RECOMMEND\n", {}},
        {"PCA", "PCA OVERALL QUALITY STAFF VALUE AGE\n", {}},
        // anova(lm(V6 ~ factor(V2), d)): SS 4.4706 and 327.3261, F 1.34758,
        // p 0.25908.
        {"ANOVA", "ANOVA (1) OVERALL (REGION)\n", {"4.471", "327.326", "1.348"}},
        {"CLUSTER", "CLUSTER OVERALL QUALITY STAFF VALUE\n", {}},
        {"CANONICAL", "CANONICAL OVERALL QUALITY WITH RECOMMEND AGE\n", {}},
        {"DISCRIMINANT",
         "NEW (N2) GROUP\nCOMPUTE GROUP = RECOMMEND\nRECODE GROUP (0-6=1)(7-8=2)(9-10=3)\n"
         "LABELS GROUP (1=Detractor)(2=Passive)(3=Promoter)\n"
         "DISCRIMINANT GROUP OVERALL QUALITY STAFF VALUE AGE\n",
         {}},
        {"MAP", "MAP VALUE BY REGION\n", {"Two Dimension Row-Column Map"}},
        // Options that leave no room between columns: narrow spacing and
        // column widths with many decimals. Whatever the options, columns
        // never touch.
        {"DESCRIPTIVE, one table", "OPTIONS OA=Y DP=4 CS=.01\nDESCRIPTIVE AGE CUSTYEARS OVERALL\n", {}},
        {"BREAKDOWN, weighted", "OPTIONS WT=(WEIGHT) FC=Y DP=2 CS=.01\nBREAKDOWN AGE BY REGION\n", {}},
        {"TTEST, narrow", "OPTIONS DP=3 CS=.01\nTTEST OVERALL BY GENDER = (1)(2)\n", {}},
        {"CROSSTABS, narrow", "OPTIONS CW=.25 CS=.01 DP=5\nCROSSTABS OVERALL BY REGION\n", {}},
        {"CORRELATE, narrow", "OPTIONS CW=.25 CS=.01 DP=5\nCORRELATE OVERALL QUALITY STAFF VALUE\n", {}},
        {"FACTOR, narrow", "OPTIONS DS=Y PC=Y CW=.25 CS=.01 DP=5\nFACTOR OVERALL QUALITY STAFF VALUE\n", {}},
        {"PCA, narrow", "OPTIONS DS=Y CW=.25 CS=.01 DP=5\nPCA OVERALL QUALITY STAFF VALUE AGE\n", {}},
        {"STEPWISE, narrow",
         "OPTIONS FE=4 FR=3.9 SL=100 DS=Y RS=Y RC=Y PS=Y DP=4 CS=.01\n"
         "STEPWISE RECOMMEND OVERALL QUALITY STAFF VALUE AGE\n",
         {}},
        {"STEPWISE, narrow correlations",
         "OPTIONS FE=4 FR=3.9 SC=Y CP=Y DP=6 CS=.01 CW=.1\n"
         "STEPWISE RECOMMEND OVERALL QUALITY STAFF VALUE AGE\n",
         {}},
        {"BANNERS, narrow", "OPTIONS CW=.1 CS=0\nBANNERS OVERALL BY GENDER, REGION\n", {}},
        {"BANNERS, narrow means", "OPTIONS TY=I CW=.1 CS=0 M1=4\nBANNERS AGE BY GENDER, REGION\n", {}},
        {"FREQUENCIES, one analysis narrow",
         "OPTIONS OA=Y CS=.01 CW=.1 DP=2\nFREQUENCIES OVERALL QUALITY STAFF VALUE\n",
         {}},
        {"LOGIT, narrow",
         "NEW (N2) PROMOTER\nCOMPUTE PROMOTER = RECOMMEND\nRECODE PROMOTER (0-8=0)(9-10=1)\n"
         "OPTIONS DS=Y CT=Y PT=Y DP=6 CS=.01 CW=.1 DW=.5\nLOGIT PROMOTER OVERALL QUALITY STAFF AGE\n",
         {}},
        {"PROBIT, narrow",
         "NEW (N2) PROMOTER\nCOMPUTE PROMOTER = RECOMMEND\nRECODE PROMOTER (0-8=0)(9-10=1)\n"
         "OPTIONS DS=Y CT=Y PT=Y DP=6 CS=.01 CW=.1 DW=.5\nPROBIT PROMOTER OVERALL QUALITY STAFF AGE\n",
         {}},
        {"CLUSTER, narrow",
         "OPTIONS TY=2 NC=3 CC=Y DS=Y DP=6 CS=.01 CW=.1\nCLUSTER OVERALL QUALITY STAFF AGE\n",
         {}},
        {"MAP, narrow", "OPTIONS CW=.1 CS=.01 DG=6 DW=.5\nMAP VALUE BY REGION\n", {}},
    };
    return cases;
}

// A stretch of text between tabs, where the layout put it (twips).
struct Piece {
    double left = 0;
    double right = 0;
    std::string text;
};

// Every pair of neighbouring pieces on one printed line closer than
// kLeastGap, as "left text|right text (gap)", and every text broken inside a
// word because its cell is too narrow.
std::vector<std::string> TouchingColumns(const std::string& rtf) {
    QTextDocument read;
    const RtfReadResult result = ReadRtf(rtf, read);
    EXPECT_TRUE(result.Ok) << result.Message;
    std::unique_ptr<QTextDocument> document(read.clone());
    ScaleParagraphs(*document, TwipsDevice::kDotsPerInch / 96.0);
    document->setDocumentMargin(0);
    document->setUseDesignMetrics(true);
    document->documentLayout()->setPaintDevice(const_cast<TwipsDevice*>(&Twips1440()));
    const PageSetup& page = result.page;
    const int width = (page.paperWidth > 0 ? page.paperWidth : 12240) - page.leftMargin - page.rightMargin;
    document->setPageSize(QSizeF(std::max(width, 1440), 1e8));
    document->documentLayout()->documentSize();

    std::vector<std::string> touching;
    // Pieces by the top of their line: the cells of a table row share it.
    std::map<long, std::vector<Piece>> lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout* layout = block.layout();
        const QRectF box = document->documentLayout()->blockBoundingRect(block);
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            // A figure or word too wide for its cell is broken inside.
            if (l > 0 && line.textStart() > 0 && !text[line.textStart() - 1].isSpace() &&
                !text[line.textStart()].isSpace() && text[line.textStart() - 1] != QChar::LineSeparator)
                touching.push_back("broken in its cell: " + text.toStdString());
            const int end = line.textStart() + line.textLength();
            int start = line.textStart();
            while (start < end) {
                int stop = text.indexOf(QChar('\t'), start);
                if (stop < 0 || stop > end) stop = end;
                int a = start, b = stop;
                while (a < b && text[a].isSpace())
                    ++a;
                while (b > a && text[b - 1].isSpace())
                    --b;
                if (a < b) {
                    Piece p;
                    p.left = box.left() + line.cursorToX(a);
                    p.right = box.left() + line.cursorToX(b);
                    p.text = text.mid(a, b - a).toStdString();
                    lines[std::lround(box.top() + line.y())].push_back(p);
                }
                start = stop + 1;
            }
        }
    }
    for (auto& [top, pieces] : lines) {
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& x, const Piece& y) { return x.left < y.left; });
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const double gap = pieces[i].left - pieces[i - 1].right;
            if (gap < kLeastGap)
                touching.push_back(pieces[i - 1].text + "|" + pieces[i].text + " (" +
                                   std::to_string(std::lround(gap)) + ")");
        }
    }
    return touching;
}

std::string PlainText(const std::string& rtf) {
    QTextDocument document;
    ReadRtf(rtf, document);
    return document.toPlainText().toStdString();
}

class FirstTablesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        for (const char* name : {"Satisfaction.cod", "Satisfaction.dat"})
            fs::copy_file(fs::path(ORVALIS_EXAMPLES) / name, fs::path(project.Path()) / name);
        // Without shipped defaults: the template with every stored default
        // emptied, as the user's own settings file.
        if (!GetParam()) {
            std::string settings;
            ASSERT_TRUE(ReadWholeFile(ORVALIS_SHARE_DIR "/Orvalis.ini", settings));
            std::string emptied;
            std::size_t at = 0;
            while (at < settings.size()) {
                std::size_t end = settings.find('\n', at);
                end = end == std::string::npos ? settings.size() : end + 1;
                std::string line = settings.substr(at, end - at);
                if (line.rfind("DefaultOptions_", 0) == 0) line = line.substr(0, line.find('=') + 2) + "\r\n";
                emptied += line;
                at = end;
            }
            home.Write("config/Orvalis.Ini", emptied);
        }
    }

    // Runs the procedure through orvalis-run; the results document's RTF.
    std::string Run(const ProcedureCase& c) {
        const std::string pro = std::string("STUDY Satisfaction\nTITLE ") + c.name + "\n" + c.lines + "..\n";
        project.Write("First.pro", pro);
        std::vector<std::string> env = {"ORVALIS_HOME=" + home.Path(),
                                        "ORVALIS_SECRET_STORE=file",
                                        "ORVALIS_SHARE_DIR=" ORVALIS_SHARE_DIR,
                                        "QT_QPA_PLATFORM=offscreen",
                                        "PATH=/usr/bin:/bin",
                                        "HOME=" + home.Path()};
        std::vector<std::string> argv = {ORVALIS_RUN_PROGRAM, "First.pro"};
        std::vector<char*> a, e;
        for (std::string& s : argv)
            a.push_back(s.data());
        a.push_back(nullptr);
        for (std::string& s : env)
            e.push_back(s.data());
        e.push_back(nullptr);
        const std::string out = scratch.File("out"), err = scratch.File("err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, project.Path().c_str());
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        std::string errors;
        ReadWholeFile(err, errors);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << errors;
        std::string rtf;
        EXPECT_TRUE(ReadWholeFile(project.File("First.rtf"), rtf)) << c.name << ": " << errors;
        return rtf;
    }

    TempDir project;
    TempDir scratch;
    TempDir home;
};

TEST_P(FirstTablesTest, EveryProcedureWithoutOptionsPrintsAReadableTable) {
    const bool shipped = GetParam();
    for (const ProcedureCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string rtf = Run(c);
        if (rtf.empty()) continue;
        for (const std::string& touch : TouchingColumns(rtf))
            ADD_FAILURE() << c.name << (shipped ? " (shipped defaults)" : " (no defaults)")
                          << ": columns touch: " << touch;
        const std::string text = PlainText(rtf);
        if (shipped) {
            for (const std::string& figure : c.withDefaults)
                EXPECT_NE(text.find(figure), std::string::npos) << c.name << " lacks " << figure;
        }
        // A text variable without value labels is counted, never all missing.
        if (std::string(c.name) == "FREQUENCIES") {
            EXPECT_NE(text.find("Faster delivery, please"), std::string::npos) << text;
            EXPECT_EQ(text.find("Missing Cases = 300"), std::string::npos) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Defaults, FirstTablesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Shipped" : "None";
                         });

} // namespace
