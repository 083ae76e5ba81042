#pragma once
// Small studies for the data-file utility tests: a codebook built in memory
// and written with the study module's writer, and data files given as lines.

#include <memory>
#include <string>
#include <vector>

#include "base/SafeFile.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "utilities/datafiles/UtilityFiles.h"

struct FixtureVariable {
    std::string Name;
    std::string Format;
    int Start = 1;
    std::string Question = {};
};

inline std::unique_ptr<CodebookTables> MakeCodebook(const std::vector<FixtureVariable>& variables) {
    auto cb = std::make_unique<CodebookTables>();
    for (const FixtureVariable& v : variables) {
        const size_t i = static_cast<size_t>(++cb->VarCount);
        cb->VarNames[i] = v.Name;
        cb->VarFormats[i] = v.Format;
        cb->VarStartColumns[i] = v.Start;
        cb->VarQuestions[i] = v.Question;
    }
    return cb;
}

inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

inline std::string ReadText(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = ReadText(path);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}
