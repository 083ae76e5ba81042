#pragma once
// A run's front end for tests that read what a run shows: every message as
// "title: text" and each pass's results document as it is shown.

#include <string>
#include <vector>

#include "analysis/run/RunFrontEnd.h"
#include "base/Platform.h"
#include "base/SafeFile.h"

class DocumentsFrontEnd : public RunFrontEnd {
public:
    int Message(const std::string& text, const std::string& title, int style) override {
        messages.push_back(title + ": " + text);
        return DefaultMessageAnswer(style);
    }
    bool ShowResults(const ShownResults& results) override {
        std::string text;
        if (!results.Path.empty()) ReadWholeFile(results.Path, text);
        documents.push_back(text);
        return true;
    }
    bool LoadProcedureFile(const std::string&, std::string&) override { return false; }

    std::vector<std::string> messages;
    std::vector<std::string> documents;
};
