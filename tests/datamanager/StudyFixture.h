#pragma once
// A small study for the data manager's tests: a codebook file, a form file
// (in a plain stand-in layout that only FakeFormFiles reads: the design
// window's form files are read through the same interface) and data files.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/SafeFile.h"
#include "datamanager/FormDescription.h"
#include "study/CodebookTables.h"

namespace dmtest {

struct Variable {
    std::string name;
    std::string format;
    int column = 1;
    std::string responses;
    int missingAllowed = -1;
    int autoAdvance = 0;
    int capsLock = 0;
    bool onForm = true;
    std::string question;
};

// ID N3 at 1; SEX N1 at 4 (1, 2); Q3 N1 at 5 (1; 2 skips to 6; blank skips to
// 6); NAME A10 at 6; HIDDEN N2 at 16 (not on the form); Q6 N2 at 18 (1-5, 9);
// LAST A3 at 20. Records are 22 bytes and CR LF.
inline std::vector<Variable> SampleVariables() {
    return {
        {"ID", "N3", 1, "", 0, -1, 0, true, "Respondent number"},
        {"SEX", "N1", 4, "1=Male^^2=Female", 0, -1, 0, true, "Sex of respondent"},
        {"Q3", "N1", 5, "1=Yes^^2=No;(V6)^^=Not answered;6", -1, -1, 0, true, "Do you own a car?"},
        {"NAME", "A10", 6, "", -1, 0, -1, true, "Name"},
        {"HIDDEN", "N2", 16, "", -1, 0, 0, false, "Coded later"},
        {"Q6", "N2", 18, "1-5=Scale^^9=Don't know", -1, -1, 0, true, "Rating of the service"},
        {"LAST", "A3", 20, "", -1, 0, 0, true, "Interviewer"},
    };
}

inline std::string CodebookText(const std::vector<Variable>& variables) {
    std::string text = "Version: 12.0\r\nLast Modified: 01-15-2024\r\n";
    for (const Variable& v : variables) {
        text += "\r\nName = " + v.name + "\r\nFormat = " + v.format +
                "\r\nStartingColumn = " + std::to_string(v.column) + " \r\nQuestion = " + v.question +
                "\r\nResponse = " + v.responses + "\r\nMissingAllowed = " + std::to_string(v.missingAllowed) +
                " \r\nCapsLock = " + std::to_string(v.capsLock) +
                " \r\nAutoAdvance = " + std::to_string(v.autoAdvance) + " \r\n";
    }
    return text;
}

inline std::string Header(const std::string& studyName) {
    std::string header = studyName + ",0,100,12240,15840,1440,1440,1440,1440,";
    header.resize(100, ' ');
    return header;
}

// A form whose fields stand one per line; variables not on the form have none.
inline FormFileContent SampleForm(const std::string& studyName, const std::vector<Variable>& variables) {
    FormFileContent form;
    form.header = Header(studyName);
    int line = 0;
    for (size_t k = 0; k < variables.size(); ++k) {
        FormField field;
        if (variables[k].onForm) {
            field.id = static_cast<int16_t>(k + 1);
            field.lines = 1;
            field.left = 4000;
            field.top = 1440 + 400 * line++;
            field.width = 1200;
            field.height = 300;
            field.fontSize = 10;
        }
        form.fields.push_back(field);
    }
    std::string page =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\sa200\\b\\fs28 Customer survey\\b0\\par "
        "\\pard\\sa160\\fs20 ";
    for (size_t k = 0; k < variables.size(); ++k) {
        if (!variables[k].onForm) continue;
        page += std::to_string(k + 1) + ". " + variables[k].question + ": {\\field{\\*\\fldinst ORVFIELD " +
                std::to_string(k + 1) + " 0 0 " + std::to_string(k + 1) + "}{\\fldrslt ____}}\\par ";
    }
    form.page = page + "}";
    return form;
}

// Stand-in for the design window's form-file code: its own plain layout.
class FakeFormFiles : public FormFileAccess {
public:
    static std::string Serialize(const FormFileContent& content) {
        std::ostringstream out;
        out << content.header << "\n" << content.fields.size() << "\n";
        for (const FormField& f : content.fields) {
            out << f.id << ' ' << f.lines << ' ' << f.left << ' ' << f.top << ' ' << f.width << ' '
                << f.height << ' ' << f.fontSize << ' ' << f.viewOffset << "\n";
        }
        out << content.page;
        return out.str();
    }
    bool ReadForm(const std::string& path, FormFileContent& content, std::string& error) override {
        ++reads;
        readPaths.push_back(path);
        std::string bytes;
        if (!ReadWholeFile(path, bytes, &error)) return false;
        if (bytes.size() < 101) {
            error = "too short";
            return false;
        }
        content = FormFileContent{};
        content.header = bytes.substr(0, 100);
        std::istringstream in(bytes.substr(101));
        size_t count = 0;
        in >> count;
        for (size_t k = 0; k < count; ++k) {
            FormField f;
            in >> f.id >> f.lines >> f.left >> f.top >> f.width >> f.height >> f.fontSize >> f.viewOffset;
            content.fields.push_back(f);
        }
        in.get();
        std::ostringstream rest;
        rest << in.rdbuf();
        content.page = rest.str();
        return true;
    }
    bool WriteCompiledForm(const std::string& path, const FormFileContent& content,
                           std::string& error) override {
        ++writes;
        const FileResult result = ReplaceFile(path, Serialize(content));
        error = result.Message;
        return result.Ok;
    }
    int reads = 0;
    int writes = 0;
    std::vector<std::string> readPaths;
};

// Stand-in compiler: keeps the table it is given and counts its calls.
class TableCompiler : public FormCompiler {
public:
    bool Compile(const CodebookTables&, FormFileContent&, std::string& error) override {
        ++calls;
        if (fail) error = "the page cannot be read";
        return !fail;
    }
    int calls = 0;
    bool fail = false;
};

// A record of the sample study from its values (as the columns lay them out).
inline std::string SampleRecord(const std::string& id, const std::string& sex, const std::string& q3,
                                const std::string& name, const std::string& hidden, const std::string& q6,
                                const std::string& last) {
    std::string r(22, ' ');
    auto right = [&](int column, int width, const std::string& v) {
        r.replace(column - 1 + width - v.size(), v.size(), v);
    };
    auto left = [&](int column, const std::string& v) { r.replace(column - 1, v.size(), v); };
    right(1, 3, id);
    right(4, 1, sex);
    right(5, 1, q3);
    left(6, name);
    right(16, 2, hidden);
    right(18, 2, q6);
    left(20, last);
    return r;
}

// The end mark of a data file.
constexpr char kZ = 26;

// The records of a data file up to its end mark, without their line ends.
inline std::vector<std::string> Records(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    bytes = bytes.substr(0, bytes.find(kZ));
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < bytes.size()) {
        const size_t end = bytes.find("\r\n", from);
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// A data file's bytes for `records`: CR LF after each, then the end mark.
inline std::string DataOf(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records)
        bytes += r + "\r\n";
    return bytes + kZ;
}

} // namespace dmtest
