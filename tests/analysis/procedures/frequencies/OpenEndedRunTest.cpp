// FREQUENCIES with OE=Y and OE=C through the run loop on the demo study,
// with a scripted coder in place of the coder window: the coded variable is
// tabulated in the same run, offered for merging, and a later run takes up
// the kept coding.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/QuickCodebooks.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedures/frequencies/FrequencyScan.h"
#include "analysis/run/RunController.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "coding/CoderDoor.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/procedure/DocumentsFrontEnd.h"

namespace fs = std::filesystem;

namespace {

class CodingFrontEnd : public DocumentsFrontEnd {
public:
    int Message(const std::string& text, const std::string& title, int style) override {
        messages.push_back(title + ": " + text);
        return style == kStyleYesNo ? mergeAnswer : DefaultMessageAnswer(style);
    }

    int mergeAnswer = kAnswerNo;
};

// Plays the coder: answers the entry question and works the session.
class ScriptedCoder : public CoderDoor {
public:
    CodingEntryChoice AskEntry() override {
        ++entryQuestions;
        return entryAnswer;
    }
    void Code(CodingSession& session) override {
        ++codings;
        continued = session.Continued();
        script(session);
    }
    CodingEntryChoice entryAnswer = CodingEntryChoice::Continue;
    std::function<void(CodingSession&)> script;
    int entryQuestions = 0;
    int codings = 0;
    bool continued = false;
};

int RowOf(const CodingSession& s, const std::string& word) {
    for (int row = 1; row <= s.WordCount(); ++row)
        if (s.Word(row).Text == word) return row;
    return 0;
}

class OpenEndedRun : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcedureState();
        ResetCodebook();
        ResetCodebookIo();
        ResetSettings();
        ResetDataPass();
        ResetSelectedProcedures();
        ResetSecretStore();
        ResetFrequencyScans();
        SettingsFile().LoginName = "analyst";
        ASSERT_TRUE(ReadSettings().Ok);
        Settings().ProjectPath = project.Path();
        const fs::path examples = fs::path(ORVALIS_FIXTURES) / ".." / ".." / "examples";
        for (const char* name : {"Satisfaction.cod", "Satisfaction.dat"})
            fs::copy_file(examples / name, fs::path(project.Path()) / name);
        InstallCoderDoor(&coder);
    }
    void TearDown() override {
        InstallCoderDoor(nullptr);
        DeleteTempFiles();
        ResetProcedureState();
        ResetCodebook();
        ResetDataPass();
        ResetSecretStore();
        ResetSettings();
        ResetFrequencyScans();
    }
    RunReport Run(const std::string& options, const std::string& procedure = "FREQUENCIES COMMENT") {
        const std::string text = "STUDY Satisfaction\nTITLE Comments\n" +
                                 (options.empty() ? std::string() : "OPTIONS " + options + "\n") + procedure +
                                 "\n..\n";
        frontEnd.documents.clear();
        frontEnd.messages.clear();
        RunController controller(frontEnd);
        RunRequest request;
        request.ProcedureText = text;
        request.ProcedureFile = project.File("test.pro");
        LocateSelectedProcedures(text, 0, 0);
        request.Choices.firstProcedure = 1;
        request.Choices.lastProcedure = SelectedProcedures().ProcedureCount;
        return controller.Run(request);
    }
    std::string File(const std::string& name) const { return project.File(name); }

    TempDir home;
    TempDir project;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedPlatform platform;
    CodingFrontEnd frontEnd;
    ScriptedCoder coder;
};

// Categories "faster", "friendly" and "staff"; the 59 other answers with
// text fall into the other category.
void FormThreeCategories(CodingSession& s) {
    ASSERT_TRUE(s.FormCategories({RowOf(s, "faster"), RowOf(s, "friendly"), RowOf(s, "staff")}));
}

TEST_F(OpenEndedRun, CodedVariableIsTabulatedInTheSameRunAndMergedOnYes) {
    coder.script = [](CodingSession& s) {
        EXPECT_EQ(s.RecordCount(), 300);
        EXPECT_EQ(s.ResponseCount, 94);
        FormThreeCategories(s);
        s.Outcome = CodingOutcome::Analyze;
    };
    frontEnd.mergeAnswer = kAnswerYes;
    const RunReport report = Run("OE=Y");
    ASSERT_EQ(report.End, RunEnd::Completed) << report.Failure;
    EXPECT_EQ(coder.codings, 1);
    EXPECT_EQ(coder.entryQuestions, 0); // no kept coding: nothing to ask
    ASSERT_EQ(frontEnd.documents.size(), 1u);
    const std::string& table = frontEnd.documents[0];
    // One mention per record: the coded variable's own table. Counts from
    // the data: 10 "Faster delivery", 8 "friendly service", 4 "More staff",
    // 94 - 22 = 72 others, 206 records without a comment.
    for (const char* piece :
         {"\\tab faster\\tab 10", "\\tab friendly\\tab 8", "\\tab staff\\tab 4", "other >>\\tab 72"})
        EXPECT_NE(table.find(piece), std::string::npos) << piece << "\n" << table;
    EXPECT_NE(std::find(frontEnd.messages.begin(), frontEnd.messages.end(),
                        "Merge: Do you want to merge the coded verbatim response?"),
              frontEnd.messages.end());
    // Merged: the study gained the coded variable, and the coded study's
    // files and the coding files are gone.
    std::string codebook;
    ASSERT_TRUE(ReadWholeFile(File("Satisfaction.cod"), codebook));
    // One name, valid as a variable name, on disk and for the procedures.
    EXPECT_NE(codebook.find("Name = COMMENT_1\r\n"), std::string::npos);
    EXPECT_FALSE(PathExists(File("Satisfaction-Verbatim-12.Vb1")));
    EXPECT_FALSE(PathExists(File("Satisfaction-Verbatim-12.dat")));
    std::string data;
    ASSERT_TRUE(ReadWholeFile(File("Satisfaction.dat"), data));
    EXPECT_EQ(data.substr(0, data.find('\r')).size(), 62u); // 61 columns and the code

    const RunReport named = Run("", "FREQUENCIES COMMENT_1");
    ASSERT_EQ(named.End, RunEnd::Completed) << named.Failure;
    ASSERT_EQ(frontEnd.documents.size(), 1u);
    EXPECT_NE(frontEnd.documents[0].find("\\tab faster\\tab 10"), std::string::npos) << frontEnd.documents[0];
}

