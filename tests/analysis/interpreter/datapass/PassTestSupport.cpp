/*
 * Sets up a project folder for each test, compiles a procedure into the shared procedure state and
 * runs the data pass over it. The state lives in global objects reached through calls such as
 * Procedure() and DataPass(), so each test starts by resetting them, and a compile must come
 * before a pass. A checked run does this twice from the same folder contents, first in the slow
 * reference mode and then in the normal one, and compares outcome, message and files. The expected
 * values come from a separate hand-written reader of the fixture.
 */
#include "PassTestSupport.h"

#include <filesystem>
#include <map>

#include "DataPassTestSupport.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/interpreter/ProcedureCompiler.h"
#include "analysis/interpreter/QuickCodebooks.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace fs = std::filesystem;

void PassTest::SetUp() {
    ResetProcedureState();
    ResetCodebook();
    ResetCodebookIo();
    ResetSettings();
    ResetMessageChannels();
    run.reset();
    ResetDataPass();
    // A fixed seed keeps passes that draw random numbers repeatable; Run needs this to compare two
    // of them byte for byte.
    DataPass().FixedSeedGiven = true;
    DataPass().FixedSeed = 42;
    for (const char* name : {"Shop.cod", "Shop.dat"})
        fs::copy_file(fs::path(ORVALIS_FIXTURES) / "datapass" / name, fs::path(project.Path()) / name,
                      fs::copy_options::overwrite_existing);
    Settings().ProjectPath = project.Path();
    SettingsFile().LoginName = "analyst";
}

void PassTest::TearDown() {
    DeleteTempFiles();
    ResetProcedureState();
    ResetDataPass();
}

std::string PassTest::Compile(const std::string& body, const std::string& study) {
    ProcedureState& s = Procedure();
    s.CurrentProcedure = 1;
    ExtractProcedure("STUDY " + study + "\n" + body);
    // Run compiles the same body twice, so the pass counters go back to zero each time.
    s.SyntaxTestPass = 0;
    s.PassCount = 0;
    s.PassesDone = 0;
    int flag = 0;
    int64_t position = 0;
    std::string message;
    CompileProcedure(flag, position, message);
    // Empty means success, so a failure that left no message still returns "failed".
    return flag == 0 ? std::string() : message.empty() ? "failed" : message;
}

namespace {

// Every file under `folder` by its path inside it, with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
    // Only regular files are recorded, so an empty subfolder is not brought back by RestoreFolder.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path().string());
    return files;
}

// Puts the folder back as `files` had it.
void RestoreFolder(const std::string& folder, const std::map<std::string, std::string>& files) {
    // Everything is deleted first, so that files the reference pass added do not stay behind for
    // the second pass.
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
    for (const auto& [name, bytes] : files) {
        const fs::path path = fs::path(folder) / name;
        fs::create_directories(path.parent_path());
        FILE* f = std::fopen(path.string().c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

} // namespace

std::vector<std::string> PassTest::Run(const std::string& body, const std::string& study) {
    int referenceType = 0;
    std::string referenceMessage;
    std::map<std::string, std::string> referenceFiles;
    if (compareWithReference) {
        const auto before = FolderContents(project.Path());
        // If the compile fails, referenceFiles stays empty and the comparison below is skipped;
        // RunFast compiles again and reports the message.
        if (Compile(body, study).empty()) {
            DataPass().ReadProgramPerRecord = true;
            PrepareData();
            DataPass().ReadProgramPerRecord = false;
            // Copied now because the second compile and pass work on the same global state.
            referenceType = Procedure().ProcedureType;
            referenceMessage = Errors().ErrorMessage;
            referenceFiles = FolderContents(project.Path());
        }
        RestoreFolder(project.Path(), before);
    }
    std::vector<std::string> lines = RunFast(body, study);
    if (compareWithReference && !referenceFiles.empty()) {
        EXPECT_EQ(Procedure().ProcedureType, referenceType) << body;
        EXPECT_EQ(Errors().ErrorMessage, referenceMessage) << body;
        const auto files = FolderContents(project.Path());
        // Equal counts, together with every reference name being found below, also rule out extra
        // files.
        EXPECT_EQ(files.size(), referenceFiles.size()) << body;
        for (const auto& [name, bytes] : referenceFiles) {
            const auto found = files.find(name);
            if (found == files.end())
                ADD_FAILURE() << body << ": the reference pass left " << name << ", this one did not";
            else
                EXPECT_EQ(found->second, bytes) << body << ": " << name;
        }
    }
    return lines;
}

std::vector<std::string> PassTest::RunFast(const std::string& body, const std::string& study) {
    std::string message = Compile(body, study);
    EXPECT_EQ(message, "") << body;
    // EXPECT_EQ does not stop the test, so this return keeps the pass from running on a program
    // that did not compile.
    if (!message.empty()) return {};
    EXPECT_NE(Procedure().NeedsDataPass, 0) << body;
    PrepareData();
    EXPECT_NE(Procedure().ProcedureType, -1) << body << ": " << Errors().ErrorMessage;
    return ReadLines(Procedure().DataPath);
}

void PassTest::PrepareData() {
    run.reset();
    run.emplace(Procedure(), Codebook(), Settings(), SettingsFile().LoginName);
    PrepareProcedureData(*run);
}

std::vector<std::string> PassTest::CompiledEntries() const {
    std::vector<std::string> entries;
    const ProcedureState& s = Procedure();
    // Entry 0 is skipped, and the list ends at the first empty entry.
    for (size_t i = 1; i < s.CompiledCommands.size() && !s.CompiledCommands[i].empty(); ++i)
        entries.push_back(s.CompiledCommands[i]);
    return entries;
}

std::vector<ShopRecord> PassTest::ShopRecords() {
    std::vector<ShopRecord> out;
    auto number = [](const std::string& text) -> std::optional<double> {
        // Blank gives nullopt, which keeps a missing value apart from a real 0.
        if (text.find_first_not_of(' ') == std::string::npos) return std::nullopt;
        return std::stod(text);
    };
    auto trim = [](std::string t) {
        // For an all-blank text the first erase removes everything, and the second then gets npos
        // + 1, which is 0, and erases nothing.
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    };
    std::string text = ReadText((fs::path(ORVALIS_FIXTURES) / "datapass" / "Shop.dat").string());
    // Cuts the text at the end-of-file mark, which the fixture must contain.
    text.resize(text.find('\x1a'));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end - start);
        start = end + 2;
        ShopRecord r;
        r.line = line;
        // Offsets are the running sums of the field widths: 3 + 2 + 1 + 8 puts INCOME at 14.
        r.id = std::stoi(line.substr(0, 3));
        if (auto v = number(line.substr(3, 2))) r.age = static_cast<int>(*v);
        if (auto v = number(line.substr(5, 1))) r.sex = static_cast<int>(*v);
        r.city = trim(line.substr(6, 8));
        r.income = number(line.substr(14, 5));
        if (auto v = number(line.substr(19, 3))) r.score = static_cast<int>(*v);
        r.name = trim(line.substr(22, 12));
        out.push_back(r);
    }
    return out;
}

std::string Right(const std::string& text, size_t width) {
    // Text already wide enough comes back uncut, and the test also keeps the unsigned subtraction
    // from wrapping. Right("7", 3) gives two blanks and the 7.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
std::string Left(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
std::string IntField(std::optional<int> value, size_t width) {
    return value ? Right(std::to_string(*value), width) : std::string(width, ' ');
}
