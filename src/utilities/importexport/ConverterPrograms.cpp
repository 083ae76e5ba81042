/*
 * Converts a study to and from five exchange files by running an external converter on copies of
 * them. Export and import take the same path: names are expanded, the inputs are copied into a
 * temporary folder under the name ImpExp, the runner is called there, and its outputs are checked
 * before they leave the folder. The runner is a parameter, so both directions judge it by its exit
 * code and the files it leaves. Data records bypass the converter and are copied directly between
 * the two .dat files. Import stages its results and commits them as its last step.
 */
#include "utilities/importexport/ConverterPrograms.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/FileCommit.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "utilities/importexport/OlderCodebook.h"

namespace fs = std::filesystem;

// Forks the child, learns through a pipe whether the program started, then polls until the child
// ends. Besides a failed start, -1 also stands for a child ended by a signal and for a failed
// wait.
int RunConverterProgram(const std::string& program, const std::vector<std::string>& args,
                        const std::string& folder, TaskControl& control) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int report[2];
    // Close-on-exec makes the pipe a start signal: a successful execv closes the child's write end
    // without a byte, while a failed start sends one.
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(report[0]);
        // The directory changes first, so a relative program path would be looked up inside the
        // exchange folder.
        if (::chdir(folder.c_str()) == 0) ::execv(program.c_str(), argv.data());
        const char failed = 1;
        (void)!::write(report[1], &failed, 1);
        ::_exit(127);
    }
    ::close(report[1]);
    char failedStart = 0;
    // Blocks until the child has either started the program (end of file, 0 bytes) or reported
    // failure (1 byte). The parent's own write end must be closed before this, or end of file
    // would never come.
    const bool notStarted = ::read(report[0], &failedStart, 1) == 1;
    ::close(report[0]);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // The child that failed to start is still reaped here; its exit code 127 is not passed
            // on as the program's.
            if (notStarted) return -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (r < 0) return -1;
        // A stop only asks the child to end: the signal is repeated at each turn, and the loop
        // goes on until the child is reaped, so the folder is not removed under a running program.
        if (control.StopRequested()) ::kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string ExpandFileName(const std::string& name, const std::string& extension,
                           const std::string& projectPath) {
    // For example, "C:.study" becomes "C:study" before the project folder is applied.
    std::string text = name;
    // Only a drive-relative "C:." start loses its point; "ab.ez0" keeps it.
    if (text.size() >= 3 && text[1] == ':' && text[2] == '.') text.erase(2, 1);
    std::string completed = CompleteName(text, projectPath);
    return WithExtension(completed, extension);
}

