/*
 * Turns the typed list into paths, stopping at the first missing file: Ok then stays false, though
 * Paths still holds the files found before it, so Ok must be checked first.
 */
#include "utilities/datafiles/AdjustmentList.h"

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "utilities/datafiles/Concatenate.h"
#include "utilities/datafiles/UtilityFiles.h"

std::vector<std::string> SplitDataNames(std::string_view text) {
    std::vector<std::string> names;
    for (std::string& entry : SplitFileList(text))
        if (!entry.empty()) names.push_back(std::move(entry));
    return names;
}

AdjustmentList CompleteAdjustmentList(std::string_view text, std::string_view projectPath) {
    AdjustmentList list;
    for (const std::string& name : SplitDataNames(text)) {
        const std::string path = ListEntryPath(name, projectPath);
        if (!PathExists(path)) {
            list.Message = "Data file \"" + UpperCase(path) + "\" not found.";
            const size_t at = text.find(name);
            list.Caret = at == std::string_view::npos ? 0 : at;
            return list;
        }
        // Compared after completion, so "a, a.dat" gives one path.
        bool listed = false;
        for (const std::string& earlier : list.Paths)
            listed = listed || SameFile(earlier, path);
        if (!listed) list.Paths.push_back(path);
    }
    // Text without any names also ends here, with Paths empty.
    list.Ok = true;
    return list;
}
