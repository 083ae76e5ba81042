#pragma once
// Small studies and helpers shared by the import/export tests.

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempDir.h"
#include "utilities/importexport/ConverterCommon.h"

// A codebook variable for WriteStudy.
struct TestVariable {
    std::string name;
    std::string format;
    int start = 1;
    std::string question;
    std::string responses;
};

// Writes name.cod (and name.dat with `records`, CR LF after each) in `dir`.
void WriteStudy(const TempDir& dir, std::string_view name, std::initializer_list<TestVariable> variables,
                std::initializer_list<std::string_view> records);

// The settings the tests start from: the folder as project, 8-character
// names from headers, 80-column cards.
ConverterSettings TestSettings(const TempDir& dir);

// The whole file as bytes ("" when missing).
std::string FileText(const std::string& path);

// The Python of the system (where Debian's python3-openpyxl is).
std::string Python();

// Runs a command line through the shell; its standard output.
std::string CommandOutput(const std::string& command, int* status = nullptr);

// Writes `script` to the folder as make.py and runs it with the folder as its
// argument, expecting it to succeed; its standard output.
std::string RunPythonIn(const TempDir& dir, const std::string& script);

// Whether the system's Python has the module (openpyxl, xlsxwriter).
bool HavePythonModule(const std::string& module);

// A converter request for the codebook, data file and foreign file given.
ConverterRequest Names(std::string cod, std::string dat, std::string ext);

// A study read back for comparison: the variable names and, per record, each
// variable's value (numbers as their general text, texts trimmed).
struct StudyValues {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> records;
    bool operator==(const StudyValues&) const = default;
};
void PrintTo(const StudyValues& v, std::ostream* out);
// Expects the same names and values, naming the first record that differs.
void ExpectSameStudy(const StudyValues& actual, const StudyValues& expected);
StudyValues ReadStudyValues(const std::string& codebookPath, const std::string& dataPath);

// The demo study of examples/ copied into `dir` as demo.cod and demo.dat.
void CopyDemoStudy(const TempDir& dir);
