/*
 * Reads a codebook file into tables of its own and copies chosen variables from them into the
 * study's codebook. ReadAltCodeBook parses KEY=value lines, where a NAME opens a new entry and the
 * lines after it fill that entry. LibraryListItem numbers the entries for display, and
 * CopyLibraryVariables inserts the selected ones into the shared Codebook() tables. Reading has to
 * come first, since the copy relies on AltVarCount and the filled entries.
 */
#include "design/codebook/LibraryCodebook.h"

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/RegularFileStream.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "design/codebook/CodebookObserver.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/VariableRules.h"

namespace {

// A value that fits 16 bits is kept as CInt gives it, so 1 stays 1, while 70000 becomes -1.
int16_t FlagFromLibrary(float value) {
    // Values outside a 16-bit flag count as set.
    const std::optional<int16_t> flag = CInt(value);
    if (!flag) return -1;
    return *flag;
}

} // namespace

LibraryCodebook::LibraryCodebook()
    : AltVarNames(kCodebookTableSize), AltVarFormats(kCodebookTableSize), AltVarQuestions(kCodebookTableSize),
      AltVarResponses(kCodebookTableSize), AltVarMissingAllowedFlags(kCodebookTableSize, 0.0f),
      AltVarAutoAdvanceFlags(kCodebookTableSize, 0.0f), AltVarCapsLockFlags(kCodebookTableSize, 0.0f) {}

void ReadAltCodeBook(const std::string& path, LibraryCodebook& library, int16_t& errorFlag,
                     std::string& errorMessage) {
    // The count goes back to zero before the file is opened, so a file that cannot be opened
    // leaves an empty library, not the previous one.
    library.AltVarCount = 0;
    errorFlag = 0;
    errorMessage.clear();
    const auto fail = [&] {
        errorMessage = "An error occured while reading the study.\r\n\r\n" + UpperCase(path);
        errorFlag = -1;
    };
    RegularFileStream in(path);
    if (!in) {
        fail();
        // A named pipe or a device is named for what it is.
        if (in.SystemError() == 0) errorMessage = in.Opened().Message;
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first '=' ends the key and later ones belong to the value: QUESTION=a=b gives "a=b".
        // A line without one is skipped.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = UpperCase(TrimRightBlanks(std::string_view(line).substr(0, equals)));
        const std::string_view rest = std::string_view(line).substr(equals + 1);
        const std::string value(TrimBlanks(rest));
        // Before the first NAME line k is 0, so stray attributes land in entry 0, which is neither
        // listed nor copied.
        const int k = library.AltVarCount;
        if (key == "NAME") {
            if (k + 1 >= kCodebookTableSize) {
                fail();
                return;
            }
            const int n = ++library.AltVarCount;
            library.AltVarNames[n] = value;
            library.AltVarFormats[n].clear();
            library.AltVarQuestions[n].clear();
            library.AltVarResponses[n].clear();
            library.AltVarMissingAllowedFlags[n] = 0.0f;
            library.AltVarAutoAdvanceFlags[n] = 0.0f;
            library.AltVarCapsLockFlags[n] = 0.0f;
        } else if (key == "FORMAT") {
            library.AltVarFormats[k] = value;
        } else if (key == "QUESTION") {
            library.AltVarQuestions[k] = value;
        } else if (key == "RESPONSE") {
            library.AltVarResponses[k] = value;
        } else if (key == "MISSINGALLOWED") {
            library.AltVarMissingAllowedFlags[k] = ToSingle(Val(rest));
        } else if (key == "AUTOADVANCE") {
            library.AltVarAutoAdvanceFlags[k] = ToSingle(Val(rest));
        } else if (key == "CAPSLOCK") {
            library.AltVarCapsLockFlags[k] = ToSingle(Val(rest));
        }
    }
    // getline also stops at the normal end of the file; only bad() tells a read error from that.
    if (in.bad()) fail();
}

std::string LibraryListItem(const LibraryCodebook& library, int k) {
    if (k < 1 || k > library.AltVarCount) return {};
    return NumberToText(k) + ". " + library.AltVarNames[k];
}

int CopyLibraryVariables(const LibraryCodebook& library, std::vector<bool>& selected, int16_t row) {
    CodebookTables& cb = Codebook();
    int copied = 0;
    cb.CodebookChanged = -1;
    for (int k = library.AltVarCount; k >= 1; --k) {
        if (static_cast<size_t>(k - 1) >= selected.size() || !selected[k - 1]) continue;
        if (cb.VarCount >= cb.VarCapacity) continue;
        const int16_t g = row;
        if (!InsertVariable(g)) continue;
        VariableEntry entry;
        entry.Name = library.AltVarNames[k];
        MakeUniqueName(entry.Name, g);
        entry.Format = library.AltVarFormats[k];
        entry.Question = library.AltVarQuestions[k];
        entry.Responses = library.AltVarResponses[k];
        entry.MissingAllowed = FlagFromLibrary(library.AltVarMissingAllowedFlags[k]);
        entry.AutoAdvance = FlagFromLibrary(library.AltVarAutoAdvanceFlags[k]);
        entry.CapsLock = FlagFromLibrary(library.AltVarCapsLockFlags[k]);
        CopyVariableEntry(entry, g);
        selected[k - 1] = false;
        // With row 10 and library variables 3 and 4 chosen, 4 goes in first and is pushed to 11 by
        // 3. The offset for 3 is 10 - 3 = 7, so its skip to 4 becomes 11 and still reaches that
        // copy.
        OffsetSkipCodes(g, g - k);
        ++copied;
        RenumberGridRows();
    }
    return copied;
}
