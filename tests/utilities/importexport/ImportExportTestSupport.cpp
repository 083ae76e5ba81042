/*
 * Builds small studies on disk for the import and export tests, runs outside commands that make or
 * inspect foreign files, and reads a finished study back as plain values to compare. A test writes
 * its inputs into a temporary directory, runs a converter, then loads the result through the
 * program's own codebook and data readers. That loading goes through the program-wide codebook
 * tables, so it replaces whatever codebook was loaded before.
 */
#include "ImportExportTestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

void WriteStudy(const TempDir& dir, std::string_view name, std::initializer_list<TestVariable> variables,
                std::initializer_list<std::string_view> records) {
    std::string cod = "Version: 12.0\r\nLast Modified: 01-01-2024\r\n";
    for (const TestVariable& v : variables) {
        cod += "\r\nName = " + v.name + "\r\nFormat = " + v.format +
               "\r\nStartingColumn =" + PrintNumber(v.start) + "\r\nQuestion = " + v.question +
               "\r\nResponse = " + v.responses +
               "\r\nMissingAllowed =-1 \r\nCapsLock = 0 \r\nAutoAdvance = 0 \r\n";
    }
    dir.Write(std::string(name) + ".cod", cod);
    {
        std::string dat;
        // Every record ends in CR LF, so a record of 20000 letters takes 20002 bytes in the file.
        for (std::string_view r : records)
            dat += std::string(r) + "\r\n";
        dir.Write(std::string(name) + ".dat", dat);
    }
}

ConverterSettings TestSettings(const TempDir& dir) {
    ConverterSettings s;
    s.ProjectPath = dir.Path();
    s.UserStem = "/tester";
    s.ImportNameLength = 8;
    s.CardSize = 80;
    return s;
}

std::string FileText(const std::string& path) {
    std::string text;
    // A file that can't be read gives the same empty text as an empty one.
    if (!ReadWholeFile(path, text)) return {};
    return text;
}

// Only standard output is captured. When the pipe can't be opened `status` is left untouched, so
// callers set it to -1 beforehand.
std::string CommandOutput(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    // Reading goes on to the end of the output before pclose, so a command that prints more than
    // the pipe holds can finish.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int rc = ::pclose(pipe);
    // An exit code of 3 gives 3; a command ended by a signal has no exit code and gives -1.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// A codebook that fails to load gives no names and no records; a data file that fails to open
// gives the names alone.
StudyValues ReadStudyValues(const std::string& codebookPath, const std::string& dataPath) {
    StudyValues v;
    ResetCodebook();
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, codebookPath, flag, message);
    if (flag != 0) return v;
    const CodebookTables& cb = Codebook();
    // The codebook's variables are numbered from 1, so VarCount itself is a valid index.
    for (int i = 1; i <= cb.VarCount; ++i)
        v.names.push_back(cb.VarNames[i]);
    DataFileReader reader;
    if (!reader.Open(dataPath)) return v;
    while (reader.Next()) {
        std::vector<std::string> values;
        for (int i = 1; i <= cb.VarCount; ++i) {
            const std::string field = Trim(CutField(reader.Record(), DataFieldOf(cb, i)));
            // Numeric fields pass through Val and Str so that studies are compared by number, not
            // by how the digits were laid out. A blank field stays empty instead of turning into a
            // number.
            if (!cb.VarFormats[i].empty() && cb.VarFormats[i][0] == 'N' && !field.empty())
                values.push_back(Str(Val(field)));
            else
                values.push_back(field);
        }
        v.records.push_back(std::move(values));
    }
    ResetCodebook();
    return v;
}

void CopyDemoStudy(const TempDir& dir) {
    const std::string demo = std::string(ORVALIS_FIXTURES) + "/../../examples/";
    dir.Write("demo.cod", FileText(demo + "Satisfaction.cod"));
    dir.Write("demo.dat", FileText(demo + "Satisfaction.dat"));
}

void PrintTo(const StudyValues& v, std::ostream* out) {
    *out << "names:";
    for (const std::string& n : v.names)
        *out << " [" << n << "]";
    *out << "\n";
    *out << v.records.size() << " records\n";
    // Starts at the third record from the end: 10 records print from index 7. The size test keeps
    // the unsigned subtraction from wrapping when there are fewer than three.
    for (size_t r = v.records.size() > 3 ? v.records.size() - 3 : 0; r < v.records.size(); ++r) {
        for (const std::string& x : v.records[r])
            *out << "[" << x << "]";
        *out << "\n";
    }
}

std::string Python() {
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// The script finds the directory's path in sys.argv[1]; make.py itself stays in that directory.
std::string RunPythonIn(const TempDir& dir, const std::string& script) {
    dir.Write("make.py", script);
    int status = -1;
    const std::string out = CommandOutput(Python() + " " + dir.File("make.py") + " " + dir.Path(), &status);
    EXPECT_EQ(status, 0) << script;
    return out;
}

void ExpectSameStudy(const StudyValues& actual, const StudyValues& expected) {
    EXPECT_EQ(actual.names, expected.names);
    // The loop below indexes both lists by the same number, so unequal counts end the comparison
    // here.
    ASSERT_EQ(actual.records.size(), expected.records.size());
    for (size_t r = 0; r < actual.records.size(); ++r) {
        EXPECT_EQ(actual.records[r], expected.records[r]) << "record " << r + 1;
        // Stops at the first record that differs, so one shifted record doesn't report all those
        // after it.
        if (actual.records[r] != expected.records[r]) return;
    }
}

bool HavePythonModule(const std::string& module) {
    int status = -1;
    // A missing module is an expected answer here, so Python's error text is dropped and only the
    // exit code counts.
    CommandOutput(Python() + " -c 'import " + module + "' 2>/dev/null", &status);
    return status == 0;
}

ConverterRequest Names(std::string cod, std::string dat, std::string ext) {
    ConverterRequest r;
    r.Codebook = std::move(cod);
    r.Data = std::move(dat);
    r.External = std::move(ext);
    return r;
}
