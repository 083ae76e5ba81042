#pragma once
// The rules of the import/export dialog that do not need a window: the file
// types of each direction with their extensions, the extension change when
// the type changes, and the completion of the study's names.

#include <string>
#include <vector>

// Indexes of the file types in the dialog's list.
enum class ExportType { Database = 0, Spreadsheet, Tab, Comma, Cards, OlderCodebook, EarlierProduct };
enum class ImportType {
    Internet = 0,
    Email,
    Tab,
    Comma,
    Database,
    Spreadsheet,
    Cards,
    OlderCodebook,
    EarlierProduct
};

struct FileTypeEntry {
    std::string name;      // the list text
    std::string extension; // with its point; ".*" for none
};

// The types of a direction, in list order; only the two Internet types when
// webImportOnly.
std::vector<FileTypeEntry> FileTypes(bool exporting, bool webImportOnly, int cardSize,
                                     const std::string& internetExtension);

// The file name after a change of type: from its last point on replaced by
// the type's extension, when the type has one and the name has a point.
std::string NameForType(const std::string& name, const std::string& extension);

// The subject of the "not found" message of an import's foreign file.
std::string ImportSubject(int type, const std::string& typeName);

// The study's names completed: a codebook without a point gets ".cod"; an
// empty data name the codebook's name up to its last point and ".dat"; a data
// name without a point ".dat".
void CompleteStudyNames(std::string& codebook, std::string& data);
