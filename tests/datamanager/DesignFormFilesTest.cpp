#include "datamanager/DesignFormFiles.h"

#include <gtest/gtest.h>

#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "datamanager/DataEntrySession.h"
#include "datamanager/StudyFixture.h"
#include "startup/Settings.h"
#include "study/FormFile.h"
#include "support/TempDir.h"
#include "support/state/ProgramState.h"

namespace {

using namespace dmtest;

// A form as the design window saves it: its header, a field table with
// entries of every size and sign, and a page with fields.
FormFileContents DesignWindowForm(const std::string& studyName) {
    FormFileContents c;
    c.Page.StudyName = studyName;
    c.Page.ViewMode = 1;
    c.Page.PageWidth = 15840;
    c.Page.PageHeight = 12240;
    c.Page.LeftMargin = 720;
    c.Count = 3;
    c.Table.FormFieldIds[1] = 1;
    c.Table.FormFieldLines[1] = 2;
    c.Table.FormFieldLefts[1] = 70000; // beyond 16 bits
    c.Table.FormFieldTops[1] = -5;
    c.Table.FormFieldWidths[1] = 32767;
    c.Table.FormFieldHeights[1] = 285;
    c.Table.FormFieldFontSizes[1] = 12;
    c.Table.FormFieldViewOffsets[1] = 123456;
    // Variable 2 has no field.
    c.Table.FormFieldIds[3] = 3;
    c.Table.FormFieldLines[3] = 1;
    c.Table.FormFieldLefts[3] = 4000;
    c.Table.FormFieldTops[3] = 1840;
    c.PageRtf = SampleForm(studyName, SampleVariables()).page;
    return c;
}

std::string Bytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    return bytes;
}

TEST(DesignFormFiles, ReadsTheDesignWindowsFormAndWritesItsCompiledForm) {
    TempDir dir;
    const FormFileContents written = DesignWindowForm("Survey 2.1");
    std::string error;
    ASSERT_TRUE(WriteFormFile(dir.File("Survey.frm"), written, error)) << error;

    DesignFormFiles files;
    FormFileContent form;
    ASSERT_TRUE(files.ReadForm(dir.File("Survey.frm"), form, error)) << error;
    EXPECT_EQ(form.header, FormHeaderText(written.Page));
    EXPECT_EQ(ParseFormHeader(form.header).studyName, "Survey 2.1");
    EXPECT_EQ(ParseFormHeader(form.header).pageWidth, 15840);
    EXPECT_EQ(form.page, written.PageRtf);
    ASSERT_EQ(form.fields.size(), 3u);
    const std::vector<FormField> expected = {
        {1, 2, 70000, -5, 32767, 285, 12, 123456},
        {},
        {3, 1, 4000, 1840, 0, 0, 0, 0},
    };
    EXPECT_EQ(form.fields, expected);

    // The compiled form: the header as read, the compiled table and page; it
    // is a file of the design window's own layout, byte for byte.
    form.fields[1] = {2, 1, 4000, 1440, 1200, 300, 10, 0};
    form.page = "{\\rtf1 compiled}";
    ASSERT_TRUE(files.WriteCompiledForm(dir.File("Survey.frc"), form, error)) << error;
    const FormReadResult compiled = ReadFormFile(dir.File("Survey.frc"));
    ASSERT_EQ(compiled.Status, FormReadStatus::Ok) << compiled.Message;
    EXPECT_EQ(compiled.Header, form.header);
    EXPECT_EQ(compiled.Contents.Count, 3);
    EXPECT_EQ(compiled.Contents.Table.FormFieldLefts[2], 4000);
    EXPECT_EQ(compiled.Contents.Table.FormFieldViewOffsets[1], 123456);
    EXPECT_EQ(compiled.Contents.PageRtf, "{\\rtf1 compiled}");
    FormFileContent again;
    ASSERT_TRUE(files.ReadForm(dir.File("Survey.frc"), again, error)) << error;
    EXPECT_EQ(again.fields, form.fields);
    EXPECT_EQ(again.header, form.header);
    const std::string frc = Bytes(dir.File("Survey.frc"));
    EXPECT_EQ(frc.size(), 100u + 2u + 3u * 22u + form.page.size());
}

