/*
 * Checks how a selection of names becomes a list of transfer steps. PlanTransfer takes the request
 * and a prompt function, goes through the names in order, and returns the steps, any notes, and
 * whether the user cancelled or the plan was refused. A scripted prompt stands in for the dialog,
 * so the tests can compare both the files planned and the questions asked.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "support/TempDir.h"
#include "websurvey/filemanager/Transfers.h"

namespace {

std::vector<std::string> StepNames(const TransferPlan& plan) {
    std::vector<std::string> names;
    for (const TransferStep& step : plan.Steps)
        names.push_back(step.Name);
    return names;
}

PaneItem ServerFile(const std::string& name) {
    PaneItem item;
    item.Name = name;
    item.SizeText = "1  ";
    return item;
}

PaneItem ServerFolder(const std::string& name) {
    PaneItem item;
    item.Name = name;
    item.Folder = true;
    return item;
}

// Answers the prompt from a list and remembers what it was asked.
struct ScriptedPrompt {
    std::deque<ReplaceAnswer> answers;
    std::vector<std::string> asked;
    // The returned function keeps a pointer to this object, so the object has to outlive the
    // planning call.
    ReplacePrompt Prompt() {
        return [this](const std::string& name) {
            asked.push_back(name);
            // A question beyond the script gets Cancel, so an unexpected prompt cuts the plan
            // short and also shows up in asked.
            ReplaceAnswer answer = answers.empty() ? ReplaceAnswer::Cancel : answers.front();
            if (!answers.empty()) answers.pop_front();
            return answer;
        };
    }
};

TEST(TransferPlan, ReplaceAnswersDecideWhatIsUploaded) {
    TempDir dir;
    for (const char* name : {"a.htm", "b.htm", "c.htm", "d.htm", "new.htm"})
        dir.Write(name, "x");
    const std::vector<PaneItem> server = {ServerFile("a.htm"), ServerFile("b.htm"), ServerFile("c.htm"),
                                          ServerFile("d.htm")};
    struct Case {
        std::string label;
        std::deque<ReplaceAnswer> answers;
        std::vector<std::string> sent;
        std::vector<std::string> asked;
        bool cancelled;
    } cases[] = {
        {"yes, no",
         {ReplaceAnswer::Yes, ReplaceAnswer::No, ReplaceAnswer::Yes, ReplaceAnswer::No},
         {"a.htm", "c.htm", "new.htm"},
         {"a.htm", "b.htm", "c.htm", "d.htm"},
         false},
        {"no to all", {ReplaceAnswer::NoToAll}, {"new.htm"}, {"a.htm"}, false},
        {"yes to all",
         {ReplaceAnswer::No, ReplaceAnswer::YesToAll},
         {"b.htm", "c.htm", "d.htm", "new.htm"},
         {"a.htm", "b.htm"},
         false},
        {"cancel keeps what came before",
         {ReplaceAnswer::Yes, ReplaceAnswer::Cancel},
         {"a.htm"},
         {"a.htm", "b.htm"},
         true},
    };
    for (Case& c : cases) {
        // Each case needs a fresh prompt, since answers are used up and asked grows.
        ScriptedPrompt prompt{c.answers, {}};
        TransferRequest request;
        request.Direction = TransferDirection::Upload;
        request.LocalFolder = dir.Path();
        request.Names = {"..", "a.htm", "b.htm", "c.htm", "d.htm", "new.htm"};
        request.ServerItems = server;
        const TransferPlan plan = PlanTransfer(request, prompt.Prompt());
        EXPECT_EQ(StepNames(plan), c.sent) << c.label;
        EXPECT_EQ(prompt.asked, c.asked) << c.label;
        EXPECT_EQ(plan.Cancelled, c.cancelled) << c.label;
    }
}

// Of the eight names two become steps. The .. entry and the server folder pages are passed over
// silently. The two names with a slash and report.htm, which is a folder locally, each leave a
// note, and .profile is asked about and gets No.
TEST(TransferPlan, DownloadTakesOnlyPlainNamesAndPromptsForAnyLocalFile) {
    TempDir dir;
    dir.Write(".profile", "mine");
    std::filesystem::create_directory(dir.File("report.htm"));
    ScriptedPrompt prompt{{ReplaceAnswer::No}, {}};
    TransferRequest request;
    request.Direction = TransferDirection::Download;
    request.LocalFolder = dir.Path();
    request.Names = {"..",       "../../evil.sh", "a/b",      "pages",
                     ".profile", "report.htm",    "logo.png", "notes.txt"};
    request.ServerItems = {ServerFolder("pages"), ServerFile("logo.png")};
    const TransferPlan plan = PlanTransfer(request, prompt.Prompt());
    EXPECT_EQ(StepNames(plan), (std::vector<std::string>{"logo.png", "notes.txt"}));
    // A hidden local file is not replaced without asking.
    EXPECT_EQ(prompt.asked, (std::vector<std::string>{".profile"}));
    ASSERT_EQ(plan.Notes.size(), 3u);
    EXPECT_NE(plan.Notes[0].find("../../evil.sh"), std::string::npos);
    EXPECT_NE(plan.Notes[1].find("a/b"), std::string::npos);
    EXPECT_NE(plan.Notes[2].find("report.htm"), std::string::npos);
    EXPECT_FALSE(plan.Steps[0].Text);
    EXPECT_TRUE(plan.Steps[1].Text);
}

TEST(TransferPlan, UploadPassesFoldersOverAndTypesEachFile) {
    TempDir dir;
    dir.Write("images/logo.png", "x");
    dir.Write("data.xyz", "x");
    dir.Write("study.dat", "x");
    TransferRequest request;
    // Direction is left at its default, which this test relies on being an upload.
    request.LocalFolder = dir.Path();
    request.Names = {"images", "data.xyz", "study.dat"};
    request.AutoAscii = ".xyz|";
    ScriptedPrompt prompt;
    TransferPlan plan = PlanTransfer(request, prompt.Prompt());
    ASSERT_EQ(StepNames(plan), (std::vector<std::string>{"data.xyz", "study.dat"}));
    EXPECT_TRUE(plan.Steps[0].Text);
    EXPECT_TRUE(plan.Steps[1].Text);
    EXPECT_TRUE(prompt.asked.empty());

    // Only the window kind changes for the second plan; .xyz is still in AutoAscii, yet both files
    // turn binary.
    request.Kind = FileManagerKind::Hosting;
    plan = PlanTransfer(request, prompt.Prompt());
    EXPECT_FALSE(plan.Steps[0].Text); // no extra text types on the hosting server
    EXPECT_FALSE(plan.Steps[1].Text);
}

TEST(TransferPlan, HostingRefusalStopsAtTheRefusedFile) {
    TempDir dir;
    dir.Write("a.htm", "x");
    dir.Write("survey.pl", "print 1;");
    dir.Write("b.htm", "x");
    TransferRequest request;
    request.Kind = FileManagerKind::Hosting;
    request.LocalFolder = dir.Path();
    request.Names = {"a.htm", "survey.pl", "b.htm"};
    request.ScriptMarker = "# marker";
    ScriptedPrompt prompt;
    TransferPlan plan = PlanTransfer(request, prompt.Prompt());
    EXPECT_TRUE(plan.Refused);
    EXPECT_EQ(StepNames(plan), (std::vector<std::string>{"a.htm"}));

    // With the marker in the script the same request now plans all three files, so the refusal
    // came from the file's content and not from its name.
    dir.Write("survey.pl", "# marker\nprint 1;");
    plan = PlanTransfer(request, prompt.Prompt());
    EXPECT_FALSE(plan.Refused);
    EXPECT_EQ(StepNames(plan), (std::vector<std::string>{"a.htm", "survey.pl", "b.htm"}));
}

} // namespace
