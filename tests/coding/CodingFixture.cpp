/*
 * Builds the input files and the setup that the coding tests share, and looks up listed words by
 * text. The column layout and the .Vb1/.Vb2 layouts are written out by hand here, so they must
 * change together with the code that reads them.
 */
#include "CodingFixture.h"

#include <cstdio>

#include "base/SafeFile.h"

std::string WriteVerbatimData(const TempDir& dir, const std::vector<std::string>& answers,
                              const std::string& name) {
    std::string data;
    int n = 0;
    for (const std::string& answer : answers) {
        char number[8];
        // The remainder keeps the number at two characters, so the answer always begins in column
        // 3; record 100 gets " 0".
        std::snprintf(number, sizeof number, "%2d", ++n % 100);
        // Longer answers are cut and shorter ones padded, which keeps records at one length: 2 +
        // 30 + 2 = 34 bytes.
        std::string field = answer.substr(0, 30);
        field.resize(30, ' ');
        data += number + field + "\r\n";
    }
    data += '\x1A';
    return dir.Write(name, data);
}

CodingSetup VerbatimSetup(const TempDir& dir, const std::string& dataPath, bool continueCoding,
                          const std::string& options) {
    CodingSetup setup;
    setup.DataPath = dataPath;
    // Column 3, width 30: must match the layout WriteVerbatimData writes.
    setup.Fields = {VerbatimField{3, 30}};
    setup.CodedVariableName = "Comment";
    setup.CodedVariableQuestion = "What did you like most?";
    setup.ProjectPath = dir.Path();
    setup.VerbatimFileBase = dir.File("study-Verbatim-2");
    setup.Continue = continueCoding;
    setup.ProcedureOptions = options;
    return setup;
}

void WriteCodingFiles(const std::string& base, int otherCode,
                      const std::vector<std::pair<std::string, std::string>>& categories,
                      const std::vector<std::vector<int>>& codes) {
    std::string vb1 = " " + std::to_string(otherCode) + " \r\n";
    for (const auto& [label, definition] : categories)
        vb1 += label + "\xFF" + definition + "\r\n";
    std::string vb2;
    for (const std::vector<int>& record : codes) {
        // One block of 256 bytes per record, one byte per code in mention order, zeros behind. {1,
        // 3} becomes 01 03 00 and so on.
        std::string marks(256, '\0');
        for (size_t i = 0; i < record.size(); ++i)
            marks[i] = static_cast<char>(record[i]);
        vb2 += marks;
    }
    (void)ReplaceFile(base + ".Vb1", vb1);
    (void)ReplaceFile(base + ".Vb2", vb2);
}

int RowOf(const CodingSession& session, const std::string& word) {
    for (int row = 1; row <= session.WordCount(); ++row)
        if (session.Word(row).Text == word) return row;
    return 0;
}
