// Copying variables to the data-entry form page, and the fields following
// the codebook's structure edits.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include "WindowTest.h"
#include "design/codebook/CodebookSetup.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/forms/DesignCopyVar.h"
#include "design/codebook/forms/FormDocumentFields.h"
#include "document/DocumentFields.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// The fixture holds a four-variable codebook and an empty text editor that stands in as the form
// page. Fields are looked up in the editor's document, so no form window is needed.
class FormCopy : public CodebookStateTest {
protected:
    void SetUp() override {
        ResetSettings();
        BuildCodebook({{"AGE", "N2", "1=Young^^2=Middle^^3=Old^^"},
                       {"Q2", "N1", "1=Yes^^2=No^^"},
                       {"Q3", "N1", "1=Yes^^2=No^^"},
                       {"CITY", "A12"}});
        CodebookTables& cb = Codebook();
        cb.VarQuestions[1] = "How old are you?";
        cb.VarQuestions[2] = "Do you agree?";
        cb.VarQuestions[3] = "Do you agree?";
        cb.VarQuestions[4] = "Where do you live?";
        form.resize(700, 500);
        form.show();
    }
    void TearDown() override {
        ResetSettings();
        CodebookStateTest::TearDown();
    }
    // Gives each field's data in the order DocumentFields lists them. For a copied variable the
    // data is its number as text, so a full page reads "1", "2", "3", "4".
    std::vector<QString> FieldData(const QTextDocument& document) const {
        std::vector<QString> data;
        for (const DocumentField& field : DocumentFields(document))
            data.push_back(field.data);
        return data;
    }

    ScopedPlatform platform;
    // Declared after platform, so the editor is destroyed while the doubles are still in place.
    QTextEdit form;
};

// OK is the step that counts: the layout goes to the settings, while the selection and the form's
// path stay in the dialog for its caller.
TEST_F(FormCopy, TheDialogStoresTheLayoutAndTheSelection) {
    DesignCopyVar dialog(nullptr, "Survey", "/data/project");
    dialog.show();
    EXPECT_EQ(dialog.Msg->text(), QStringLiteral("There are 4 variables in the codebook."));
    EXPECT_EQ(dialog.VariablesToPrint->text(), QStringLiteral("1-4"));
    // The list position itself is what gets stored, so reordering the entries would change the
    // meaning of saved settings.
    dialog.cVTFFieldPlacement->setCurrentIndex(3);
    dialog.cVTFValueLabels->setCurrentIndex(2);
    dialog.cVTFVarLabelIndent->setText(DesignCopyVar::InchesText(0.5f));
    dialog.cVTFSpaceBetween->setText(QStringLiteral("0,25")); // either separator is read
    QTest::mouseClick(dialog.CopySelected, Qt::LeftButton);
    // The typed text takes the place of the "1-4" the box opened with. It is tidied to "1-2 4":
    // the letters V, the comma and the blanks around the hyphen go.
    QTest::keyClicks(dialog.VariablesToPrint, "V1 - V2, V4");
    SaveScreenshot(&dialog, "design-copy-var");
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    EXPECT_EQ(dialog.CopyToFormSelection, "1-2 4");
    EXPECT_EQ(dialog.FormPath, "/data/project/Survey.frm");
    EXPECT_EQ(Settings().VTFFieldPlacement, 3);
    EXPECT_FLOAT_EQ(Settings().VTFVarLabelIndent, 0.5f);
    EXPECT_FLOAT_EQ(Settings().VTFSpaceBetween, 0.25f);
}

TEST_F(FormCopy, CopiedVariablesLeaveFieldsThatThePageKeeps) {
    Settings().VTFFieldPlacement = 3; // Right
    Settings().VTFValueLabels = 2;
    Settings().VTFValidCodes = -1;
    Settings().VTFValueLabels = 2;
    Settings().VTFSpaceBetween = 0.25f;
    // A result of 0 means the variable has no field yet. The copy's return value becomes v, so one
    // call that places several variables can carry the loop past them, and the check keeps a
    // variable from being copied twice.
    for (int v = 1; v <= Codebook().VarCount; ++v)
        if (FindVariableField(*form.document(), v) == 0) v = CopyVariableToForm(&form, v);
    // Q2 and Q3 share their question: one question, two fields.
    EXPECT_EQ(FieldData(*form.document()), (std::vector<QString>{"1", "2", "3", "4"}));
    EXPECT_EQ(form.toPlainText().count(QStringLiteral("Do you agree?")), 1);
    EXPECT_TRUE(form.toPlainText().contains(QStringLiteral("2=Middle")));
    SaveScreenshot(&form, "form-page-copied");

    // Written and read back, the page keeps its fields.
    QTextDocument back;
    // The fields must survive as fields, with their data, and not just as the text they show.
    ASSERT_TRUE(ReadRtf(WriteRtf(*form.document()), back).Ok);
    EXPECT_EQ(FieldData(back), (std::vector<QString>{"1", "2", "3", "4"}));

    // The fields follow the codebook: a move, an insert and a delete.
    FormDocumentObserver observer(form.document());
    // This identifies the field, not the variable. It stays the same while AGE goes from 1 to 2 by
    // the move and to 3 by the insert.
    const int ageField = FindVariableField(*form.document(), 1);
    ASSERT_TRUE(MoveVariable(1, +1));
    EXPECT_EQ(FindVariableField(*form.document(), 2), ageField);
    // The text shown on the page is renumbered too, not only the data behind it.
    EXPECT_TRUE(FindField(*form.document(), ageField)->text.contains(QStringLiteral("2")));
    ASSERT_TRUE(InsertVariable(1));
    EXPECT_EQ(FindVariableField(*form.document(), 3), ageField);
    // The inserted variable is new to the page and gets no field by itself.
    EXPECT_EQ(FindVariableField(*form.document(), 1), 0);
    ASSERT_TRUE(DeleteVariable(3));
    // Deleting AGE moves Q3 up to number 3, so a field may well be found there, but not AGE's.
    // Fields for Q2, Q3 and CITY remain.
    EXPECT_EQ(FindVariableField(*form.document(), 3) == ageField, false);
    EXPECT_EQ(FieldData(*form.document()).size(), 3u);
}

// A new user's settings come from the shipped template: the form page made
// with them shows each question's answers, code and label.
TEST_F(FormCopy, TheShippedSettingsPutTheValueLabelsOnThePage) {
    TempDir home;
    // The environment has to be set before ReadSettings, so that it finds a home without settings
    // and falls back on the shipped template.
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv share("ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR));
    ScopedEnv store("ORVALIS_SECRET_STORE", std::optional<std::string>("file"));
    // Drops a store kept from earlier, so that the next use goes by the variable set just above.
    ResetSecretStore();
    ASSERT_TRUE(ReadSettings());
    // No layout setting is assigned in this test; what appears on the page follows from the values
    // just read.
    for (int v = 1; v <= Codebook().VarCount; ++v)
        if (FindVariableField(*form.document(), v) == 0) v = CopyVariableToForm(&form, v);
    const QString page = form.toPlainText();
    for (const char* label : {"1=Young", "2=Middle", "3=Old", "1=Yes", "2=No"})
        EXPECT_TRUE(page.contains(QString::fromLatin1(label))) << label << " in " << page.toStdString();
    SaveScreenshot(&form, "form-page-shipped-settings");
    // Keeps the store used under this test's environment from being carried into the next test.
    ResetSecretStore();
}

} // namespace