TEST_F(OpenEndedRun, StopForNowKeepsTheCodingAndALaterRunTakesItUp) {
    coder.script = [](CodingSession& s) {
        FormThreeCategories(s);
        s.SetLabel(1, "Faster delivery");
        ASSERT_TRUE(s.WriteInfo());
        s.Outcome = CodingOutcome::StopForNow;
    };
    RunReport report = Run("OE=Y");
    EXPECT_EQ(report.End, RunEnd::Stopped);
    EXPECT_TRUE(frontEnd.documents.empty());
    EXPECT_TRUE(PathExists(File("Satisfaction-Verbatim-12.Vb1")));
    EXPECT_TRUE(PathExists(File("Satisfaction-Verbatim-12.Vb2")));

    // OE=Y with kept files asks; the answer continues the coding.
    coder.script = [](CodingSession& s) {
        ASSERT_EQ(s.CategoryCount(), 4);
        EXPECT_EQ(s.Categories()[0].Label, "Faster delivery");
        s.Outcome = CodingOutcome::Analyze;
    };
    report = Run("OE=Y");
    ASSERT_EQ(report.End, RunEnd::Completed) << report.Failure;
    EXPECT_EQ(coder.entryQuestions, 1);
    EXPECT_TRUE(coder.continued);
    ASSERT_EQ(frontEnd.documents.size(), 1u);
    EXPECT_NE(frontEnd.documents[0].find("\\tab Faster delivery\\tab 10"), std::string::npos)
        << frontEnd.documents[0];
    // Not merged (No): the coded study and the coding files stay.
    EXPECT_TRUE(PathExists(File("Satisfaction-Verbatim-12.cod")));
    EXPECT_TRUE(PathExists(File("Satisfaction-Verbatim-12.Pro")));
    EXPECT_TRUE(PathExists(File("Satisfaction-Verbatim-12.Vb1")));

    // OE=C continues without asking.
    report = Run("OE=C");
    ASSERT_EQ(report.End, RunEnd::Completed) << report.Failure;
    EXPECT_EQ(coder.entryQuestions, 1);
    EXPECT_EQ(coder.codings, 3);
}

TEST_F(OpenEndedRun, QuitAndAClosedEntryStopTheRun) {
    coder.script = [](CodingSession& s) {
        FormThreeCategories(s);
        s.Outcome = CodingOutcome::StopForNow;
    };
    ASSERT_EQ(Run("OE=Y").End, RunEnd::Stopped);
    coder.entryAnswer = CodingEntryChoice::Closed;
    EXPECT_EQ(Run("OE=Y").End, RunEnd::Stopped);
    EXPECT_EQ(coder.codings, 1); // the coder did not open
    coder.entryAnswer = CodingEntryChoice::StartNew;
    coder.script = [](CodingSession& s) {
        EXPECT_FALSE(s.Continued());
        s.Outcome = CodingOutcome::Quit;
    };
    EXPECT_EQ(Run("OE=Y").End, RunEnd::Stopped);
    EXPECT_TRUE(frontEnd.documents.empty());
}

TEST_F(OpenEndedRun, SeveralMentionsMakeAMultipleResponseTable) {
    coder.script = [](CodingSession& s) {
        // "more" and "choice" both in "More choice in size XL".
        ASSERT_TRUE(s.FormCategories({RowOf(s, "more"), RowOf(s, "choice")}));
        s.Outcome = CodingOutcome::Analyze;
    };
    const RunReport report = Run("OE=Y AO=N");
    ASSERT_EQ(report.End, RunEnd::Completed) << report.Failure;
    ASSERT_EQ(frontEnd.documents.size(), 1u);
    const std::string& table = frontEnd.documents[0];
    // 8 "More choice", 4 "More staff": "more" 12, "choice" 8; 12 cases, 20 responses
    // (percents of the 300 cases with the shipped defaults' one decimal).
    EXPECT_NE(table.find("\\tab more\\tab 12"), std::string::npos) << table;
    EXPECT_NE(table.find("choice\\tab 8\\tab 2.7"), std::string::npos) << table;
    EXPECT_NE(table.find("Number of Responses =20"), std::string::npos) << table;
}

} // namespace
