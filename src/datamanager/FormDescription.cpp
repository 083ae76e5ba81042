/*
 * Reads the page values out of a form's header line and decides by file times whether its compiled
 * copy can be used. ChooseFormFile only picks a path and sets flags; reading, compiling and
 * writing are left to the caller.
 */
#include "datamanager/FormDescription.h"

#include <sys/stat.h>

#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "datamanager/EntryRules.h"

namespace {

bool ModifiedTime(const std::string& path, struct timespec& time) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    time = info.st_mtim;
    return true;
}

bool Older(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

FormHeaderValues ParseFormHeader(std::string_view header) {
    FormHeaderValues values;
    std::vector<std::string> items;
    // Only items followed by a comma are collected, so text after the last comma is dropped:
    // "Study,1,80,xx" gives "Study", "1" and "80".
    size_t from = 0;
    while (from <= header.size()) {
        const size_t comma = header.find(',', from);
        if (comma == std::string_view::npos) break;
        items.emplace_back(header.substr(from, comma - from));
        from = comma + 1;
    }
    if (items.empty()) {
        values.studyName = PlainStudyName(header);
        return values;
    }
    values.studyName = PlainStudyName(items[0]);
    int* const numbers[] = {&values.viewMode,   &values.zoom,      &values.pageWidth,   &values.pageHeight,
                            &values.leftMargin, &values.topMargin, &values.rightMargin, &values.bottomMargin};
    // Item 0 is the name, so number k comes from item k + 1; a short header leaves the remaining
    // defaults in place.
    for (size_t k = 0; k < 8 && k + 1 < items.size(); ++k)
        *numbers[k] = static_cast<int>(Fix(Val(items[k + 1])));
    return values;
}

// The dot must come after the last slash: "/a.b/form" has no extension and becomes
// "/a.b/form.frc".
std::string CompiledFormPath(const std::string& formPath) {
    const size_t dot = formPath.find_last_of('.');
    const size_t slash = formPath.find_last_of('/');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? formPath.substr(0, dot)
                                 : formPath;
    return stem + ".frc";
}

FormFileChoice ChooseFormFile(const std::string& formPath, const std::string& codebookPath,
                              bool forceCompile) {
    FormFileChoice choice;
    const std::string compiled = CompiledFormPath(formPath);
    struct timespec compiledTime {};
    struct timespec formTime {};
    struct timespec codebookTime {};
    bool useCompiled = !forceCompile && ModifiedTime(compiled, compiledTime);
    // Equal times keep the compiled file, and so does a form or codebook whose time cannot be
    // read.
    if (useCompiled && ModifiedTime(formPath, formTime) && Older(compiledTime, formTime)) useCompiled = false;
    if (useCompiled && ModifiedTime(codebookPath, codebookTime) && Older(compiledTime, codebookTime)) {
        useCompiled = false;
    }
    if (useCompiled) {
        choice.path = compiled;
        return choice;
    }
    choice.path = formPath;
    choice.compileNeeded = true;
    // A forced compile is not written back.
    choice.writeCompiled = !forceCompile;
    return choice;
}
