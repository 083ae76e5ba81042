#include "orvalis-run/BatchPlatform.h"

#include <cstdio>

#include "base/Encoding.h"

void PrintMessage(const std::string& text, int style) {
    // Message texts are built with CR LF between their lines.
    std::string oneLine;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            if (!oneLine.empty()) oneLine += ' ';
            oneLine += text.substr(start, end - start);
        }
        start = end + 1;
    }
    std::string prefix = "orvalis-run: ";
    if (style == kStyleError) prefix += "error: ";
    if (style == kStyleWarning) prefix += "warning: ";
    const std::string line = prefix + Cp1252ToUtf8(oneLine) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

int StderrMessages::Show(const std::string& text, const std::string& title, int style) {
    (void)title;
    PrintMessage(text, style);
    const int kind = style & 0x0F;
    if (kind == 3 || kind == 4) return questionAnswer_; // Yes/No(/Cancel) questions
    return DefaultMessageAnswer(style);
}

BatchPlatform::BatchPlatform(int questionAnswer)
    : questionAnswer_(questionAnswer), messages_(questionAnswer) {
    PlatformServices services;
    services.messages = &messages_;
    services.measurer = &measurer_;
    InstallPlatform(services);
}

BatchPlatform::~BatchPlatform() {
    ResetPlatform();
}
