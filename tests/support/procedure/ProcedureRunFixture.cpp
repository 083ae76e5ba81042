#include "support/procedure/ProcedureRunFixture.h"

#include "base/Platform.h"
#include "base/SafeFile.h"

void UseProcedureTestSettings(SettingsValues& s, const std::string& projectPath) {
    s.ResultsFontName = "Courier New";
    s.ResultsFontSize = 10.0f;
    s.ResultsZoom = 100;
    s.PaperWidth = 12240;
    s.PaperHeight = 15840;
    s.LeftMargin = s.RightMargin = s.TopMargin = s.BottomMargin = 1440;
    s.SpacerHeight = 0;
    s.PageNumbering = -1;
    s.ProjectPath = projectPath;
    s.HeadingFileName = "Heading.rtf";
    s.FootnoteFileName = "Footnote.rtf";
}

ProcedureRunTest::ProcedureRunTest(RunStateHome home)
    : programFolder("ORVALIS_SHARE_DIR", ORVALIS_SHARE_DIR),
      ownSettings_(home == RunStateHome::Test ? std::make_unique<SettingsValues>() : nullptr),
      ownCodebook_(home == RunStateHome::Test ? std::make_unique<CodebookTables>() : nullptr),
      ownProcedure_(home == RunStateHome::Test ? std::make_unique<ProcedureState>() : nullptr),
      settings(ownSettings_ ? *ownSettings_ : Settings()), codebook(ownCodebook_.get()),
      procedure(ownProcedure_.get()) {}

ProcedureRunTest::~ProcedureRunTest() = default;

void ProcedureRunTest::SetUp() {
    ResetSettings();
    ResetProcedureState();
    ResetCodebook();
    // The program's tables are made anew by the resets.
    if (!ownCodebook_) codebook = &Codebook();
    if (!ownProcedure_) procedure = &Procedure();
    if (ownSettings_) *ownSettings_ = Settings();
    UseProcedureTestSettings(settings, project.Path());
    PlatformServices services;
    services.measurer = &measurer;
    InstallPlatform(services);
}

void ProcedureRunTest::TearDown() {
    run.reset();
    ResetSettings();
    ResetProcedureState();
    ResetCodebook();
}

RunContext& ProcedureRunTest::NewRun() {
    run = std::make_unique<RunContext>(*procedure, *codebook, settings, "analyst");
    EXPECT_TRUE(run->Writer.LoadHeadingTemplates(run->Settings));
    return *run;
}

void ProcedureRunTest::DefineVariables(const std::vector<StudyVariable>& variables) {
    int n = 0;
    for (const StudyVariable& v : variables) {
        ++n;
        codebook->VarNames[n] = v.name;
        codebook->VarFormats[n] = v.format;
        codebook->VarStartColumns[n] = v.start;
        codebook->VarQuestions[n] = v.question;
        codebook->VarResponses[n] = v.labels;
        procedure->VarOriginalNumbers[static_cast<std::size_t>(n)] = n;
    }
    codebook->VarCount = static_cast<int16_t>(n);
}

void ProcedureRunTest::ReadResults() {
    rtf.clear();
    graph.clear();
    ReadWholeFile(project.File("analyst.rtf"), rtf);
    ReadWholeFile(project.File("analyst.gph"), graph);
}

int ProcedureRunTest::Count(std::string_view text, std::string_view piece) {
    int n = 0;
    for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

std::vector<std::vector<std::string>> ProcedureRunTest::Blocks() const {
    std::vector<std::vector<std::string>> blocks(1);
    std::size_t from = 0;
    while (from < graph.size()) {
        std::size_t end = graph.find("\r\n", from);
        if (end == std::string::npos) end = graph.size();
        const std::string line = graph.substr(from, end - from);
        from = end + 2;
        blocks.back().push_back(line);
        if (line == "..") blocks.emplace_back();
    }
    blocks.pop_back();
    return blocks;
}
