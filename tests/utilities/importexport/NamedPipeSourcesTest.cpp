// A named pipe where an import reads (a tar carries them) is refused at once
// and named for what it is: the import never waits for a writer that does
// not come, where Stop could not reach it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/TaskControl.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/Spreadsheet.h"

namespace {

TEST(NamedPipeSources, EveryImportRefusesAPipeAtOnceAndSaysWhatItIs) {
    TempDir dir;
    TaskControl control;
    const ConverterSettings settings = TestSettings(dir);
    WriteStudy(dir, "s", {{"A", "N2", 1, "", ""}}, {" 1"});
    WriteStudy(dir, "p", {{"A", "N2", 1, "", ""}}, {" 1"});
    std::filesystem::remove(dir.File("p.dat"));
    dir.Write("in.csv", "5\r\n");
    for (const char* name : {"pipe.csv", "pipe.db", "pipe.xlsx", "p.dat"})
        ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0600), 0) << name;
    const auto pipe = [&](const char* name) {
        return "Cannot open \"" + dir.File(name) + "\": it is a named pipe (FIFO), not a regular file.";
    };
    const struct {
        const char* what;
        std::function<ConverterOutcome()> run;
        std::string says; // empty: only that it fails
    } cases[] = {
        {"a text file as the source",
         [&] { return ImportDelimited(',', Names("n", "n.dat", "pipe.csv"), settings, control); },
         "Import failed!\r\n" + pipe("pipe.csv")},
        {"the text file's source, read into a study",
         [&] {
             ConverterRequest r = Names("s", "s.dat", "pipe.csv");
             r.UseExistingCodebook = true;
             r.AppendData = true;
             return ImportDelimited(',', r, settings, control);
         },
         "Import failed!\r\n" + pipe("pipe.csv")},
        {"the study's data file the records are added to",
         [&] {
             ConverterRequest r = Names("p", "p.dat", "in.csv");
             r.Header = false;
             r.UseExistingCodebook = true;
             r.AppendData = true;
             return ImportDelimited(',', r, settings, control);
         },
         "Import failed!\r\n" + pipe("p.dat")},
        {"a database as the source",
         [&] { return ImportDatabase(Names("n", "n.dat", "pipe.db"), settings, control); },
         "Import failed!\r\n" + pipe("pipe.db")},
        {"a workbook as the source",
         [&] { return ImportSpreadsheet(Names("n", "n.dat", "pipe.xlsx"), settings, control); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> out = OutputOfChild([&] {
            const ConverterOutcome o = c.run();
            return std::to_string(o.ErrorFlag) + "|" + o.Message;
        });
        ASSERT_TRUE(out) << "the import waited on the named pipe";
        ASSERT_EQ(out->substr(0, 3), "-1|") << *out;
        if (!c.says.empty()) {
            EXPECT_EQ(out->substr(3), c.says);
        }
    }
    // The lists the import dialog shows: SQLite's own open of the file, and
    // the workbook's, refuse the pipe too.
    const std::pair<const char*, std::function<std::vector<std::string>()>> lists[] = {
        {"the database's tables", [&] { return DatabaseTableNames(dir.File("pipe.db")); }},
        {"the workbook's sheets", [&] { return WorkbookSheetNames(dir.File("pipe.xlsx")); }},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.first);
        const std::optional<std::string> out =
            OutputOfChild([&] { return "names: " + std::to_string(c.second().size()); });
        ASSERT_TRUE(out) << "the list waited on the named pipe";
        EXPECT_EQ(*out, "names: 0");
    }
    // The pipes are left as they were, and no study was made.
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("p.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("n.dat")));
    EXPECT_EQ(FileText(dir.File("s.dat")), " 1\r\n");
}

} // namespace
