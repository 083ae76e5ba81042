/*
 * Checks the form file format, the backup of a project folder and the way view offsets follow
 * structure edits. The form file tests share one sample form, write it to a temporary folder,
 * compare raw byte positions, and read it back or feed the reader hand-built damaged bytes. The
 * backup test works on real folders and stops one copy midway through its progress callback. The
 * follower test runs on the process-wide codebook and form field tables, so it resets them before
 * and after.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <utility>
#include <vector>

#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/TaskControl.h"
#include "design/codebook/CodebookObserver.h"
#include "design/codebook/StructureEdits.h"
#include "design/window/Backup.h"
#include "design/window/ViewOffsetFollower.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/FormFile.h"
#include "support/TempDir.h"

namespace {

// Reports no failure of its own: a caller sees only the text, so its comparison has to catch a
// file that could not be read.
std::string Contents(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// Returns a fresh copy on each call, so a test may change its own and still compare against an
// untouched one.
FormFileContents Sample() {
    FormFileContents c;
    c.Page = FormPage{"SURVEY", 0, 100, 12240, 15840, 1000, 1000, 1000, 1000};
    c.Count = 3;
    c.Table.FormFieldIds[1] = 4;
    c.Table.FormFieldLines[1] = 1;
    // 70000 does not fit in 16 bits and the top below is negative, so the byte checks cover both
    // the width and the sign of the stored numbers.
    c.Table.FormFieldLefts[1] = 70000;
    c.Table.FormFieldTops[1] = -5;
    c.Table.FormFieldWidths[1] = 900;
    c.Table.FormFieldHeights[1] = 280;
    c.Table.FormFieldFontSizes[1] = 10;
    c.Table.FormFieldViewOffsets[1] = 123456;
    // Record 2 stays empty although Count is 3. The file must still give it a slot, or record 3
    // would not be found at its computed place.
    c.Table.FormFieldIds[3] = 7;
    c.Table.FormFieldLines[3] = 2;
    c.PageRtf = "{\\rtf1\\ansi Page}\r\n";
    return c;
}

} // namespace

TEST(FormHeader, IsTheStudyAndEightNumbersInOneHundredBytes) {
    const std::string header = FormHeaderText(Sample().Page);
    ASSERT_EQ(header.size(), 100u);
    EXPECT_EQ(header.substr(0, 57), "SURVEY, 0, 100, 12240, 15840, 1000, 1000, 1000, 1000, RTF");
    // The rest of the 100 bytes is blank padding, which keeps the count at a fixed offset however
    // long the study name is.
    EXPECT_EQ(header.find_first_not_of(' ', 57), std::string::npos);
    FormPage page = Sample().Page;
    // The minus sign takes the place of the blank before a positive number, so " 0" and "-1" are
    // equally wide.
    page.ViewMode = -1;
    EXPECT_EQ(FormHeaderText(page).substr(0, 11), "SURVEY,-1, ");
    // 47 characters of numbers and 4 of the marker leave room for 49.
    page = Sample().Page;
    page.StudyName = std::string(49, 'S');
    EXPECT_EQ(FormHeaderText(page).size(), 100u);
    // At 50 characters the header would need 101 bytes. The result is then empty; the name is not
    // cut to fit.
    page.StudyName += "S";
    EXPECT_EQ(FormHeaderText(page), "");
}

TEST(FormFile, IsWrittenInItsLayoutAndReadBackEqual) {
    TempDir dir;
    const std::string path = dir.File("Survey.frm");
    std::string error;
    ASSERT_TRUE(WriteFormFile(path, Sample(), error)) << error;
    const std::string bytes = Contents(path);
    // 100 header bytes and 2 count bytes come first, then 22 bytes for each of the 3 records, so
    // the page text starts at 102 + 66 = 168.
    ASSERT_EQ(bytes.size(), 102u + 3 * 22 + Sample().PageRtf.size());
    EXPECT_EQ(bytes[100], 3);
    EXPECT_EQ(bytes[101], 0);
    // Record 1 starts at 102: id 4, lines 1, left 70000 (0x00011170).
    EXPECT_EQ(bytes.substr(102, 8), std::string("\x04\x00\x01\x00\x70\x11\x01\x00", 8));
    EXPECT_EQ(static_cast<uint8_t>(bytes[102 + 8]), 0xFB) << "top -5, two's complement";
    // Record 3 starts at 102 + 2 x 22.
    EXPECT_EQ(bytes[146], 7);
    EXPECT_EQ(bytes.substr(102 + 66), Sample().PageRtf);

    const FormReadResult read = ReadFormFile(path);
    ASSERT_EQ(read.Status, FormReadStatus::Ok) << read.Message;
    EXPECT_EQ(read.Contents.Table, Sample().Table);
    EXPECT_EQ(read.Contents.Count, 3);
    EXPECT_EQ(read.Contents.PageRtf, Sample().PageRtf);
    EXPECT_EQ(read.Contents.Page.StudyName, "SURVEY");
    EXPECT_EQ(read.Contents.Page.PageWidth, 12240);
    EXPECT_EQ(read.Contents.Page.BottomMargin, 1000);
}

TEST(FormFile, AnEmptyFormIsHeaderCountAndPage) {
    TempDir dir;
    FormFileContents c = Sample();
    // The table still holds records 1 and 3 here, so the size shows that Count alone decides how
    // many records are written.
    c.Count = 0;
    std::string error;
    ASSERT_TRUE(WriteFormFile(dir.File("e.frm"), c, error));
    EXPECT_EQ(Contents(dir.File("e.frm")).size(), 102u + c.PageRtf.size());
}

TEST(FormFile, DamagedAndOlderFilesAreRefused) {
    TempDir dir;
    const std::string good = FormHeaderText(Sample().Page);
    // Has the same nine values as a current header but lacks the RTF marker after the last comma;
    // this is what tells the older format apart.
    const std::string oldHeader = [] {
        std::string h = "SURVEY, 0, 100, 12240, 15840, 1000, 1000, 1000, 1000,";
        h.resize(100, ' ');
        return h;
    }();
    struct Case {
        const char* name;
        std::string bytes;
        FormReadStatus status;
    };
    // Counts are low byte first: d1 07 is 0x07D1 = 2001, and ff ff is -1. A count of 2 needs 44
    // table bytes, so 30 are too few. The last case shows that the header marker is not enough:
    // the page itself must be RTF too. Strings with zero bytes are given their length, since a
    // literal would otherwise end at the first zero.
    const Case cases[] = {
        {"short", "SURVEY, 0,", FormReadStatus::Damaged},
        {"no commas", std::string(100, 'x') + std::string("\0\0", 2) + "{\\rtf1}", FormReadStatus::Damaged},
        {"count too big", good + std::string("\xd1\x07", 2), FormReadStatus::Damaged},
        {"negative count", good + std::string("\xff\xff", 2), FormReadStatus::Damaged},
        {"shorter than its table", good + std::string("\x02\x00", 2) + std::string(30, '\0'),
         FormReadStatus::Damaged},
        {"older page format", oldHeader + std::string("\0\0", 2) + "TX binary page",
         FormReadStatus::OlderFormat},
        {"marker but no rtf", good + std::string("\0\0", 2) + "binary", FormReadStatus::OlderFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(std::string(c.name) + ".frm", c.bytes);
        const FormReadResult read = ReadFormFile(path);
        EXPECT_EQ(read.Status, c.status);
        EXPECT_FALSE(read.Message.empty());
    }
    // A file that does not exist has its own status, apart from a damaged one.
    EXPECT_EQ(ReadFormFile(dir.File("none.frm")).Status, FormReadStatus::Missing);
    EXPECT_NE(OlderFormMessage("/x/a.frm").find("Do you want to build a new form from the codebook?"),
              std::string::npos);
}

// Folders are cut at either kind of slash and at a drive colon. The ending is matched in any case
// and taken off once, and a name that is nothing but ".cod" is kept. Names with control
// characters, or with only dots left, become empty.
TEST(FormFile, TheStudyNameIsAPlainFileName) {
    EXPECT_EQ(PlainStudyName("C:\\Data\\Survey"), "Survey");
    EXPECT_EQ(PlainStudyName("../../etc/passwd"), "passwd");
    EXPECT_EQ(PlainStudyName(".."), "");
    EXPECT_EQ(PlainStudyName("Wave 2.cod"), "Wave 2");
    // One rule for the design window and the data manager: only a ".cod"
    // ending is taken off, since other dots belong to a study's name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Survey 2.1", "Survey 2.1"},
        {"SURVEY.COD", "SURVEY"},
        {"  Poll  ", "Poll"},
        {"D:Poll", "Poll"},
        {"..\\..\\x", "x"},
        {"a/.", ""},
        {std::string("Po\0ll", 5), ""},
        {"Po\tll", ""},
        {".cod", ".cod"},
        {"x.cod.cod", "x.cod"},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(PlainStudyName(name), plain) << name;
    TempDir dir;
    FormFileContents c = Sample();
    // Pins the name after a full round trip: a path put into the header must not come back as one.
    c.Page.StudyName = "../../secret";
    std::string error;
    ASSERT_TRUE(WriteFormFile(dir.File("a.frm"), c, error));
    EXPECT_EQ(ReadFormFile(dir.File("a.frm")).Contents.Page.StudyName, "secret");
}

// The N sizes match 1 + Fix(2.1 x width): N1 gives 1 + 2 = 3 and N8.2 gives 1 + Fix(16.8) = 17, so
// the decimals after the point add nothing.
TEST(FormFile, FieldBlanksFollowTheFormat) {
    EXPECT_EQ(MakeFieldBlank("N3").size(), 7u);   // 1 + Fix(6.3)
    EXPECT_EQ(MakeFieldBlank("A10").size(), 26u); // 1 + 25
    EXPECT_EQ(MakeFieldBlank("N1").size(), 3u);
    EXPECT_EQ(MakeFieldBlank("N8.2").size(), 17u);
}

TEST(Backup, CopiesThePlainFilesAndTheSettings) {
    TempDir project;
    TempDir config;
    project.Write("Study.cod", "cod");
    project.Write("Study.dat", "dat");
    project.Write(".hidden", "h");
    project.Write("Old/inner.txt", "inner");
    const std::string settings = config.Write("anna.Ini", "ProjectPath = x\r\n");
    std::string error;
    ASSERT_TRUE(BackupProjectFolder(project.Path(), "Backup-03-13-2024", settings, error)) << error;
    const std::string backup = project.File("Backup-03-13-2024");
    EXPECT_EQ(Contents(backup + "/Study.cod"), "cod");
    // The settings file gets a fixed name in the backup, whatever it was called at its source.
    EXPECT_EQ(Contents(backup + "/Orvalis.ini"), "ProjectPath = x\r\n");
    EXPECT_FALSE(PathExists(backup + "/.hidden"));
    EXPECT_FALSE(PathExists(backup + "/Old"));
    // Again into the same folder: files are replaced.
    project.Write("Study.cod", "new");
    ASSERT_TRUE(BackupProjectFolder(project.Path(), "Backup-03-13-2024", settings, error));
    EXPECT_EQ(Contents(backup + "/Study.cod"), "new");
    EXPECT_FALSE(PathExists(backup + "/Backup-03-13-2024")) << "the backup is not copied into itself";
    // The backup name must be a single folder name: empty, the parent folder and either kind of
    // slash are refused.
    for (const char* bad : {"", "..", "a/b", "x\\y"})
        EXPECT_FALSE(BackupProjectFolder(project.Path(), bad, settings, error)) << bad;

    // Progress counts the files; a stop between two files ends the copy.
    TaskControl control;
    std::vector<TaskProgress> reports;
    control.SetProgressCallback([&](const TaskProgress& progress) {
        reports.push_back(progress);
        // The stop is requested from inside the callback, so the copy must look for it again
        // before it starts the next file.
        if (progress.Done == 1) control.RequestStop();
    });
    EXPECT_FALSE(BackupProjectFolder(project.Path(), "Stopped", settings, error, &control));
    EXPECT_EQ(error, "Stopped.");
    ASSERT_EQ(reports.size(), 2u);
    // The hidden file, the subfolders (the earlier backup among them) and the settings file are
    // not in the total.
    EXPECT_EQ(reports[0].Total, 2); // Study.cod and Study.dat
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(project.File("Stopped")),
                            std::filesystem::directory_iterator()),
              1)
        << "the first file was copied";
    EXPECT_FALSE(PathExists(project.File("Stopped/Orvalis.ini")));
}

namespace {

// View offsets travel with their variables through the structure edits.
TEST(ViewOffsetFollower, OffsetsMoveWithTheirVariables) {
    ResetCodebook();
    ResetCodebookEdits();
    ResetFormFields();
    NewCodeBook();
    CodebookTables& cb = Codebook();
    cb.VarCount = 4;
    for (int i = 1; i <= 4; ++i) {
        // Gives the names VB to VE, since i starts at 1. Each N1 field is one column wide, so
        // variable i also starts in column i.
        cb.VarNames[static_cast<size_t>(i)] = "V" + std::string(1, static_cast<char>('A' + i));
        cb.VarFormats[static_cast<size_t>(i)] = "N1";
        cb.VarStartColumns[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    }
    auto& offsets = FormFields().FormFieldViewOffsets;
    // Slot n belongs to variable n and slot 0 stays unused. Six slots are enough to see variable 5
    // appear after an insert and its slot clear after a delete.
    const auto set = [&](std::array<int32_t, 6> values) {
        for (size_t i = 0; i < values.size(); ++i)
            offsets[i] = values[i];
    };
    const auto now = [&] {
        return std::array<int32_t, 6>{offsets[0], offsets[1], offsets[2], offsets[3], offsets[4], offsets[5]};
    };
    {
        // The follower acts only while it is in scope; the closing brace ends its effect for the
        // last check below.
        ViewOffsetFollower follower;
        set({0, 100, 200, 300, 400, 0});
        ASSERT_TRUE(InsertVariable(2));
        // The new variable 2 starts at offset 0, and 200, 300 and 400 each move up one slot.
        EXPECT_EQ(now(), (std::array<int32_t, 6>{0, 100, 0, 200, 300, 400}));
        ASSERT_TRUE(DeleteVariable(1));
        EXPECT_EQ(now(), (std::array<int32_t, 6>{0, 0, 200, 300, 400, 0}));
        ASSERT_TRUE(MoveVariable(3, -1));
        // A move does not trade the two offsets: slots 2 and 3, which held 200 and 300, both
        // become 0, while 400 stays with variable 4.
        EXPECT_EQ(now(), (std::array<int32_t, 6>{0, 0, 0, 0, 400, 0}));
    }
    // Without a follower the edits leave the table alone.
    set({0, 100, 200, 300, 400, 0});
    ASSERT_TRUE(InsertVariable(1));
    EXPECT_EQ(now(), (std::array<int32_t, 6>{0, 100, 200, 300, 400, 0}));
    ResetCodebook();
    ResetCodebookEdits();
    ResetFormFields();
}

} // namespace
