/*
 * Drives the results window's Format and Insert dialogs the way a user would, by filling fields
 * and confirming, and then inspects the document behind the view. Most tests save the document as
 * RTF and open it in a second window, so a format counts as kept when it has passed through both
 * the writer and the reader. Dialogs show lengths in the user's unit, the helpers report twips and
 * Qt's formats hold pixels; 1440 twips are an inch, 20 a point and 15 a pixel. Settings and the
 * measurement unit are global and are put back after each test.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <functional>

#include "ResultsFixture.h"
#include "WindowTest.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "document/PageLayout.h"
#include "document/ParagraphFrames.h"
#include "document/ParagraphScale.h"
#include "document/RtfWriter.h"
#include "document/TableFormats.h"
#include "forms/DocumentDialogs.h"
#include "results/forms/FormatDialogs.h"
#include "results/forms/ResultsDialogs.h"
#include "results/forms/ResultsDocumentView.h"
#include "results/forms/ResultsForm.h"
#include "startup/DialogRules.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace {

// The tests lean on this wording: "Frequencies" is 11 letters long, which fixes the bold stretch
// in one of them, and the ending of the second paragraph is compared literally.
const char* const kText[] = {
    "Frequencies of satisfaction with the service",
    "The table below counts every answer given by the respondents of the survey, by the category they chose.",
    "Respondents who gave no answer are counted as missing and are left out of the percentages.",
    "Notes on the method follow the table."};

// Offers the steps the tests share: a window with known text, a trip through a file, and access to
// paragraphs by number. A new object for each test gives it a folder and platform doubles of its
// own.
class FormatDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        Settings().ProjectPath = folder.Path();
        Settings().ViewMode = 1;
        Settings().ZoomFactor = 100;
        Settings().Ruler = -1;
        Settings().ParagraphBar = -1;
        // The unit is kept apart from the settings, so resetting those does not cover it. The
        // expected field texts below are in inches.
        DialogUnits().MeasurementUnit = kUnitInches;
    }
    void TearDown() override {
        // One test switches to centimetres; without this the unit would carry over into whatever
        // runs next.
        DialogUnits().MeasurementUnit = kUnitInches;
        ResetSettings();
    }

    // An empty results window holding the four paragraphs of kText.
    std::unique_ptr<ResultsForm> Open() {
        auto form = std::make_unique<ResultsForm>(ResultsWindowRequest{});
        form->resize(1000, 700);
        form->show();
        QTextCursor cursor(form->TXTextControl1->document());
        for (size_t i = 0; i < std::size(kText); ++i) {
            // A new document already has one empty block, so a block is inserted just between
            // paragraphs. Inserting one for each text would leave a blank first paragraph.
            if (i > 0) cursor.insertBlock();
            cursor.insertText(kText[i]);
        }
        return form;
    }

    // Saves the window's document and opens it in a new window.
    std::unique_ptr<ResultsForm> Reopened(ResultsForm& form, const std::string& name) {
        // Failures are expectations, not assertions, since a function that returns a value cannot
        // use the latter; the caller gets a window in either case.
        const std::string path = folder.File(name);
        EXPECT_TRUE(SaveAndWait(form, path));
        auto other = std::make_unique<ResultsForm>(ResultsWindowRequest{});
        EXPECT_TRUE(OpenAndWait(*other, path));
        return other;
    }

    // A picture file of 120 x 80 pixels.
    QString PictureFile() {
        // At 15 twips to the pixel this is 1800 by 1200 twips, or 1.25 by 0.83 inches, the size
        // the image dialog is expected to show.
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(QColor(0x3a, 0x6e, 0xa5));
        const QString path = QString::fromStdString(folder.File("picture.png"));
        image.save(path);
        return path;
    }

    // The anchor goes to `from` and the caret to `to`. Equal positions just place the caret, which
    // several tests use to choose a paragraph.
    static void Select(ResultsDocumentView* view, int from, int to) {
        QTextCursor cursor(view->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }

    // Numbers the paragraphs from 0 and counts those with text alone, so the blank blocks that
    // come with frames and tables do not shift the index. A picture in the line counts as text.
    // The counter advances for non-empty blocks because the test for emptiness comes first; past
    // the last paragraph the result is an invalid block.
    static QTextBlock Paragraph(ResultsDocumentView* view, int index) {
        QTextBlock block = view->document()->begin();
        for (int found = 0; block.isValid(); block = block.next())
            if (!block.text().isEmpty() && found++ == index) return block;
        return {};
    }

    TempDir folder;
    ScopedPlatform platform;
};

TEST_F(FormatDialogsTest, ImageAttributesSizeAndFloatSurviveSaveAndOpen) {
    auto form = Open();
    ResultsDocumentView* view = form->TXTextControl1;
    QTextCursor caret(view->document());
    // The caret stands in front of the second paragraph's first letter, so the picture becomes
    // that paragraph's first character. This is why the paragraph's own position is also the
    // picture's.
    caret.setPosition(Paragraph(view, 1).position());
    view->setTextCursor(caret);
    ASSERT_TRUE(InsertImageFromFile(true, view, PictureFile(), 0, 0));
    const int at = Paragraph(view, 1).position();

    // The Format menu offers Image only while a picture is the current object.
    form->ResultsFormat_Click();
    EXPECT_TRUE(form->ResultsFormatImage->isEnabled());
    Select(view, 0, 3);
    form->ResultsFormat_Click();
    EXPECT_FALSE(form->ResultsFormatImage->isEnabled());
    EXPECT_FALSE(form->ResultsFormatTable->isEnabled());

    {
        // In the line of text a picture has no distances to the text.
        ImageDialog dialog(view, at);
        EXPECT_FALSE(dialog.frm3D->isEnabled());
        EXPECT_FALSE(dialog.txtLeftBorder->isEnabled());
        EXPECT_TRUE(dialog.optTextFlow[0]->isChecked());
        EXPECT_EQ(dialog.txtWidth->text(), "1.25"); // 120 pixels = 1800 twips
        // 80 pixels are 1200 twips, or 0.833 inch, shown with two decimals.
        EXPECT_EQ(dialog.txtHeight->text(), "0.83");
        EXPECT_EQ(dialog.spnScale->value(), 100);
        EXPECT_EQ(dialog.lblMeasurement[0]->text(), "inch");
        // Placed beside the text, the distances open up.
        dialog.optTextFlow[2]->setChecked(true);
        EXPECT_TRUE(dialog.frm3D->isEnabled());
        EXPECT_TRUE(dialog.txtLeftBorder->isEnabled());
        // Scale 200 % doubles both sides; the width typed keeps the proportions.
        dialog.spnScale->setValue(200);
        // 200 % turns 1800 by 1200 twips into 3600 by 2400, which is 2.50 by 1.67 inches.
        EXPECT_EQ(dialog.txtWidth->text(), "2.50");
        EXPECT_EQ(dialog.txtHeight->text(), "1.67");
        dialog.txtWidth->clear();
        // Typed key by key, because the dialog has to work out the height and scale while the
        // width is being edited. 3 inches are 4320 twips, 240 % of the original 1800, and 240 % of
        // 1200 twips is 2880, or 2 inches.
        QTest::keyClicks(dialog.txtWidth, "3");
        EXPECT_EQ(dialog.txtHeight->text(), "2.00");
        EXPECT_EQ(dialog.spnScale->value(), 240);
        // 0.25 inch becomes 360 twips and 0.10 inch becomes 144, the first and last of the four
        // distances expected below.
        dialog.txtLeftBorder->setText("0.25");
        dialog.txtBottomBorder->setText("0.10");
        SaveScreenshot(&dialog, "results-image-attributes");
        dialog.btnOk_Click();
    }
    // Floating puts the picture into a frame of its own, so its old position no longer applies and
    // it is looked up again from the caret.
    const int moved = *CurrentPicture(view->textCursor());
    const PictureAttributes expected{4320, 2880, PictureFlow::FloatRight, {360, 0, 0, 144}};
    // An assertion inside the lambda leaves just the lambda, so the rest of the test goes on. The
    // label tells which of the two documents failed.
    auto check = [&expected](const QTextDocument& document, int position, const char* where) {
        const std::optional<PictureAttributes> got = PictureAttributesAt(document, position);
        ASSERT_TRUE(got.has_value()) << where;
        EXPECT_EQ(got->width, expected.width) << where;
        EXPECT_EQ(got->height, expected.height) << where;
        EXPECT_EQ(got->flow, expected.flow) << where;
        EXPECT_EQ(got->distance, expected.distance) << where;
    };
    check(*view->document(), moved, "set");
    SaveScreenshot(form.get(), "results-window-floating-picture");

    auto other = Reopened(*form, "picture.rtf");
    // A floating picture is found by way of its frame, and the first position inside that frame is
    // the picture itself.
    QTextFrame* frame = nullptr;
    for (QTextFrame* child : other->TXTextControl1->document()->rootFrame()->childFrames())
        if (IsPictureFrame(child)) frame = child;
    ASSERT_NE(frame, nullptr);
    check(*other->TXTextControl1->document(), frame->firstPosition(), "reopened");
    {
        // In centimetres 360 twips read 0.63 cm; Cancel changes nothing.
        DialogUnits().MeasurementUnit = kUnitCentimetres;
        // The whole document is taken as RTF text, so any change that Cancel let through would
        // show, not just one in the distances.
        const std::string before = WriteRtf(*other->TXTextControl1->document());
        ImageDialog dialog(other->TXTextControl1, frame->firstPosition());
        EXPECT_EQ(dialog.txtLeftBorder->text(), "0.63");
        EXPECT_EQ(dialog.lblMeasurement[3]->text(), "cm");
        // A value that would be plain to see if it reached the document; it is entered just to be
        // thrown away.
        dialog.txtLeftBorder->setText("5");
        dialog.btnCancel->click();
        EXPECT_EQ(WriteRtf(*other->TXTextControl1->document()), before);
    }
    {
        // Back into the line: the frame goes, the picture stays in its paragraph.
        ImageDialog dialog(other->TXTextControl1, frame->firstPosition());
        dialog.optTextFlow[0]->setChecked(true);
        dialog.btnOk_Click();
    }
    for (QTextFrame* child : other->TXTextControl1->document()->rootFrame()->childFrames())
        EXPECT_FALSE(IsPictureFrame(child));
    // The picture appears in the text as the object replacement character. Finding it at the start
    // and the old ending behind it shows that picture and words share one paragraph again.
    EXPECT_TRUE(Paragraph(other->TXTextControl1, 1).text().startsWith(QChar::ObjectReplacementCharacter));
    EXPECT_TRUE(Paragraph(other->TXTextControl1, 1).text().endsWith("by the category they chose."));
}

TEST_F(FormatDialogsTest, InsertedFixedPictureFloatsAndObjectsAreRefused) {
    auto form = Open();
    ResultsDocumentView* view = form->TXTextControl1;
    const QString text = view->toPlainText();
    // Works at the caret, where the view has been left since it was opened, and must return true
    // for a readable picture.
    ASSERT_TRUE(form->InsertFixedImageFile(PictureFile()));
    int frames = 0;
    for (QTextFrame* child : view->document()->rootFrame()->childFrames())
        if (IsPictureFrame(child)) {
            ++frames;
            EXPECT_EQ(child->frameFormat().position(), QTextFrameFormat::FloatLeft);
        }
    EXPECT_EQ(frames, 1);
    // The text is all still there, and one undo takes the picture away again.
    QString shown = view->toPlainText();
    // The picture adds its placeholder character and its frame a blank line. With the one removed
    // and the other collapsed, the original text must remain.
    shown.remove(QChar::ObjectReplacementCharacter);
    shown.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    EXPECT_EQ(shown.trimmed(), text);
    // A single step must undo the frame and the picture together, so the insertion has to be one
    // edit block.
    view->document()->undo();
    EXPECT_EQ(view->toPlainText(), text);

    // A file that is no picture is reported and nothing changes.
    const std::string notPicture = folder.File("note.png");
    // The ending says PNG while the content is plain text, so the refusal must come from reading
    // the file and not from its name.
    ASSERT_TRUE(ReplaceFile(notPicture, "not a picture"));
    EXPECT_FALSE(form->InsertFixedImageFile(QString::fromStdString(notPicture)));
    // rfind from position 0 matches at the beginning alone; the rest of the message is left open
    // here.
    EXPECT_EQ(platform.messages.Last().text.rfind("Cannot Insert image: ", 0), 0u);
    EXPECT_EQ(view->toPlainText(), text);

    // With no picture on the clipboard there is no object to insert.
    QGuiApplication::clipboard()->clear();
    form->InsertObject();
    EXPECT_EQ(platform.messages.Last().text, std::string(kNoObjectInsertion));
    EXPECT_EQ(view->toPlainText(), text);
}

TEST_F(FormatDialogsTest, InsertObjectTakesTheClipboardsPicture) {
    auto form = Open();
    ResultsDocumentView* view = form->TXTextControl1;
    QImage copied(30, 30, QImage::Format_RGB32);
    copied.fill(QColor(20, 120, 60));
    QGuiApplication::clipboard()->setImage(copied);
    // Counts the pictures in the document and, apart from that, those in a frame that floats left.
    // A floating picture is counted in both numbers, because the walk over the blocks passes
    // through frames too: one floating and one in the line give {2, 1}.
    const auto pictures = [view] {
        int count = 0, floating = 0;
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) ++count;
        for (QTextFrame* child : view->document()->rootFrame()->childFrames())
            if (IsPictureFrame(child) && child->frameFormat().position() == QTextFrameFormat::FloatLeft)
                ++floating;
        return std::pair{count, floating};
    };
    // Remembered so that the two successful insertions can be shown to have raised no message.
    const size_t messages = platform.messages.Shown().size();
    form->InsertObject(false); // floats like a fixed picture file
    EXPECT_EQ(pictures(), (std::pair{1, 1}));
    form->InsertObject(true); // in the line at the caret
    EXPECT_EQ(pictures(), (std::pair{2, 1}));
    EXPECT_EQ(platform.messages.Shown().size(), messages);

    QGuiApplication::clipboard()->clear();
    form->InsertObject(false);
    EXPECT_EQ(platform.messages.Last().text, std::string(kNoPictureOnClipboard));
    // The refused insertion must leave both counts as they were.
    EXPECT_EQ(pictures(), (std::pair{2, 1}));
}

TEST_F(FormatDialogsTest, ParagraphFramesDialogReadsAndSetsTheFrame) {
    auto form = Open();
    ResultsDocumentView* view = form->TXTextControl1;
    // Saving first clears the changed mark. Otherwise typing the text would have set it already,
    // and the later check could not show that the frame does so.
    ASSERT_TRUE(SaveAndWait(*form, folder.File("plain.rtf")));
    ASSERT_FALSE(form->ResultsDocumentChanged());
    // Paragraphs 2 and 3 selected.
    Select(view, Paragraph(view, 1).position() + 4, Paragraph(view, 2).position() + 4);
    {
        // The selection begins and ends inside its two paragraphs; a frame applies to paragraphs
        // as wholes, so that is enough to take them in.
        FramesDialog dialog(view);
        // No frame yet: nothing ticked, the lists empty.
        for (QCheckBox* box : {dialog.chkLeft, dialog.chkRight, dialog.chkTop, dialog.chkBottom,
                               dialog.chkTabLines, dialog.chkConnectedFrames, dialog.chkDoubleLines})
            EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(dialog.cboLineWidth->currentText(), "");
        EXPECT_EQ(dialog.cboLineWidth->count(), 12);
        EXPECT_EQ(dialog.cboTextDistance->count(), 13);
        // The entries are padded to line up, so a one-digit width carries a leading space, as do
        // the texts set below.
        EXPECT_EQ(dialog.cboLineWidth->itemText(2), " 3 pt");
        for (QCheckBox* box :
             {dialog.chkLeft, dialog.chkRight, dialog.chkTop, dialog.chkBottom, dialog.chkConnectedFrames})
            box->setChecked(true);
        // At 20 twips to the point, 2 pt and 4 pt are the 40 and 80 expected in the frame.
        dialog.cboLineWidth->setEditText(" 2 pt");
        dialog.cboTextDistance->setEditText(" 4 pt");
        SaveScreenshot(&dialog, "results-paragraph-frames");
        dialog.cmdOK_Click();
    }
    QTextCursor probe(view->document());
    probe.setPosition(Paragraph(view, 2).position());
    // Two steps: find the frame around the cursor, then read the line and distance settings from
    // it. The optional is empty where there is no paragraph frame.
    const std::optional<ParagraphFrame> set = ParagraphFrameOf(CurrentParagraphFrame(probe));
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(*set, (ParagraphFrame{kFrameSides | kFrameConnected, 40, 80}));
    // A frame is a change the save question asks about.
    EXPECT_TRUE(form->ResultsDocumentChanged());
    probe.setPosition(Paragraph(view, 0).position());
    // The first paragraph was outside the selection, so it must not have been drawn into the
    // frame.
    EXPECT_EQ(CurrentParagraphFrame(probe), nullptr);
    SaveScreenshot(form.get(), "results-window-paragraph-frame");

    // Opened again, the dialog shows the frame; the text-distance edits follow the rules
    // of the lists, and an emptied line width keeps the width.
    auto other = Reopened(*form, "frames.rtf");
    ResultsDocumentView* reopened = other->TXTextControl1;
    QTextCursor inFrame(reopened->document());
    inFrame.setPosition(Paragraph(reopened, 1).position() + 2);
    reopened->setTextCursor(inFrame);
    struct Case {
        const char* width;
        const char* distance;
        bool doubleLines;
        ParagraphFrame expected;
    };
    // The cases build on one another in the same document. The empty width of the first keeps the
    // 40 twips already there, so it has to come before the others change it. A distance of -3 or
    // an empty one ends at 0. The width is held between 1 and 12 points: "0 pt" gives 20 twips and
    // "20 pt" gives 240.
    const Case cases[] = {
        {"", "-3", true, {kFrameSides | kFrameConnected | kFrameDouble, 40, 0}},
        {"0 pt", "", false, {kFrameSides | kFrameConnected, 20, 0}},
        {"20 pt", "12 pt", false, {kFrameSides | kFrameConnected, 240, 240}},
    };
    bool first = true;
    for (const Case& c : cases) {
        FramesDialog dialog(reopened);
        // The frame that was saved can be seen just once, before the first case overwrites it.
        if (first) {
            EXPECT_TRUE(dialog.chkLeft->isChecked() && dialog.chkRight->isChecked() &&
                        dialog.chkTop->isChecked() && dialog.chkBottom->isChecked() &&
                        dialog.chkConnectedFrames->isChecked());
            EXPECT_FALSE(dialog.chkTabLines->isChecked() || dialog.chkDoubleLines->isChecked());
            EXPECT_EQ(dialog.cboLineWidth->currentText(), " 2 pt");
            EXPECT_EQ(dialog.cboTextDistance->currentText(), " 4 pt");
            first = false;
        }
        dialog.cboLineWidth->setEditText(c.width);
        dialog.cboTextDistance->setEditText(c.distance);
        dialog.chkDoubleLines->setChecked(c.doubleLines);
        dialog.cmdOK_Click();
        // A fresh cursor is placed by paragraph number, so the check does not depend on where the
        // dialog left the caret.
        QTextCursor at(reopened->document());
        at.setPosition(Paragraph(reopened, 1).position());
        const std::optional<ParagraphFrame> got = ParagraphFrameOf(CurrentParagraphFrame(at));
        ASSERT_TRUE(got.has_value()) << c.width << "/" << c.distance;
        EXPECT_EQ(*got, c.expected) << c.width << "/" << c.distance;
    }
    // All sides cleared takes the frame away.
    {
        // The option for connected frames stays ticked; without any side there is still nothing to
        // draw, so the frame itself has to go while its text stays.
        FramesDialog dialog(reopened);
        for (QCheckBox* box : {dialog.chkLeft, dialog.chkRight, dialog.chkTop, dialog.chkBottom})
            box->setChecked(false);
        dialog.cmdOK_Click();
    }
    EXPECT_TRUE(reopened->document()->rootFrame()->childFrames().isEmpty());
    EXPECT_EQ(reopened->toPlainText(), view->toPlainText());
}

TEST_F(FormatDialogsTest, CharacterAndParagraphDialogsChangeOnlyWhatIsSet) {
    auto form = Open();
    ResultsDocumentView* view = form->TXTextControl1;
    // Half of the first paragraph bold, the second paragraph indented.
    QTextCursor bold(view->document());
    // Covers the 11 letters of "Frequencies", so the first paragraph is part bold and part plain.
    bold.setPosition(0);
    bold.setPosition(11, QTextCursor::KeepAnchor);
    QTextCharFormat strong;
    strong.setFontWeight(QFont::Bold);
    bold.mergeCharFormat(strong);
    QTextCursor indent(Paragraph(view, 1));
    QTextBlockFormat indented;
    // Qt's margins are in pixels: 1440 twips / 15 = 96 pixels, one inch.
    indented.setLeftMargin(1440 / 15.0);
    indent.mergeBlockFormat(indented);

    // The length of a block includes its separator; one is taken off so that the selection ends
    // with the paragraph's last letter.
    Select(view, 0, Paragraph(view, 0).length() - 1);
    {
        CharacterDialog dialog(view);
        // The tick box has three states, and the half-ticked one stands for a selection that is
        // partly bold. Left alone, it must not change either part, which is checked after
        // reopening.
        EXPECT_EQ(dialog.chkBold->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(dialog.chkItalic->checkState(), Qt::Unchecked);
        EXPECT_TRUE(dialog.optPosition[0]->isChecked());
        dialog.chkItalic->setChecked(true);
        dialog.cboSize->setEditText("14");
        // The position is changed and changed back, so the dialog has to judge by the final choice
        // rather than by the fact that an option was touched.
        dialog.optPosition[1]->setChecked(true);
        dialog.optPosition[0]->setChecked(true); // back to normal: nothing to set
        SaveScreenshot(&dialog, "results-character");
        dialog.btnOk_Click();
    }
    // Starts in the indented paragraph and ends three letters into the next one, so the dialog
    // sees two paragraphs with different left indents.
    Select(view, Paragraph(view, 1).position(), Paragraph(view, 2).position() + 3);
    {
        ParagraphDialog dialog(view);
        // The two paragraphs differ in their left indent only.
        EXPECT_EQ(dialog.txtLeftIndent->text(), "");
        // An empty field, as for the left indent, means that the paragraphs disagree, while a
        // value they share is shown. Fields left empty are not written back.
        EXPECT_EQ(dialog.txtRightIndent->text(), "0.00");
        EXPECT_EQ(dialog.cboAlignment->currentText(), "Left");
        EXPECT_EQ(dialog.lblMeasurement[0]->text(), "inch");
        dialog.cboAlignment->setCurrentIndex(3);
        // 0.50 inch is 720 twips and -0.25 inch is -360, a first line hanging out to the left.
        dialog.txtSpaceBefore->setText("0.50");
        dialog.txtFirstIndent->setText("-0.25");
        dialog.chkPageBreakBefore->setChecked(true);
        SaveScreenshot(&dialog, "results-paragraph");
        dialog.btnOk_Click();
    }
    auto other = Reopened(*form, "character.rtf");
    ResultsDocumentView* reopened = other->TXTextControl1;
    // Character: the bold half stays bold, the rest plain; all italic at 14 points.
    QTextCursor at(reopened->document());
    // A cursor's character format is that of the character before it. Position 11 therefore still
    // reads the last bold letter, and 20 reads a plain one.
    for (int position : {1, 11, 20}) {
        at.setPosition(position);
        EXPECT_EQ(at.charFormat().fontWeight() >= QFont::DemiBold, position <= 11) << position;
        EXPECT_TRUE(at.charFormat().fontItalic()) << position;
        EXPECT_EQ(at.charFormat().fontPointSize(), 14) << position;
        EXPECT_EQ(at.charFormat().verticalAlignment(), QTextCharFormat::AlignNormal) << position;
    }
    // One past the start, so that the format read is that of this paragraph's first letter.
    at.setPosition(Paragraph(reopened, 1).position() + 1);
    EXPECT_FALSE(at.charFormat().fontItalic());
    // Paragraph: both justified, with the space and first-line indent; the left indents as they were.
    const int lefts[2] = {1440, 0};
    for (int i = 0; i < 2; ++i) {
        const QTextBlockFormat f = Paragraph(reopened, i + 1).blockFormat();
        EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify) << i;
        EXPECT_EQ(std::lround(f.topMargin() * 15), 720) << i;
        EXPECT_EQ(std::lround(f.textIndent() * 15), -360) << i;
        EXPECT_EQ(std::lround(f.leftMargin() * 15), lefts[i]) << i;
    }
    // Two paragraphs now begin with a page break, which makes three pages.
    EXPECT_EQ(reopened->PageCount(), 3);
    const QTextBlockFormat untouched = Paragraph(reopened, 3).blockFormat();
    EXPECT_EQ(untouched.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(untouched.topMargin(), 0);
}

// At a zoom the Paragraph dialog, copying and pasting deal in the
// paragraphs' own indents, not the zoomed ones the view lays out.
TEST_F(FormatDialogsTest, IndentsKeepTheirLengthAtAnyZoom) {
    auto form = Open();
    ResultsDocumentView* view = form->TXTextControl1;
    QTextCursor indent(Paragraph(view, 1));
    QTextBlockFormat indented;
    indented.setLeftMargin(1440 / 15.0);
    // Together with the margin above: 1440 / 15 = 96 pixels of indent and -360 / 15 = -24 for the
    // first line.
    indented.setTextIndent(-360 / 15.0);
    indent.mergeBlockFormat(indented);
    // The text of the zoom box has no effect on its own; ApplyZoomBox carries it over to the view.
    form->cboZoom->setEditText("200");
    form->ApplyZoomBox();
    ASSERT_EQ(view->Zoom(), 200);
    // The view stores margins already multiplied by the zoom. UnscaledParagraph takes that out
    // again, so the results can be compared with the lengths that were set, whatever the zoom.
    const auto twips = [view](int index) {
        const QTextBlockFormat own = UnscaledParagraph(Paragraph(view, index).blockFormat());
        return std::vector<long>{std::lround(own.leftMargin() * 15), std::lround(own.textIndent() * 15)};
    };
    EXPECT_EQ(twips(1), (std::vector<long>{1440, -360}));

    Select(view, Paragraph(view, 1).position(), Paragraph(view, 1).position());
    {
        ParagraphDialog dialog(view);
        // The field shows the paragraph's own inch; at 200 % the margin in the layout is twice as
        // wide.
        EXPECT_EQ(dialog.txtLeftIndent->text(), "1.00");
        EXPECT_EQ(dialog.txtFirstIndent->text(), "-0.25");
        dialog.txtLeftIndent->setText("0.50");
        dialog.btnOk_Click();
    }
    // Half an inch is 720 twips. The first-line indent was not edited and must not be scaled by
    // the way through the dialog.
    EXPECT_EQ(twips(1), (std::vector<long>{720, -360}));

    // The paragraph copied at 200 % and pasted at 75 %: the same half inch.
    // (From the end of the paragraph before it, so that the paste makes a
    // paragraph of its own rather than joining the one at the caret.)
    Select(view, Paragraph(view, 1).position() - 1,
           Paragraph(view, 1).position() + Paragraph(view, 1).length() - 1);
    view->copy();
    form->cboZoom->setEditText("75");
    form->ApplyZoomBox();
    // Pasting at the end puts the copy behind the four original paragraphs, where it has the index
    // 4.
    view->moveCursor(QTextCursor::End);
    view->paste();
    ASSERT_EQ(Paragraph(view, 4).text(), QString(kText[1]));
    EXPECT_EQ(twips(4), (std::vector<long>{720, -360}));
    // 720 twips are 48 pixels, and 48 * 0.75 = 36. The view lays out the zoomed margin while the
    // paragraph's own length stays the same.
    EXPECT_NEAR(Paragraph(view, 4).blockFormat().leftMargin(), 48.0 * 0.75, 1e-6) << "shown at 75 %";

    // Saved at 75 %: the file holds both paragraphs' own indents.
    const std::string path = folder.File("zoomed.rtf");
    ASSERT_TRUE(SaveAndWait(*form, path));
    std::string rtf;
    ASSERT_TRUE(ReadWholeFile(path, rtf));
    size_t count = 0;
    // Searches for both control words together, with the space that ends the second. Two hits are
    // the paragraph that was copied and its copy; a zoomed length written to the file would spoil
    // the match.
    for (size_t at = rtf.find("\\li720\\fi-360 "); at != std::string::npos;
         at = rtf.find("\\li720\\fi-360 ", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << rtf;
}

TEST_F(FormatDialogsTest, LineSpacingIsSetAndKeptInTheFile) {
    auto form = Open();
    ResultsDocumentView* view = form->TXTextControl1;
    // Paragraph n gets choice n; the length is read in the user's unit (inches).
    struct Case {
        // The number is the index in the dialog's line spacing list. Choices 1 and 2 are multiples
        // of a line, 3 sets a least height and 4 an exact one.
        int choice;
        const char* length;
        QTextBlockFormat::LineHeightTypes type;
        // A proportional height is a percentage. The other two come from inches: 0.25 * 1440 = 360
        // and 0.2 * 1440 = 288.
        long height; // percent, or twips
    } cases[] = {{1, "", QTextBlockFormat::ProportionalHeight, 150},
                 {2, "", QTextBlockFormat::ProportionalHeight, 200},
                 {3, "0.25", QTextBlockFormat::MinimumHeight, 360},
                 {4, "0.2", QTextBlockFormat::FixedHeight, 288}};
    for (int i = 0; i < 4; ++i) {
        Select(view, Paragraph(view, i).position(), Paragraph(view, i).position());
        ParagraphDialog dialog(view);
        // Each round handles a paragraph not yet touched, so the dialog must begin with single
        // spacing whatever the round before has set.
        EXPECT_EQ(dialog.cboLineSpacing->currentText(), "Single");
        EXPECT_FALSE(dialog.txtLineSpacing->isEnabled());
        dialog.cboLineSpacing->setCurrentIndex(cases[i].choice);
        // A length has a meaning for the last two choices alone, so the field opens for these and
        // stays shut for the multiples.
        EXPECT_EQ(dialog.txtLineSpacing->isEnabled(), cases[i].choice >= 3);
        dialog.txtLineSpacing->setText(cases[i].length);
        if (i == 3) SaveScreenshot(&dialog, "results-paragraph-line-spacing");
        dialog.btnOk_Click();
    }
    auto other = Reopened(*form, "spacing.rtf");
    ResultsDocumentView* reopened = other->TXTextControl1;
    for (int i = 0; i < 4; ++i) {
        const QTextBlockFormat f = Paragraph(reopened, i).blockFormat();
        EXPECT_EQ(f.lineHeightType(), cases[i].type) << i;
        // Qt keeps a least or exact height in pixels, so 24 pixels * 15 = 360 twips, while a
        // percentage is compared as it stands.
        const double scale = cases[i].choice >= 3 ? 15.0 : 1.0;
        EXPECT_EQ(std::lround(f.lineHeight() * scale), cases[i].height) << i;
    }
    EXPECT_EQ(Paragraph(reopened, 4).blockFormat().lineHeightType(), QTextBlockFormat::SingleHeight);

    // The dialog shows what the file holds; paragraphs that differ show no choice and keep theirs.
    Select(reopened, Paragraph(reopened, 3).position(), Paragraph(reopened, 3).position());
    {
        ParagraphDialog dialog(reopened);
        EXPECT_EQ(dialog.cboLineSpacing->currentText(), "Exactly");
        EXPECT_EQ(dialog.txtLineSpacing->text(), "0.20");
    }
    Select(reopened, Paragraph(reopened, 0).position(), Paragraph(reopened, 1).position() + 1);
    {
        ParagraphDialog dialog(reopened);
        // One paragraph is at 150 % and the other at 200 %, so the list shows nothing. Confirming
        // the dialog in that state must leave both heights alone.
        EXPECT_EQ(dialog.cboLineSpacing->currentIndex(), -1);
        dialog.btnOk_Click();
    }
    EXPECT_EQ(std::lround(Paragraph(reopened, 0).blockFormat().lineHeight()), 150);
    EXPECT_EQ(std::lround(Paragraph(reopened, 1).blockFormat().lineHeight()), 200);
}

// Insert Table with the caret in a cell nests the new table in that cell,
// over the cell's width, and the file keeps it there.
TEST_F(FormatDialogsTest, ATableInsertedInACellFitsTheCell) {
    auto form = Open();
    ResultsDocumentView* view = form->TXTextControl1;
    view->moveCursor(QTextCursor::End);
    {
        TableDialog dialog(view); // 2 by 2 over the page
        dialog.btnOk_Click();
    }
    // After the dialog the caret stands inside the new table, which makes this the way to get hold
    // of it.
    QTextTable* outer = view->textCursor().currentTable();
    ASSERT_NE(outer, nullptr);
    view->setTextCursor(outer->cellAt(0, 1).firstCursorPosition());
    {
        TableDialog dialog(view);
        dialog.cboColumns->setEditText("3");
        dialog.btnOk_Click();
    }
    // currentTable gives the innermost table around the caret, so after the second dialog it has
    // to be the nested one.
    QTextTable* inner = view->textCursor().currentTable();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->parentFrame(), outer);
    EXPECT_EQ(inner->columns(), 3);
    // Three columns over the 3.25 inch cell less its two gaps: 4464 twips.
    EXPECT_EQ(ColumnWidth(*inner, 0) + ColumnWidth(*inner, 1) + ColumnWidth(*inner, 2), 4464 / 3 * 3);
    inner->cellAt(1, 2).firstCursorPosition().insertText("nested");
    SaveScreenshot(form.get(), "results-window-table-in-cell");

    auto other = Reopened(*form, "nested.rtf");
    // The root frame's direct children include just the outer table; the nested one is a child of
    // that, so it has to be looked for inside the cell.
    QTextTable* read = nullptr;
    for (QTextFrame* child : other->TXTextControl1->document()->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(child)) read = t;
    ASSERT_NE(read, nullptr);
    QTextTable* readInner = nullptr;
    const QTextTableCell holder = read->cellAt(0, 1);
    // A cell's iterator steps over blocks and child frames alike. For a block the frame is null,
    // and the cast passes that on as null.
    for (auto it = holder.begin(); !it.atEnd(); ++it)
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame())) readInner = t;
    ASSERT_NE(readInner, nullptr);
    EXPECT_EQ(readInner->columns(), 3);
    EXPECT_EQ(readInner->cellAt(1, 2).firstCursorPosition().block().text(), "nested");
    EXPECT_EQ(ColumnWidth(*readInner, 1), 4464 / 3);
}

TEST_F(FormatDialogsTest, TablesInsertedAndChangedKeepTheirLinesAndWidths) {
    auto form = Open();
    ResultsDocumentView* view = form->TXTextControl1;
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    {
        TableDialog dialog(view);
        dialog.cboRows->setEditText("3");
        dialog.btnOk_Click();
    }
    QTextTable* table = view->textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    table->cellAt(0, 0).firstCursorPosition().insertText("Category");
    table->cellAt(0, 1).firstCursorPosition().insertText("Count");
    // The cells of the first row, both columns.
    QTextCursor cells = table->cellAt(0, 0).firstCursorPosition();
    // The cursor reaches from the first cell into the second, which Qt treats as a selection of
    // whole cells. The dialog then works on both cells of the row.
    cells.setPosition(table->cellAt(0, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    view->setTextCursor(cells);
    form->ResultsFormat_Click();
    EXPECT_TRUE(form->ResultsFormatTable->isEnabled());
    {
        TableAttributesDialog dialog(view);
        // A fresh two-column table fills the text width: 6.5 / 2 = 3.25 inches.
        EXPECT_EQ(dialog.txtColumnWidth->text(), "3.25"); // 6.5 inches between the margins, two columns
        // The gap of 108 twips is 0.075 inch, shown rounded to two decimals; the file keeps 108,
        // as the check after reopening confirms.
        EXPECT_EQ(dialog.txtCellGap->text(), "0.08");
        for (QCheckBox* box : {dialog.chkTop, dialog.chkLeft, dialog.chkBottom, dialog.chkRight})
            EXPECT_EQ(box->checkState(), Qt::Checked);
        // 0.75 pt is 15 twips, the width the cells outside the selection must still have at the
        // end.
        EXPECT_EQ(dialog.cboLineWidth->currentText(), "0.75 pt");
        // 2 inches are 2880 twips. A width belongs to the column, so it holds for all three rows
        // although just the first is selected.
        dialog.txtColumnWidth->setText("2.00"); // both selected columns
        dialog.chkLeft->setChecked(false);
        dialog.chkRight->setChecked(false);
        dialog.cboLineWidth->setEditText("2 pt");
        SaveScreenshot(&dialog, "results-table-attributes");
        dialog.btnOk_Click();
    }
    SaveScreenshot(form.get(), "results-window-table");
    auto other = Reopened(*form, "table.rtf");
    QTextTable* read = nullptr;
    for (QTextFrame* child : other->TXTextControl1->document()->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(child)) read = t;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->rows(), 3);
    EXPECT_EQ(read->columns(), 2);
    EXPECT_EQ(ColumnWidth(*read, 0), 2880);
    EXPECT_EQ(ColumnWidth(*read, 1), 2880);
    EXPECT_EQ(CellGap(*read), 108);
    struct Expect {
        int row, column, sides, width;
    };
    // The selected row has lost its left and right lines and has the others at 2 pt, or 40 twips.
    // The rows below keep four lines of 15 twips, so a change to one cell must not spread to its
    // neighbours, even along the edge they share.
    const Expect expects[] = {
        {0, 0, kCellTop | kCellBottom, 40},
        {0, 1, kCellTop | kCellBottom, 40},
        {1, 0, kCellTop | kCellLeft | kCellBottom | kCellRight, 15},
        {2, 1, kCellTop | kCellLeft | kCellBottom | kCellRight, 15},
    };
    for (const Expect& e : expects) {
        int width = 0;
        // The return value is the set of sides that have a line; the width comes back through the
        // pointer.
        EXPECT_EQ(CellBorders(*read, e.row, e.column, &width), e.sides) << e.row << "," << e.column;
        EXPECT_EQ(width, e.width) << e.row << "," << e.column;
    }
    EXPECT_EQ(read->cellAt(0, 0).firstCursorPosition().block().text(), "Category");
}

TEST_F(FormatDialogsTest, FormatMenuOpensEachDialogOnTheDocument) {
    auto form = Open();
    ResultsDocumentView* view = form->TXTextControl1;
    Select(view, 0, 5);
    struct Case {
        // A pointer to the menu command, so the same loop can run each one on the form.
        void (ResultsForm::*command)();
        const char* title;
    };
    const Case cases[] = {
        {&ResultsForm::FormatCharacter, "Character"},
        {&ResultsForm::FormatParagraph, "Paragraph"},
        {&ResultsForm::FormatParagraphFrames, "Paragraph Frames"},
    };
    for (const Case& c : cases) {
        QString seen;
        // Set up before the command is called, because a modal dialog does not return until it is
        // closed. The handler notes the title and rejects the dialog, so nothing is applied to the
        // document.
        WhenModalShows([&seen](QWidget* dialog) {
            seen = dialog->windowTitle();
            static_cast<QDialog*>(dialog)->reject();
        });
        (form.get()->*c.command)();
        EXPECT_EQ(seen, c.title);
    }
    // Without a picture or table at the caret the two commands show nothing.
    const std::string before = WriteRtf(*view->document());
    form->FormatImage();
    form->FormatTable();
    EXPECT_EQ(WriteRtf(*view->document()), before);
}

// Where the character at a position is laid out: its left edge and its
// line's top, in the layout's own unit.
using PlaceOfCharacter = std::function<QPointF(int)>;

// Adds the place of the line within its block to the place of the block in the document. The
// position is made relative to the block first, since QTextLine counts from the block's start. A
// block without a laid-out line falls back to its own corner.
QPointF PlaceInLayout(const QTextDocument& document, int position) {
    const QTextBlock block = document.findBlock(position);
    const QRectF rect = document.documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid()) return rect.topLeft();
    return {rect.left() + line.cursorToX(position - block.position()), rect.top() + line.y()};
}

// What is wrong with the flow of `text`, laid out from `from` on, beside a
// picture whose room (its distances included) is `picture`: a word broken over
// two lines, or a letter on the picture. Empty when nothing is.
std::string FlowFault(const QString& text, int from, const PlaceOfCharacter& place, const QRectF& picture) {
    // Checks each letter and reports the first fault. The picture is taken to stand to the left of
    // the text, so a letter lies on it when its line starts level with the picture and the letter
    // is left of its right edge. Half a unit of tolerance absorbs rounding.
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) continue;
        const QPointF at = place(from + i);
        if (at.y() + 0.5 >= picture.top() && at.y() < picture.bottom() - 0.5 &&
            at.x() < picture.right() - 0.5)
            return "'" + text.mid(i, 12).toStdString() + "' lies on the picture";
        // Two neighbouring letters without a space between them must share a line. A different
        // height means the word was broken.
        if (i > 0 && !text[i - 1].isSpace() && std::abs(place(from + i - 1).y() - at.y()) > 0.5) {
            // For the message, goes back to the space before the letter; in the first word
            // lastIndexOf gives -1, so the word starts at 0. In the last word no space follows,
            // the length turns negative, and mid then takes the rest of the text.
            const qsizetype start = text.lastIndexOf(QLatin1Char(' '), i) + 1;
            return "the word '" + text.mid(start, text.indexOf(QLatin1Char(' '), i) - start).toStdString() +
                   "' is broken over two lines";
        }
    }
    return {};
}

// The menu item of a window along its captions ("&" left out).
QAction* MenuAction(QWidget* window, const QStringList& path) {
    // Walks down one level for each caption, beginning with the menu bar. A caption that is not
    // found, or one in the middle of the path without a submenu, ends the search with null.
    QList<QAction*> actions;
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        actions = bar->actions();
    for (qsizetype depth = 0; depth < path.size(); ++depth) {
        QAction* found = nullptr;
        for (QAction* action : actions)
            if (action->text().remove(QLatin1Char('&')) == path[depth]) found = action;
        // Covers both ends of the search: null for a missing caption, and the action itself at the
        // last level, where no submenu is needed.
        if (!found || depth + 1 == path.size()) return found;
        if (!found->menu()) return nullptr;
        actions = found->menu()->actions();
    }
    return nullptr;
}

TEST_F(FormatDialogsTest, FixedPictureLeavesTheTextBesideItWholeWordsOrSendsItBelow) {
    const QString paragraph = QStringLiteral(
        "Line one of the report says how the respondents were chosen. Questionnaires were mailed to "
        "households drawn at random from the register; nonrespondents received two reminders, and "
        "replies that arrived after the closing date were kept apart. Weights bring the sample back to "
        "the population's proportions of age, sex and region.");
    const QString after = QStringLiteral("The tables follow.");
    struct Case {
        int width; // pixels of the picture
        bool caretInMiddle;
        bool beside; // the paragraph's first line beside the picture (or below it)
    };
    // A narrow picture, half the text's width, one leaving room for short words
    // only, one nearly as wide as the text, one wider.
    const Case cases[] = {{60, false, true},   {312, true, true},  {530, true, true},
                          {600, false, false}, {600, true, false}, {900, true, false}};
    // The text is 6.5 inches or 624 pixels wide, and the picture claims 9.6 pixels beyond its own
    // width. At 530 pixels some 84 remain, enough for short words. At 600 just 14 remain, so the
    // paragraph must move below the picture, as it must for 900.
    for (const Case& c : cases) {
        SCOPED_TRACE("picture " + std::to_string(c.width) + " pixels wide");
        auto form = std::make_unique<ResultsForm>(ResultsWindowRequest{});
        form->resize(1000, 700);
        form->show();
        ResultsDocumentView* view = form->TXTextControl1;
        QTextCursor cursor(view->document());
        cursor.insertText(paragraph);
        cursor.insertBlock();
        cursor.insertText(after);
        // The caret is put at the start or in the middle of the paragraph. The picture is expected
        // in front of the whole paragraph in both cases, so a caret inside a sentence must not
        // split it.
        cursor.setPosition(c.caretInMiddle ? static_cast<int>(paragraph.indexOf("register")) : 0);
        view->setTextCursor(cursor);
        QImage image(c.width, 120, QImage::Format_RGB32);
        image.fill(QColor(0x3a, 0x6e, 0xa5));
        const QString path = QString::fromStdString(folder.File("w" + std::to_string(c.width) + ".png"));
        ASSERT_TRUE(image.save(path));

        // Insert > Image > As fixed object..., the picture chosen in the file dialog.
        QAction* fixed = MenuAction(form.get(), {"Insert", "Image", "As fixed object..."});
        ASSERT_NE(fixed, nullptr);
        // The handler has to be in place before the action is triggered, as the file dialog blocks
        // until it is closed. Typing the path into Qt's own name field and pressing Return picks
        // the file.
        WhenModalShows([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Insert Image"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        });
        fixed->trigger();

        // Where the paragraph and the picture are in a window's document.
        auto check = [&](ResultsForm& window, const char* where) {
            SCOPED_TRACE(where);
            // The document is taken from the window passed in, since the same checks run on the
            // first window and on the reopened one.
            QTextDocument* document = window.TXTextControl1->document();
            QTextFrame* frame = nullptr;
            for (QTextFrame* child : document->rootFrame()->childFrames())
                if (IsPictureFrame(child)) frame = child;
            ASSERT_NE(frame, nullptr);
            const QTextCursor found = document->find(paragraph);
            ASSERT_FALSE(found.isNull());
            // The block right behind the frame must be the paragraph itself, with no blank or
            // split-off block in between.
            ASSERT_EQ(document->findBlock(frame->lastPosition() + 1).position(), found.selectionStart())
                << "the picture floats in front of the paragraph";
            const QRectF picture = document->documentLayout()->frameBoundingRect(frame);
            const PlaceOfCharacter place = [document](int at) { return PlaceInLayout(*document, at); };
            EXPECT_EQ(FlowFault(paragraph, found.selectionStart(), place, picture), "");
            // Beside means that the first line starts above the picture's lower edge; otherwise
            // the paragraph has to begin beneath it.
            EXPECT_EQ(place(found.selectionStart()).y() < picture.bottom(), c.beside);

            // Printed and previewed: the page layout, in twips.
            const PagedLayout pages(*document, window.TXTextControl1->Page());
            const QPointF corner = pages.PlaceOf(frame->firstPosition());
            // The picture's room on the page in twips, its distance of 144 included. For the
            // 60-pixel picture that is (60 + 9.6) * 15 = 1044 wide and 120 * 15 = 1800 high.
            const QRectF printed(corner, QSizeF((c.width + 144 / 15.0) * 15.0, 120 * 15.0));
            const PlaceOfCharacter onPage = [&pages](int at) { return pages.PlaceOf(at); };
            EXPECT_EQ(FlowFault(paragraph, found.selectionStart(), onPage, printed), "");
            EXPECT_EQ(onPage(found.selectionStart()).y() < printed.bottom(), c.beside);
        };
        check(*form, "inserted");
        form->resize(640, 480);
        // Lets the resize reach the view, so that the check looks at the new layout.
        QApplication::processEvents();
        check(*form, "in a smaller window");
        // Picture and letters are both measured in the zoomed layout, so the comparison holds
        // without converting. The zoom is set back before the screenshots and the saving.
        view->SetZoom(200);
        check(*form, "at 200 %");
        view->SetZoom(100);
        if (c.width == 600 && c.caretInMiddle)
            SaveScreenshot(form.get(), "results-window-wide-fixed-picture");
        if (c.width == 312) SaveScreenshot(form.get(), "results-window-fixed-picture-beside-text");
        auto reopened = Reopened(*form, "fixed.rtf");
        check(*reopened, "saved and opened again");
    }
}

TEST_F(FormatDialogsTest, FramesInTableCellsShowInTheWindow) {
    // A box of four single lines, each 30 twips wide and 60 twips from the text, written side by
    // side because RTF gives each side its own settings.
    const std::string box = "\\brdrt\\brdrs\\brdrw30\\brsp60\\brdrl\\brdrs\\brdrw30\\brsp60"
                            "\\brdrb\\brdrs\\brdrw30\\brsp60\\brdrr\\brdrs\\brdrw30\\brsp60";
    // One row with two cells: the first holds the boxed paragraph, the second a plain paragraph
    // followed by one with a double line beneath. This covers a frame that fills its cell and one
    // that shares it.
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 Frames in the cells of a table\\par "
        "\\trowd\\trgaph108\\trleft-108\\cellx3000\\cellx6000"
        "\\pard\\intbl" +
        box +
        " A box around the first cell's text\\cell "
        "\\pard\\intbl plain text\\par \\pard\\intbl\\brdrb\\brdrdb\\brdrw45 a double line under"
        "\\cell \\row \\pard after the table\\par }";
    const std::string path = folder.File("cells.rtf");
    ASSERT_TRUE(ReplaceFile(path, rtf));
    auto form = std::make_unique<ResultsForm>(ResultsWindowRequest{});
    form->resize(1000, 700);
    form->show();
    ASSERT_TRUE(OpenAndWait(*form, path));
    QApplication::processEvents();
    ResultsDocumentView* view = form->TXTextControl1;
    QTextCursor inBox = view->document()->find(QStringLiteral("A box around"));
    ASSERT_FALSE(inBox.isNull());
    // Both a frame and a table must be found around the same text, which shows that the frame was
    // built inside the cell and did not replace or leave the table.
    QTextFrame* frame = CurrentParagraphFrame(inBox);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(inBox.currentTable(), nullptr);
    // The box's left line, where the window shows the frame.
    const QRectF box2 = view->document()->documentLayout()->frameBoundingRect(frame);
    const QImage shown = view->viewport()->grab().toImage();
    const int dx = view->horizontalScrollBar()->value();
    const int dy = view->verticalScrollBar()->value();
    // The layout counts from the top of the document and the grabbed picture from the visible
    // part, so the scroll positions are taken off. The point is halfway down the box, on its left
    // line and away from the corners.
    const QPoint line(static_cast<int>(box2.left() + 0.5) - dx, static_cast<int>(box2.center().y()) - dy);
    ASSERT_TRUE(shown.rect().contains(line));
    // A grey value below 100 of 255 means a dark pixel, so the line was really painted and does
    // not merely exist in the document.
    EXPECT_LT(qGray(shown.pixel(line)), 100);
    SaveScreenshot(form.get(), "results-window-frames-in-table-cells");
    // Saved as it was read.
    ASSERT_TRUE(SaveAndWait(*form, folder.File("cells-saved.rtf")));
    auto other = Reopened(*form, "cells-again.rtf");
    std::string first, second;
    ASSERT_TRUE(ReadWholeFile(folder.File("cells-saved.rtf"), first));
    ASSERT_TRUE(SaveAndWait(*other, folder.File("cells-third.rtf")));
    ASSERT_TRUE(ReadWholeFile(folder.File("cells-third.rtf"), second));
    // The file written after one more reading must be identical, so reading and writing neither
    // lose nor add anything on repeated trips.
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("\\intbl\\brdrt\\brdrs\\brdrw30\\brsp60"), std::string::npos);

    // Format > Paragraph Frames in a cell frames the cell's paragraph inside the cell.
    QTextCursor inPlain = view->document()->find(QStringLiteral("plain text"));
    ASSERT_FALSE(inPlain.isNull());
    // The search leaves the words selected; just the caret is kept, to show that it is enough to
    // choose the paragraph.
    inPlain.clearSelection();
    view->setTextCursor(inPlain);
    {
        FramesDialog dialog(view);
        // The cell next door has a full box, so an unticked side here shows that the dialog looks
        // at this paragraph and not at the table around it.
        EXPECT_FALSE(dialog.chkLeft->isChecked());
        dialog.chkLeft->setChecked(true);
        dialog.chkTop->setChecked(true);
        dialog.cboLineWidth->setEditText(" 2 pt");
        dialog.cmdOK_Click();
    }
    // Searched for anew, as the paragraph now sits in a frame of its own.
    QTextCursor probe = view->document()->find(QStringLiteral("plain text"));
    ASSERT_NE(probe.currentTable(), nullptr);
    const std::optional<ParagraphFrame> set = ParagraphFrameOf(CurrentParagraphFrame(probe));
    ASSERT_TRUE(set.has_value());
    // Just the two ticked sides appear, at 2 pt or 40 twips. The distance was never filled in and
    // is therefore 0.
    EXPECT_EQ(*set, (ParagraphFrame{kFrameLeft | kFrameTop, 40, 0}));
    SaveScreenshot(form.get(), "results-window-frames-in-table-cells-set");
}

} // namespace
