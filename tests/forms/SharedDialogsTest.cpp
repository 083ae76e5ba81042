/*
 * Drives the shared dialogs as a user would and checks what they show and what they hand back. A
 * modal dialog blocks its caller, so a WhenModalShows hook is registered first; it inspects the
 * dialog, then clicks or rejects it, and the blocked call returns with the result. Settings,
 * environment variables, URL handlers, the default locale and the clipboard belong to the whole
 * process, so tests that change them also put them back or clear them. WritePicture supplies real
 * image files, and UrlCatcher takes links in place of a browser or mail program.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>
#include <functional>
#include <optional>

#include "WindowTest.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "document/RtfWriter.h"
#include "forms/AboutBox.h"
#include "forms/ColorPicker.h"
#include "forms/DocumentDialogs.h"
#include "forms/OpenDialog.h"
#include "forms/Printers.h"
#include "forms/ReportViewer.h"
#include "forms/Tooltip.h"
#include "startup/DialogRules.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Writes a picture of one colour, 48 by 32 pixels; the clipboard test counts on the width of 48.
// The path needs a slash, since everything before the last one is created as the folder, and its
// extension decides the file format. The function returns void because the ASSERT macros leave it
// with a plain return.
void WritePicture(const std::string& path, QColor colour) {
    ASSERT_TRUE(MakeDirectories(path.substr(0, path.find_last_of('/'))));
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

// Kept in the unnamed namespace because another test file has a class of the same name. Qt calls
// the slot by its name, so it needs Q_OBJECT and the moc file included at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

} // namespace

// The open dialog starts in the folder of the file named so far, shows the
// kind's title and filter, and gives back the chosen path (empty: cancelled).
TEST(OpenDialog, StartsInTheFileFolderAndGivesBackTheChoice) {
    TempDir dir;
    ResetSettings();
    // The fallback folder for the second half of the test. It must exist, or a dialog could not
    // start there once the file's own folder turns out to be gone.
    Settings().ProjectPath = dir.Path() + "/project";
    ASSERT_TRUE(MakeDirectories(Settings().ProjectPath));
    WritePicture(dir.File("pics/logo.png"), QColor(43, 92, 138));
    WritePicture(dir.File("pics/banner.png"), QColor(242, 165, 65));
    WritePicture(dir.File("pics/ground.png"), QColor(200, 249, 198));
    dir.Write("pics/notes.txt", "not a picture");

    QFileDialog probe;
    // The current value may name several files separated by semicolons; the folder still has to
    // come out as pics, with the tail after the semicolon ignored.
    SetUpOpenDialog(probe, 3, dir.File("pics/logo.png") + ";other.png");
    EXPECT_EQ(probe.windowTitle(), QStringLiteral("Select Graphic"));
    EXPECT_EQ(probe.directory().absolutePath(), QString::fromStdString(dir.Path() + "/pics"));
    ASSERT_EQ(probe.nameFilters().size(), 1);
    EXPECT_TRUE(
        probe.nameFilters().first().startsWith(QStringLiteral("Graphics Files (*.jpg;*.gif;*.bmp;*.png)")));
    // The hook below looks up child widgets by the object names of Qt's own file dialog. A native
    // dialog would have none of them.
    EXPECT_TRUE(probe.testOption(QFileDialog::DontUseNativeDialog));
    auto* list = probe.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    // Two settings are in play: the dialog stays in its list mode, not the detail table, while the
    // list view inside it is switched to icons.
    EXPECT_EQ(probe.viewMode(), QFileDialog::List);
    EXPECT_EQ(list->viewMode(), QListView::IconMode) << "pictures show as thumbnails";

    std::string file = dir.File("pics/logo.png");
    // The hook has to be in place before ShowOpenDialog, which does not return until the dialog is
    // closed. It stands in for the user: it types a name and presses Open.
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->resize(720, 460);
        // The folder is read on another thread; the thumbnails are drawn for its rows.
        auto* shownList = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(shownList, nullptr);
        // The model is a tree of the file system, so the rows are counted below the list's root
        // index. Three rows are the three pictures written above.
        EXPECT_TRUE(WaitFor([&] { return shownList->model()->rowCount(shownList->rootIndex()) >= 3; }));
        EXPECT_TRUE(shownList->isVisible());
        SaveScreenshot(dialog, QStringLiteral("open-dialog-graphic"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // A bare name is resolved against the dialog's folder, so the answer checked below is the
        // full path of pics/banner.png.
        name->setText(QStringLiteral("banner.png"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Open)->click();
    });
    // The string goes both ways: it carries the current file in and the chosen path out.
    ShowOpenDialog(3, file, nullptr);
    EXPECT_EQ(file, dir.File("pics/banner.png"));

    // Cancelled: an empty answer; a folder that is gone starts in the project folder.
    file = dir.File("gone/x.txt");
    QString startedIn;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        startedIn = dialog->directory().absolutePath();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Text File"));
        dialog->reject();
    });
    // A cancel overwrites the old path with an empty one, so a caller that wants to keep its value
    // has to hold a copy of it.
    ShowOpenDialog(1, file, nullptr);
    EXPECT_EQ(file, "");
    EXPECT_EQ(startedIn, QString::fromStdString(Settings().ProjectPath));
    ResetSettings();
}

// Gives each test a fresh folder as its home, so no colour file from an earlier test or from the
// real user is found. The order of the members matters: env reads home.Path() when it is built,
// and being destroyed first it restores the environment before the folder goes away.
class ColorPickerTest : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv env{std::optional<std::string>(home.Path())};
};

TEST_F(ColorPickerTest, AConfirmedColourAndTheCustomColoursAreKept) {
    int32_t colour = -1;
    bool checkedDialog = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select a Background Color"));
        // Colours are held with red in the lowest byte, so the start value 0x332211 is red 0x11,
        // green 0x22, blue 0x33.
        EXPECT_EQ(dialog->currentColor(), QColor(0x11, 0x22, 0x33));
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Apply"));
        bool relabelled = false;
        // The button has no name to look it up by here, so all of the dialog's buttons are
        // searched for the new label.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            relabelled |= button->text() == QStringLiteral("Add as a new custom color");
        EXPECT_TRUE(relabelled);
        // Built-in custom colours without a file.
        EXPECT_EQ(QColorDialog::customColor(0), QColor(139, 155, 184));
        EXPECT_EQ(QColorDialog::customColor(15), QColor(160, 160, 160));
        SaveScreenshot(dialog, QStringLiteral("colour-picker"));
        QColorDialog::setCustomColor(2, QColor(1, 2, 3));
        dialog->setCurrentColor(QColor(255, 128, 0));
        checkedDialog = true;
        box->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(SelectColor(nullptr, colour, 0x332211));
    EXPECT_TRUE(checkedDialog);
    // Red 255 plus 256 times green 128 plus 65536 times blue 0 gives 33023.
    EXPECT_EQ(colour, 33023);
    const CustomColorTable saved = ReadCustomColors(CustomColorsPath());
    // The table has four entries to a colour, starting with red, green and blue. Custom colour 2,
    // set to (1, 2, 3) in the hook, therefore begins at entry 2 * 4 = 8, and the untouched colour
    // 0 still starts with its built-in red of 139.
    EXPECT_EQ(saved[8], 1);
    EXPECT_EQ(saved[9], 2);
    EXPECT_EQ(saved[10], 3);
    EXPECT_EQ(saved[0], 139);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(JoinPath(ConfigFolder(), "CustomColors.ini"), text));
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the file begins with entry 0 and its value, ended by CR LF.
    EXPECT_EQ(text.rfind("0,139\r\n", 0), 0u);
}

TEST_F(ColorPickerTest, CancellingLeavesColourAndFileAlone) {
    const std::string path = CustomColorsPath();
    CustomColorList colours = CustomColorsFromTable(BuiltInCustomColors());
    // Red sits in the lowest byte, so this is pure red and differs from the built-in colour 0.
    // Seeing it in the dialog shows that the file was read.
    colours[0] = 0x0000FF;
    ASSERT_TRUE(WriteCustomColors(path, colours));
    std::string before;
    ASSERT_TRUE(ReadWholeFile(path, before));
    int32_t colour = 12345;
    WhenModalShows([](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 0, 0)) << "the file's colours are shown";
        // Qt keeps custom colours outside the dialog, so this change takes effect at once and a
        // reject does not undo it. The file must stay the same all the same, which is why its
        // bytes are compared afterwards.
        QColorDialog::setCustomColor(5, QColor(9, 9, 9));
        dialog->setCurrentColor(Qt::green);
        dialog->reject();
    });
    EXPECT_FALSE(SelectColor(nullptr, colour, 0));
    EXPECT_EQ(colour, 12345);
    std::string after;
    ASSERT_TRUE(ReadWholeFile(path, after));
    EXPECT_EQ(after, before);
}

TEST(Tooltips, TheTipShowsOverItsControlAsSet) {
    QWidget window;
    window.resize(320, 160);
    auto* field = new QLineEdit(&window);
    field->setGeometry(20, 20, 200, 28);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    CTooltip none;
    EXPECT_TRUE(none.Create()) << "no control: no tip, and that is fine";
    EXPECT_EQ(none.TipWindow(), nullptr);

    CTooltip tip;
    EXPECT_EQ(tip.ForeColor(), CTooltip::SystemToolTipForeColor());
    // The value has its top bit set and does not fit a positive int32_t, hence the unsigned
    // literal and the cast; stored, it is negative.
    EXPECT_EQ(tip.BackColor(), static_cast<int32_t>(0x80000018u));
    EXPECT_TRUE(tip.MultiLine());
    tip.SetHwndParentControl(field);
    tip.SetStyle(1);
    tip.SetCentered(true);
    tip.SetTitle(QStringLiteral("Password file"));
    tip.SetText(QStringLiteral("The file that holds the passwords\r\nof the respondents."));
    // Red 200, green 249 and blue 255 are C8, F9 and FF in hexadecimal. The style sheet wants red
    // first, so the tip must show the colour as #c8f9ff.
    tip.SetBackColor(200 + 256 * 249 + 65536 * 255);
    ASSERT_TRUE(tip.Create());
    ASSERT_TRUE(tip.Create()) << "a second Create replaces the tip";
    // No events run between the second Create and this count, so the first tip must be gone by the
    // time Create returns; one merely marked for later deletion would still be counted.
    int tips = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        tips += top->objectName() == QStringLiteral("orvalisTip");
    EXPECT_EQ(tips, 1);

    QLabel* label = tip.TipWindow();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("<b>Password file</b>")));
    EXPECT_TRUE(label->text().contains(QStringLiteral("passwords<br>of the respondents")));
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("#c8f9ff"))) << label->styleSheet().toStdString();
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("border-radius: 10px")));

    // Resting the mouse on the control shows it, centred under the control.
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), field->mapToGlobal(QPoint(10, 10)));
    // Sending the event directly avoids the hover delay, and it is handled before sendEvent
    // returns, so the label can be checked at once.
    QApplication::sendEvent(field, &help);
    ASSERT_TRUE(label->isVisible());
    const int controlCentre = field->mapToGlobal(field->rect().center()).x();
    // Two pixels of slack cover the rounding when an odd and an even width are centred on each
    // other.
    EXPECT_NEAR(label->geometry().center().x(), controlCentre, 2);
    EXPECT_GE(label->y(), field->mapToGlobal(QPoint(0, field->height())).y());
    SaveScreenshot(label, QStringLiteral("tooltip-balloon"));
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_FALSE(label->isVisible());

    // The tip covers the area the control had at Create.
    field->resize(300, 28);
    // The point x = 250 lies inside the field's new width of 300 but beyond the 200 it had at
    // Create, so no tip may appear.
    QHelpEvent outside(QEvent::ToolTip, QPoint(250, 10), field->mapToGlobal(QPoint(250, 10)));
    QApplication::sendEvent(field, &outside);
    EXPECT_FALSE(label->isVisible());

    // One line, a rectangle, the system's colours.
    tip.SetMultiLine(false);
    tip.SetStyle(2);
    tip.SetBackColor(CTooltip::SystemToolTipBackColor());
    ASSERT_TRUE(tip.Create());
    // Create has replaced the label, so the window is asked for again; the pointer held in label
    // belongs to the previous tip.
    EXPECT_FALSE(tip.TipWindow()->text().contains(QStringLiteral("<br>of")));
    EXPECT_TRUE(tip.TipWindow()->styleSheet().contains(QStringLiteral("border-radius: 0px")));
    EXPECT_FALSE(tip.TipWindow()->styleSheet().contains(QStringLiteral("#c8f9ff")));
}

TEST(Printers, TheChosenPrinterIsKeptInTheSetting) {
    // A saved name is used only if it is among the printers present; otherwise the result is an
    // empty string, meaning that nothing is selected.
    EXPECT_EQ(PrinterToSelect(QStringLiteral("Office"), {QStringLiteral("Lab"), QStringLiteral("Office")}),
              QStringLiteral("Office"));
    EXPECT_EQ(PrinterToSelect(QStringLiteral("Gone"), {QStringLiteral("Lab")}), QString());
    EXPECT_EQ(PrinterToSelect(QString(), {QStringLiteral("Lab")}), QString());
    // A printer that does not exist leaves the program's printer as it was.
    ResetSettings();
    Settings().PrinterName = "No Such Printer";
    QPrinter printer;
    // Read at run time, so the test holds on machines with and without printers.
    const QString before = printer.printerName();
    EXPECT_FALSE(SelectDefaultPrinter(printer));
    EXPECT_EQ(printer.printerName(), before);
    ResetSettings();
}

TEST(AboutBox, ShowsTheVersionAndOpensTheLinks) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    HelpAbout box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Orvalis"));
    EXPECT_EQ(box.VersionLabel()->text(),
              QStringLiteral("Version ") + QString::fromStdString(Startup().ProgramVersion));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    SaveScreenshot(&box, QStringLiteral("about-box"));
    // The link's own target is only a placeholder; the address has to come from the box. Emitting
    // the signal spares the test from finding the link's pixels.
    emit box.WebLink()->linkActivated(QStringLiteral("#"));
    emit box.EmailLink()->linkActivated(QStringLiteral("#"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    // No events are run before this check, so both links must have been opened during the emits,
    // in that order.
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls.at(0), QUrl(QStringLiteral("https://orvalis.example/")));
    EXPECT_EQ(catcher.urls.at(1), QUrl(QStringLiteral("mailto:support@orvalis.example")));

    // Enter and Escape close it as OK does.
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
    box.show();
    QTest::mouseClick(box.OKButton(), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
}

// The maker's addresses are installation settings of the program folder's
// template; a link without an address is hidden, and opens nothing.
TEST(AboutBox, TheMakerLinksComeFromTheProgramFolderTemplate) {
    // The template texts cover both addresses given, either one left blank, and neither key
    // present. A blank value and a missing key both have to hide the link.
    struct Case {
        const char* ini;
        const char* web;   // expected link text, "" for a hidden link
        const char* email; // likewise
    };
    const Case cases[] = {
        {"MakerWebAddress = https://lab.example/\r\nMakerEmailAddress = help@lab.example\r\n",
         "https://lab.example/", "help@lab.example"},
        {"MakerWebAddress = \r\nMakerEmailAddress = help@lab.example\r\n", "", "help@lab.example"},
        {"MakerWebAddress = https://lab.example/\r\nMakerEmailAddress =\r\n", "https://lab.example/", ""},
        {"ProjectPath = \r\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TempDir share;
        share.Write("Orvalis.ini", c.ini);
        // Set before the box is built, so that the box and the calls to WebUrl and EmailUrl all
        // see this case's template. The variable is restored at the end of each round.
        ScopedEnv env("ORVALIS_SHARE_DIR", share.Path());
        HelpAbout box;
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // A child widget counts as visible only while its window is shown, so this check would be
        // false for every link without the show and the wait above.
        EXPECT_EQ(box.WebLink()->isVisible(), *c.web != '\0');
        EXPECT_EQ(box.EmailLink()->isVisible(), *c.email != '\0');
        if (*c.web) {
            EXPECT_TRUE(box.WebLink()->text().contains(QString::fromLatin1(c.web)));
        }
        if (*c.email) {
            EXPECT_TRUE(box.EmailLink()->text().contains(QString::fromLatin1(c.email)));
        }
        EXPECT_EQ(HelpAbout::WebUrl().isEmpty(), *c.web == '\0');
        EXPECT_EQ(HelpAbout::EmailUrl().isEmpty(), *c.email == '\0');

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        // The signal is sent even for a hidden link, to show that the handler itself refuses an
        // empty address. The four cases should open 2, 1, 1 and 0 links.
        emit box.WebLink()->linkActivated(QStringLiteral("#"));
        emit box.EmailLink()->linkActivated(QStringLiteral("#"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        EXPECT_EQ(catcher.urls.size(), (*c.web ? 1 : 0) + (*c.email ? 1 : 0));
    }
}

TEST(ReportViewer, ShowsTheReportFile) {
    TempDir dir;
    const std::string path =
        dir.Write("Report.Txt", "Warnings\r\n\r\nRecord 12: Q5 value 9 is not a label (Caf\xE9)\r\n");
    ReportViewer viewer;
    EXPECT_TRUE(viewer.Load(path));
    // The title is the bare file name without its folder.
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Report.Txt"));
    EXPECT_EQ(viewer.TextBox()->toPlainText(),
              QStringLiteral("Warnings\n\nRecord 12: Q5 value 9 is not a label (Caf\u00e9)\n"));
    EXPECT_TRUE(viewer.TextBox()->isReadOnly());
    viewer.show();
    SaveScreenshot(&viewer, QStringLiteral("report-viewer"));
    ReportViewer missing;
    EXPECT_FALSE(missing.Load(dir.File("none.txt")));
}

// Lengths are shown and read in the user's own number form, both ways.
TEST(DocumentDialogs, LengthsInTheUsersLocale) {
    // A default-constructed QLocale is the current default, so this remembers what to restore at
    // the end.
    const QLocale before;
    DialogUnits().MeasurementUnit = kUnitInches;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // An inch has 1440 twips, so 2160 twips are 1.5 inches, always shown with two decimals.
    EXPECT_EQ(Twips2DlgText(2160), QStringLiteral("1.50"));
    EXPECT_EQ(DlgText2Twips(QStringLiteral("1.50")), 2160);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Twips2DlgText(2160), QStringLiteral("1,50"));
    EXPECT_EQ(DlgText2Twips(QStringLiteral("1,50")), 2160);
    // A point is accepted too, although German uses it to group thousands; it must be read as one
    // and a half, not as 15.
    EXPECT_EQ(DlgText2Twips(QStringLiteral("1.5")), 2160);
    DialogUnits().MeasurementUnit = kUnitCentimetres;
    // 1134 twips are 1134 / 1440 * 2.54 = 2.00025 cm, shown as 2,00. The other way, 2.54 cm are
    // exactly one inch, 1440 twips.
    EXPECT_EQ(Twips2DlgText(1134), QStringLiteral("2,00"));
    EXPECT_EQ(DlgText2Twips(QStringLiteral("2,54")), 1440);
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    // Digits and separator depend on the locale data, so only the round trip is checked: 2.00 cm
    // are 1133.86 twips, which must be rounded to 1134, not cut to 1133.
    const QString arabic = Twips2DlgText(1134);
    EXPECT_EQ(DlgText2Twips(arabic), 1134) << arabic.toStdString();
    QLocale::setDefault(before);
    DialogUnits().MeasurementUnit = kUnitInches;
}

TEST(DocumentDialogs, PicturesGoIntoTheDocument) {
    ScopedPlatform platform;
    TempDir dir;
    WritePicture(dir.File("logo.png"), QColor(43, 92, 138));
    QTextEdit editor;
    editor.resize(500, 300);
    editor.setPlainText(QStringLiteral("First line\nSecond line\nThird line"));
    QTextCursor cursor = editor.textCursor();
    // Position 5 is just after the word First, so the picture lands inside the first paragraph.
    cursor.setPosition(5);
    editor.setTextCursor(cursor);

    ASSERT_TRUE(InsertImageFromFile(true, &editor, QString::fromStdString(dir.File("logo.png")), 0, 0));
    const QTextBlock first = editor.document()->firstBlock();
    bool image = false;
    for (auto it = first.begin(); !it.atEnd(); ++it)
        image |= it.fragment().charFormat().isImageFormat();
    EXPECT_TRUE(image) << "as a character in the first paragraph";
    EXPECT_EQ(editor.document()->blockCount(), 3);
    // It reaches the RTF the document layer writes.
    EXPECT_NE(WriteRtf(*editor.document()).find("\\pict\\pngblip"), std::string::npos);

    // Fixed: a paragraph of its own with the left offset.
    ASSERT_TRUE(InsertImageFromFile(false, &editor, QString::fromStdString(dir.File("logo.png")), 1500, 0));
    EXPECT_EQ(editor.document()->blockCount(), 4);
    const QTextBlock top = editor.document()->firstBlock();
    // The offset is given in twips and the margin is in pixels: at 96 pixels to the inch a pixel
    // is 15 twips, so 1500 becomes 100.
    EXPECT_DOUBLE_EQ(top.blockFormat().leftMargin(), 100.0);
    EXPECT_TRUE(top.begin().fragment().charFormat().isImageFormat());

    // A file that is no picture: a message, and the document as it was.
    const QString before = editor.document()->toHtml();
    dir.Write("fake.png", "not really");
    EXPECT_FALSE(InsertImageFromFile(true, &editor, QString::fromStdString(dir.File("fake.png")), 0, 0));
    EXPECT_EQ(editor.document()->toHtml(), before);
    ASSERT_EQ(platform.messages.Shown().size(), 1u);
    EXPECT_EQ(platform.messages.Last().text, "Cannot Insert image: " + dir.File("fake.png") +
                                                 ". Error the file is no picture that can be read.");

    // A cancelled choice changes nothing and says nothing.
    WhenModalShows([](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Insert Image"));
        qobject_cast<QDialog*>(modal)->reject();
    });
    InsertImageFile(true, &editor, 0, 0);
    EXPECT_EQ(editor.document()->toHtml(), before);
    // Still the one message from the unreadable file.
    EXPECT_EQ(platform.messages.Shown().size(), 1u);
}

TEST(DocumentDialogs, TheClipboardsPictureIsTheInsertedObject) {
    ScopedPlatform platform;
    TempDir dir;
    WritePicture(dir.File("copied.png"), QColor(200, 40, 40));
    dir.Write("notes.png", "not a picture");
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(QColor(200, 40, 40));
    QByteArray png;
    {
        // The encoded bytes of the file are what a program offers as image/png, so they are read
        // raw and not as a decoded picture.
        QFile file(QString::fromStdString(dir.File("copied.png")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        png = file.readAll();
    }
    // The clipboard takes ownership of the object handed to setMimeData, so nothing here deletes
    // it.
    const auto mimeWith = [](const QString& type, const QByteArray& data) {
        auto* mime = new QMimeData();
        mime->setData(type, data);
        return mime;
    };
    const auto withUrl = [](const std::string& path) {
        auto* mime = new QMimeData();
        mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        return mime;
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Each fill runs only when its row is tested, so the rows can share one clipboard without
    // overwriting each other. The widths tell the sources apart: 48 pixels for the file, 40 for
    // the red picture.
    struct Case {
        const char* what;
        std::function<void()> fill;
        bool inserted;
        int width;       // pixels, at full size
        const char* rtf; // the picture's form in the RTF written
        QString error;
    } cases[] = {
        {"PNG data",
         [&] { clipboard->setMimeData(mimeWith(QStringLiteral("image/png"), png)); },
         true,
         48,
         "\\pict\\pngblip",
         {}},
        {"a picture", [&] { clipboard->setImage(red); }, true, 40, "\\pict", {}},
        {"a picture file",
         [&] { clipboard->setMimeData(withUrl(dir.File("copied.png"))); },
         true,
         48,
         "\\pict\\pngblip",
         {}},
        {"a file that is no picture", [&] { clipboard->setMimeData(withUrl(dir.File("notes.png"))); }, false,
         0, "",
         QString::fromStdString("Cannot Insert image: " + dir.File("notes.png") +
                                ". Error the file is no picture that can be read.")},
        {"text only", [&] { clipboard->setText(QStringLiteral("just words")); }, false, 0, "",
         QString::fromLatin1(kNoPictureOnClipboard.data())},
        {"nothing", [&] { clipboard->clear(); }, false, 0, "",
         QString::fromLatin1(kNoPictureOnClipboard.data())},
    };
    for (const Case& c : cases) {
        QTextEdit editor;
        editor.resize(500, 300);
        editor.setPlainText(QStringLiteral("First line\nSecond line"));
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(5);
        editor.setTextCursor(cursor);
        // The editor is new for each row, and this snapshot proves that a failed insert leaves its
        // document alone.
        const QString before = editor.document()->toHtml();
        c.fill();
        QString error;
        EXPECT_EQ(InsertImageObject(true, &editor, 0, 0, error), c.inserted) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        if (!c.inserted) {
            EXPECT_EQ(editor.document()->toHtml(), before) << c.what;
            continue;
        }
        // At the caret, full size, and into the RTF the document layer writes.
        const QTextBlock first = editor.document()->firstBlock();
        std::optional<QTextImageFormat> picture;
        // An inserted picture takes up one character, so one placed at the caret is a fragment
        // starting at position 5, right after First.
        for (auto it = first.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat() && it.fragment().position() == 5)
                picture = it.fragment().charFormat().toImageFormat();
        ASSERT_TRUE(picture) << c.what;
        EXPECT_EQ(picture->width(), c.width) << c.what;
        EXPECT_NE(WriteRtf(*editor.document()).find(c.rtf), std::string::npos) << c.what;
    }
    // Fixed: a paragraph of its own, x twips from the left.
    clipboard->setImage(red);
    QTextEdit editor;
    editor.resize(500, 300);
    editor.setPlainText(QStringLiteral("First line\nSecond line"));
    QString error;
    ASSERT_TRUE(InsertImageObject(false, &editor, 1500, 0, error)) << error.toStdString();
    EXPECT_EQ(editor.document()->blockCount(), 3);
    // As with a picture from a file, 1500 twips are 100 pixels, and the new paragraph raises the
    // count from 2 to 3.
    EXPECT_DOUBLE_EQ(editor.document()->firstBlock().blockFormat().leftMargin(), 100.0);
    clipboard->clear();
}

#include "SharedDialogsTest.moc"
