/*
 * Supplies the import/export dialog with its file types and derives file names from what was
 * chosen. A type is handled as its position in the list, so the lists built here, the header's
 * enums and the test in ImportSubject have to agree.
 */
#include "utilities/importexport/DialogRules.h"

#include "base/NumberText.h"

std::vector<FileTypeEntry> FileTypes(bool exporting, bool webImportOnly, int cardSize,
                                     const std::string& internetExtension) {
    const std::string cards = "Card Image (" + IntegerText(cardSize) + "-Col)";
    if (exporting)
        return {{"SQLite Database", ".db"},
                {"Excel", ".xlsx"},
                {"Tab Delimited ASCII Text", ".txt"},
                {"Comma Delimited ASCII Text", ".csv"},
                {cards, ".*"},
                {"Orvalis Versions 1-3", ".cod"},
                {"Orvalis Vantor", ".ez0"}};
    std::vector<FileTypeEntry> types = {{"Internet File", internetExtension},
                                        {"E-Mail File", ".*"},
                                        {"Tab Delimited", ".txt"},
                                        {"Comma Delimited", ".csv"},
                                        {"SQLite Database", ".db"},
                                        {"Excel", ".xlsx"},
                                        {cards, ".*"},
                                        {"Orvalis Versions 1-3", ".cod"},
                                        {"Orvalis Vantor", ".ez0"}};
    // Cutting from the end keeps the first two entries at their indexes in the full list.
    if (webImportOnly) types.resize(2);
    return types;
}

// "wave.2.txt" with ".csv" becomes "wave.2.csv", since the last point counts.
std::string NameForType(const std::string& name, const std::string& extension) {
    if (name.empty() || extension == ".*" || extension.empty()) return name;
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return name;
    return name.substr(0, dot) + extension;
}

std::string ImportSubject(int type, const std::string& typeName) {
    // The names of types 0 and 1 already end in "File".
    return type > 1 ? typeName + " File" : typeName;
}

void CompleteStudyNames(std::string& codebook, std::string& data) {
    // Done first so that the search for a point below succeeds: "survey" without a data name gives
    // "survey.cod" and "survey.dat".
    if (codebook.find('.') == std::string::npos) codebook += ".cod";
    if (data.empty()) {
        const size_t dot = codebook.find_last_of('.');
        data = codebook.substr(0, dot) + ".dat";
    }
    if (data.find('.') == std::string::npos) data += ".dat";
}
