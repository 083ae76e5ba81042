/*
 * Supplies the message and text measuring services of a run without windows. BatchPlatform owns
 * both services and installs pointers to them, so it has to outlive the run that uses them.
 * Measurements are looked up in a cache under a mutex; only a miss reaches Measurer, which creates
 * the Qt objects on first use.
 */
#include "orvalis-run/BatchPlatform.h"

#include <QGuiApplication>
#include <cstdio>
#include <mutex>

#include "base/MessageText.h"

void PrintMessage(const std::string& text, int style) {
    // Message texts are built with CR LF between their lines.
    std::string oneLine;
    // Empty pieces are dropped, so CR LF gives one space: in "A\r\nB" the pieces are "A", nothing
    // (between CR and LF) and "B", which makes "A B". An empty text still prints the prefix.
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
    const std::string line = prefix + MessageTextToUtf8(oneLine) + "\n";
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

LazyQtMeasurer::LazyQtMeasurer() = default;

LazyQtMeasurer::~LazyQtMeasurer() {
    // The application and its fonts last until the process ends (main ends
    // it without tearing them down).
    (void)measurer_.release();
    (void)app_.release();
}

// Call with mutex_ held, as TextWidth and LineHeight do; the creation has no lock of its own.
QtTextMeasurer& LazyQtMeasurer::Measurer() {
    if (!measurer_) {
        if (QCoreApplication::instance() == nullptr) {
            // QGuiApplication keeps referring to argc and argv, so they are static and outlive
            // this call.
            static int qtArgc = 1;
            static char programName[] = "orvalis-run";
            static char* qtArgv[] = {programName, nullptr};
            app_ = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
        }
        measurer_ = std::make_unique<QtTextMeasurer>();
    }
    return *measurer_;
}

namespace {

// Everything of the font that measuring reads, the size by its bit pattern
// (exact), then a separator the font name cannot hold.
void FontKey(std::string& key, const FontSpec& font) {
    key.assign(font.name);
    key += '\0';
    const auto* bytes = reinterpret_cast<const char*>(&font.pointSize);
    key.append(bytes, sizeof font.pointSize);
    // Bold and underlined gives 1 | 4 = 5. Changing the style changes the key, and so forces a new
    // measurement.
    key += static_cast<char>((font.bold ? 1 : 0) | (font.italic ? 2 : 0) | (font.underline ? 4 : 0));
}

} // namespace

double LazyQtMeasurer::TextWidth(std::string_view text, const FontSpec& font) {
    // The lock covers key_ as well as the maps, since both measuring methods build their key in
    // that one buffer.
    std::lock_guard lock(mutex_);
    FontKey(key_, font);
    key_.append(text);
    if (auto found = widths_.find(key_); found != widths_.end()) return found->second;
    const double width = Measurer().TextWidth(text, font);
    // The map gets a copy of the key, which leaves key_ free for the next look-up.
    widths_.emplace(key_, width);
    return width;
}

double LazyQtMeasurer::LineHeight(const FontSpec& font) {
    std::lock_guard lock(mutex_);
    FontKey(key_, font);
    if (auto found = lineHeights_.find(key_); found != lineHeights_.end()) return found->second;
    const double height = Measurer().LineHeight(font);
    lineHeights_.emplace(key_, height);
    return height;
}

BatchPlatform::BatchPlatform(int questionAnswer)
    : questionAnswer_(questionAnswer), messages_(questionAnswer) {
    PlatformServices services;
    services.messages = &messages_;
    services.measurer = &measurer_;
    InstallPlatform(services);
}

BatchPlatform::~BatchPlatform() {
    // The destructor's body runs before the members are destroyed, so messages_ and measurer_
    // still exist during this call.
    ResetPlatform();
}