namespace {

const char* const kEndings[] = {".EZ0", ".EZ1", ".EZ2", ".EZ3", ".EZ4"};

// A fresh private folder, removed with its files at the end.
struct ExchangeFolder {
    // Stays empty when the folder could not be made; callers must test it before use.
    std::string path;
    ExchangeFolder() {
        std::string pattern = (fs::temp_directory_path() / "orvalis-exchange-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string.
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ExchangeFolder() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

bool CopyFileSafely(const std::string& from, const std::string& to) {
    std::string contents;
    return ReadWholeFile(from, contents) && static_cast<bool>(ReplaceFile(to, contents));
}

// Gives an empty string unless the file may be executed, which callers report as not installed.
std::string ProgramIn(const std::string& folder, const std::string& name) {
    const std::string path = FindExistingPath(JoinPath(folder, name));
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// Returns -1 for a codebook that cannot be read, which keeps it apart from one with 0 variables.
int CountVariables(const std::string& codebook, const std::string& project) {
    PrivateCodebook book(project);
    return book.Read(codebook) ? book.Tables().VarCount : -1;
}

} // namespace

ConverterOutcome ExportEarlierProduct(const ConverterRequest& request, const ConverterSettings& settings,
                                      const std::string& converterFolder, const ConverterRunner& runner,
                                      TaskControl& control) {
    const std::string failed = "Export failed!";
    const std::string program = ProgramIn(converterFolder, "WinToQ7.exe");
    if (program.empty())
        return Failed("Export",
                      failed + std::string(CRLF) + "The converter program WinToQ7.exe is not installed.");
    const std::string codebook = ExpandFileName(request.Codebook, ".cod", settings.ProjectPath);
    const std::string stem = ExpandFileName(request.External, "", settings.ProjectPath);
    ExchangeFolder exchange;
    if (exchange.path.empty() || !CopyFileSafely(codebook, JoinPath(exchange.path, "ImpExp.cod")))
        return Failed("Export", failed);
    control.ReportStatus("WinToQ7.exe");
    const int code = runner(program, {"ImpExp"}, exchange.path, control);
    // All five files must be there before the first is copied out, so an incomplete conversion
    // leaves the target files alone.
    for (const char* ending : kEndings)
        if (code != 0 || !PathExists(JoinPath(exchange.path, std::string("ImpExp") + ending)))
            return Failed("Export",
                          failed + std::string(CRLF) + "The converter program did not write its files.");
    for (const char* ending : kEndings)
        if (!CopyFileSafely(JoinPath(exchange.path, std::string("ImpExp") + ending), stem + ending))
            return Failed("Export", failed);
    // -1 means no data file was copied, while 0 is a copied file without records. The message
    // tells them apart; the outcome's count gives 0 for both.
    int64_t records = -1;
    if (!request.Data.empty()) {
        const std::string data = ExpandFileName(request.Data, ".dat", settings.ProjectPath);
        // A data file that already is the target is not copied onto itself.
        if (PathExists(data) && !SameStudyFile(data, stem + ".dat")) {
            records = CopyDataRecords(data, stem + ".dat", control);
            if (records < 0) return Failed("Export", failed);
        }
    }
    const int variables = CountVariables(codebook, settings.ProjectPath);
    if (variables < 0) return Failed("Export", failed);
    std::string message = "Export was successful!" + std::string(CRLF) + std::string(CRLF) +
                          "The new Orvalis file contains" + Str(variables) + " variables";
    message += records >= 0 ? " and" + Str(static_cast<double>(records)) + " records."
                            : ". No data file was exported.";
    ConverterOutcome o = Succeeded("Export", message);
    o.Records = std::max<int64_t>(records, 0);
    o.Variables = variables;
    return o;
}

ConverterOutcome ImportEarlierProduct(const ConverterRequest& request, const ConverterSettings& settings,
                                      const std::string& converterFolder, const ConverterRunner& runner,
                                      TaskControl& control) {
    const std::string failed = "Import failed!";
    const std::string program = ProgramIn(converterFolder, "Q7ToWin.exe");
    if (program.empty())
        return Failed("Import",
                      failed + std::string(CRLF) + "The converter program Q7ToWin.exe is not installed.");
    const std::string stem = ExpandFileName(request.External, "", settings.ProjectPath);
    ExchangeFolder exchange;
    if (exchange.path.empty()) return Failed("Import", failed);
    for (const char* ending : kEndings) {
        const std::string from = FindExistingPath(stem + ending);
        if (!PathExists(from))
            return Failed("Import", failed + std::string(CRLF) + "File not found: " + stem + ending);
        if (!CopyFileSafely(from, JoinPath(exchange.path, std::string("ImpExp") + ending)))
            return Failed("Import", failed);
    }
    control.ReportStatus("Q7ToWin.exe");
    const int code = runner(program, {"ImpExp"}, exchange.path, control);
    const std::string produced = JoinPath(exchange.path, "ImpExp.cod");
    if (code != 0 || !PathExists(produced))
        return Failed("Import",
                      failed + std::string(CRLF) + "The converter program did not write its files.");
    const std::string codebook = ExpandFileName(request.Codebook, ".cod", settings.ProjectPath);
    // Counting also proves the produced codebook readable before anything of the study is
    // replaced.
    const int variables = CountVariables(produced, settings.ProjectPath);
    if (variables < 0) return Failed("Import", failed);
    // The codebook and the data file copied with it replace the study's together.
    std::string codebookText;
    if (!ReadWholeFile(produced, codebookText)) return Failed("Import", failed);
    SafeFileWriter codebookOut(codebook);
    if (!codebookOut.Write(codebookText)) return Failed("Import", failed);
    // Opened only when there are records to copy; whether it is staged later decides how the
    // import is committed.
    SafeFileWriter dataOut;
    std::string message = "Import was successful!" + std::string(CRLF) + std::string(CRLF) +
                          "The new Orvalis file contains" + Str(variables) + " variables";
    const std::string source = FindExistingPath(stem + ".dat");
    // Without a data name the codebook's is used: "study.cod" gives "study.dat".
    const std::string target =
        ExpandFileName(request.Data.empty() ? request.Codebook : request.Data, ".dat", settings.ProjectPath);
    int64_t records = 0;
    if (!PathExists(source)) {
        message += ". No data file was imported.";
    } else if (SameStudyFile(source, target)) {
        message += ". The data file is already in the proper format.";
    } else {
        if (!dataOut.Open(target)) return Failed("Import", failed);
        records = CopyDataRecords(source, dataOut, control);
        if (records < 0) return Failed("Import", failed);
        message += " and" + Str(static_cast<double>(records)) + " records.";
    }
    // Up to here the study's files are unchanged, so each earlier return leaves them as they were.
    // With no data staged, the codebook is committed alone.
    const FileResult committed =
        dataOut.IsStaged() ? CommitFiles(codebook, {&dataOut, &codebookOut}) : codebookOut.Commit();
    if (!committed) return Failed("Import", failed);
    ConverterOutcome o = Succeeded("Import", message);
    o.Records = records;
    o.Variables = variables;
    return o;
}
