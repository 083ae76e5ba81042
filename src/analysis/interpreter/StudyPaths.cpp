#include "analysis/interpreter/StudyPaths.h"

#include "analysis/interpreter/CompilerEnvironment.h"
#include "base/Encoding.h"
#include "base/Paths.h"

bool HasFolderPart(std::string_view path);

namespace {
// Start of the last path component.
size_t LastComponent(std::string_view path) {
    size_t sep = path.find_last_of("/\\:");
    return sep == std::string_view::npos ? 0 : sep + 1;
}

std::string Resolve(const std::string& path) {
    return ResolvePath(path, compiler_env::ProjectPath());
}

// Resolves `stem` (no extension); a file stem + extension under another case
// gives the stem its spelling.
std::string ResolveStem(const std::string& stem, std::string_view extension) {
    std::string withExtension = Resolve(stem + std::string(extension));
    if (EndsWithNoCase(withExtension, extension))
        return withExtension.substr(0, withExtension.size() - extension.size());
    return Resolve(stem);
}
// A name without folder lies in the project folder.
std::string InProject(const std::string& name) {
    if (HasFolderPart(name)) return name;
    std::string project = compiler_env::ProjectPath();
    return project.empty() ? name : JoinPath(project, name);
}
} // namespace

bool HasFolderPart(std::string_view path) {
    return path.find_first_of("/\\:") != std::string_view::npos;
}

std::string ResolveStudyStem(const std::string& folder, const std::string& baseName,
                             std::string_view extension) {
    std::string f = folder.empty() ? compiler_env::ProjectPath() : folder;
    std::string joined;
    if (!f.empty() && f.back() == ':')
        joined = f + baseName; // drive-relative: C:SURVEY
    else
        joined = f + "/" + baseName;
    return ResolveStem(joined, extension);
}

std::string OutputStudyPath(const std::string& study) {
    std::string path = InProject(study);
    size_t last = LastComponent(path);
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot >= last) {
        if (EndsWithNoCase(path, ".dat")) return Resolve(path);
        path = path.substr(0, dot);
    }
    return ResolveStem(path, ".cod");
}

std::string QuickCodebookStudy(const std::string& study) {
    std::string path = InProject(study);
    size_t last = LastComponent(path);
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot >= last && dot - last + 1 > 2) path = path.substr(0, dot);
    return ResolveStem(path, ".cod");
}
