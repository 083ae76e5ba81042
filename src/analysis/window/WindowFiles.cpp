/*
 * Maintains the recent-file list and makes the captions, messages and reference lines that the
 * analysis window derives from paths. The list is an array used from slot 1, with slot 0 left
 * alone. The functions share no state and can be called in any order.
 */
#include "analysis/window/WindowFiles.h"

#include <algorithm>

#include "base/Encoding.h"
#include "base/TextHelpers.h"

// The entries worth keeping are copied out before the slots are cleared, and `path` is stored
// after that, so it must not refer to an entry of `list`. With limit 3, adding x to a, b, c, d
// gives x, a, b.
template <size_t N>
void UpdateRecentList(std::array<std::string, N>& list, const std::string& path, int limit) {
    const int capacity = static_cast<int>(N) - 1;
    limit = std::clamp(limit, 1, std::min(capacity, 10));
    std::vector<std::string> kept;
    for (int i = 1; i <= capacity; ++i) {
        if (list[i].empty() || EqualsNoCase(list[i], path)) continue;
        if (i > limit) continue;
        kept.push_back(list[i]);
    }
    for (int i = 1; i <= capacity; ++i)
        list[i].clear();
    list[1] = path;
    for (int i = 2; i <= limit && i - 2 < static_cast<int>(kept.size()); ++i)
        list[i] = kept[i - 2];
}
// The template's body is only in this source file, so an array of another size needs its own line
// here to link.
template void UpdateRecentList<11>(std::array<std::string, 11>&, const std::string&, int);

std::vector<std::string> RecentMenuCaptions(const std::vector<std::string>& entries,
                                            std::string_view projectPath) {
    std::vector<std::string> captions;
    int number = 0;
    for (const std::string& entry : entries) {
        // Empty entries are counted but not shown, so each number matches the entry's place: {"a",
        // "", "c"} gives "&1 a" and "&3 c".
        ++number;
        if (entry.empty()) continue;
        std::string shown = entry;
        ShortenPath(shown, projectPath);
        captions.push_back("&" + std::to_string(number) + " " + shown);
    }
    return captions;
}

bool IsStudyOrDataFile(std::string_view path) {
    return EndsWithNoCase(path, ".cod") || EndsWithNoCase(path, ".dat");
}

std::string ReferenceLineForFile(std::string_view path, std::string_view projectPath) {
    if (!IsStudyOrDataFile(path)) return {};
    std::string shown(path);
    std::string folder(projectPath);
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    // The "/" after the folder must match too, so that "/data/p2/x.cod" is not taken to lie in
    // "/data/p". Within that folder, "/data/p/s1/main.cod" gives "STUDY s1/main".
    if (!folder.empty() && shown.size() > folder.size() + 1 && shown[folder.size()] == '/' &&
        EqualsNoCase(shown.substr(0, folder.size()), folder))
        shown = shown.substr(folder.size() + 1);
    // The check at the top guarantees a four-character ending, ".cod" or ".dat", so this cut
    // cannot go below zero.
    shown.resize(shown.size() - 4);
    return (EndsWithNoCase(path, ".cod") ? "STUDY " : "DATA ") + shown + "\n";
}

std::string AnalysisCaption(std::string_view baseName) {
    if (baseName.empty()) return "Analysis";
    return "Analysis File: " + std::string(baseName);
}

std::string SaveQuestionText(bool codebook) {
    return std::string(codebook ? "Codebook" : "Procedure") + " file has changed!" + std::string(CRLF) +
           "Do you want to save the changes?";
}