// A header as another writer spaced it is kept as read, not rewritten.
TEST(DesignFormFiles, TheCompiledFormKeepsTheHeaderAsRead) {
    TempDir dir;
    std::string header = "Poll,0,100,12240,15840,1440,1440,1440,1440, RTF";
    header.resize(100, ' ');
    FormFileContent form;
    form.header = header;
    form.fields = {{1, 1, 10, 20, 30, 40, 9, 0}};
    form.page = "{\\rtf1 x}";
    DesignFormFiles files;
    std::string error;
    ASSERT_TRUE(files.WriteCompiledForm(dir.File("Poll.frc"), form, error)) << error;
    EXPECT_EQ(Bytes(dir.File("Poll.frc")).substr(0, 100), header);
    FormFileContent back;
    ASSERT_TRUE(files.ReadForm(dir.File("Poll.frc"), back, error)) << error;
    EXPECT_EQ(back.header, header);
    EXPECT_EQ(back.fields, form.fields);
}

TEST(DesignFormFiles, FormsThatCannotBeUsedAreRefusedWithTheReason) {
    TempDir dir;
    DesignFormFiles files;
    std::string error;
    FormFileContent form;
    struct Case {
        const char* name;
        std::string bytes; // empty: no file
        std::string says;
    };
    std::string older = "Survey,0,100,12240,15840,1440,1440,1440,1440,";
    older.resize(100, ' ');
    older += std::string("\0\0", 2) + "binary page";
    const std::vector<Case> cases = {
        {"missing", "", "Form file not found"},
        {"short", "Survey,", "too short"},
        {"older", older, "made by an earlier version of the program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.bytes.empty() ? dir.File(std::string(c.name) + ".frm")
                                                 : dir.Write(std::string(c.name) + ".frm", c.bytes);
        error.clear();
        EXPECT_FALSE(files.ReadForm(path, form, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The data manager shows the reason alone: no question to answer.
        EXPECT_EQ(error.find("Do you want"), std::string::npos);
    }
    // More than 2000 entries cannot be written; nothing is left behind.
    form = FormFileContent{};
    form.fields.resize(2001);
    EXPECT_FALSE(files.WriteCompiledForm(dir.File("big.frc"), form, error));
    EXPECT_FALSE(PathExists(dir.File("big.frc")));
}

// The data manager opens a data file on a form the design window's code
// wrote, finds the codebook named in its header and keys into the file.
TEST(DesignFormFiles, TheDataManagerOpensADataFileOnTheDesignWindowsForm) {
    ResetProgramState();
    TempDir dir;
    dir.Write("Survey.cod", CodebookText(SampleVariables()));
    FormFileContents c;
    c.Page.StudyName = "Survey";
    const FormFileContent sample = SampleForm("Survey", SampleVariables());
    c.Count = static_cast<int16_t>(sample.fields.size());
    for (size_t k = 0; k < sample.fields.size(); ++k) {
        c.Table.FormFieldIds[k + 1] = sample.fields[k].id;
        c.Table.FormFieldLines[k + 1] = sample.fields[k].lines;
        c.Table.FormFieldLefts[k + 1] = sample.fields[k].left;
        c.Table.FormFieldTops[k + 1] = sample.fields[k].top;
        c.Table.FormFieldWidths[k + 1] = sample.fields[k].width;
        c.Table.FormFieldHeights[k + 1] = sample.fields[k].height;
        c.Table.FormFieldFontSizes[k + 1] = sample.fields[k].fontSize;
    }
    c.PageRtf = sample.page;
    std::string error;
    ASSERT_TRUE(WriteFormFile(dir.File("Survey.frm"), c, error)) << error;
    // A compiled form newer than the form is read instead of compiling.
    ASSERT_TRUE(WriteFormFile(dir.File("Survey.frc"), c, error)) << error;

    DesignFormFiles files;
    OpenServices services;
    services.files = &files;
    DataEntrySession session;
    ASSERT_TRUE(session.OpenDataFile(dir.File("Survey.dat"), services)) << Errors().ErrorMessage;
    EXPECT_EQ(session.CodebookPath, dir.File("Survey.cod"));
    EXPECT_EQ(session.StudyName, "Survey");
    EXPECT_EQ(session.FormFields[3].lines, 1);
    EXPECT_EQ(session.FormFields[5].lines, 0); // HIDDEN has no field
    EXPECT_EQ(session.FirstField, 1);
    EXPECT_EQ(session.LastField, 7);
    session.CloseDataFile();
}

} // namespace
