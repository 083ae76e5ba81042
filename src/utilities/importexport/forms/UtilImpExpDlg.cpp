/*
 * Runs the import and export dialog, from the choice of a file type to the outcome of the
 * conversion. The chosen row of the type list decides which panels show, which names must be
 * filled in and which converter is called. OK checks the names, asks about an existing study and
 * hands a filled request to a worker through runner_; the end handler then passes the outcome to
 * Finish, back among the widgets. While a job runs the dialog can't close: the wish to close is
 * kept in closing_ and carried out when the job has ended.
 */
#include "utilities/importexport/forms/UtilImpExpDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "base/Encoding.h"
#include "base/HelpTopics.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/TextHelpers.h"
#include "forms/TaskRunner.h"
#include "forms/WindowHelp.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "utilities/importexport/CardImage.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/OlderCodebook.h"
#include "utilities/importexport/ResponseImport.h"
#include "utilities/importexport/Spreadsheet.h"

namespace {

// Typed in the external file box in place of a file name; it is compared without regard to case
// and then gets no extension and no check for a file.
const std::string kClipboardName = "Clipboard";
const std::string kCrLf2 = "\r\n\r\n";

// The program's strings are Windows-1252 and Qt's are Unicode, so text for a widget goes through Q
// and text read from one through S. Both take UTF-8 as the step between.
QString Q(const std::string& text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}
std::string S(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}
// A sheet's or table's name: the converters name one the code page lacks
// characters for with their references ("&#1052;"); the list shows the
// characters, and the name chosen or typed is given back in that form.
QString NameShown(const std::string& name) {
    return QString::fromStdString(Cp1252KeptToUtf8(name));
}
std::string NameChosen(const QString& text) {
    return Utf8ToCp1252Kept(text.toStdString());
}

QFrame* Panel(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

} // namespace

// Builds the panels in order: first the widgets, then ArrangePanels, which needs them all, then
// the type list, then the hiding of what depends on the type. The signals are connected after the
// first fill, so none of the handlers runs on a half-built dialog.
UtilImpExpDlg::UtilImpExpDlg(const ImportExportLayout& layout, QWidget* parent)
    : QDialog(parent), layout_(layout), settings_(ConverterSettingsFromProgram()),
      runner_(std::make_unique<TaskRunner>()) {
    setObjectName("UtilImpExpDlg");
    setWindowTitle(Q(layout.caption));
    setModal(true);
    // RunConverter copies the folder and the process runner when a job starts and passes them to
    // the converters for the earlier product, the only ones that take them.
    ConverterFolder = ProgramFolder();
    Runner = RunConverterProcess;

    OrvalisPanel = Panel(this);
    auto* og = new QGridLayout(OrvalisPanel);
    Label1 = new QLabel(OrvalisPanel);
    OrvalisCodebook = new QLineEdit(OrvalisPanel);
    OrvalisCodebook->setObjectName("OrvalisCodebook");
    OrvalisCodebookBrowse = new QPushButton("Browse...", OrvalisPanel);
    Label2 = new QLabel(OrvalisPanel);
    OrvalisData = new QLineEdit(OrvalisPanel);
    OrvalisData->setObjectName("OrvalisData");
    OrvalisDataBrowse = new QPushButton("Browse...", OrvalisPanel);
    og->addWidget(Label1, 0, 0, 1, 2);
    og->addWidget(OrvalisCodebook, 1, 0);
    og->addWidget(OrvalisCodebookBrowse, 1, 1);
    og->addWidget(Label2, 2, 0, 1, 2);
    og->addWidget(OrvalisData, 3, 0);
    og->addWidget(OrvalisDataBrowse, 3, 1);

    ExternalPanel = Panel(this);
    auto* eg = new QGridLayout(ExternalPanel);
    FileTypeLabel = new QLabel(Q(layout.fileTypeLabel), ExternalPanel);
    FileType = new QComboBox(ExternalPanel);
    FileType->setObjectName("FileType");
    ExternalFileLabel = new QLabel(Q(layout.fileNameLabel), ExternalPanel);
    ExternalFile = new QLineEdit(ExternalPanel);
    ExternalFile->setObjectName("ExternalFile");
    ExternalFileBrowse = new QPushButton("Browse...", ExternalPanel);
    eg->addWidget(FileTypeLabel, 0, 0, 1, 2);
    eg->addWidget(FileType, 1, 0, 1, 2);
    eg->addWidget(ExternalFileLabel, 2, 0, 1, 2);
    eg->addWidget(ExternalFile, 3, 0);
    eg->addWidget(ExternalFileBrowse, 3, 1);

    UseHeaderPanel = Panel(this);
    auto* hg = new QHBoxLayout(UseHeaderPanel);
    ExpHeader = new QCheckBox(Q(layout.headerCaption), UseHeaderPanel);
    ExpHeader->setChecked(layout.headerChecked);
    ExpExpand = new QCheckBox("Expand To Text", UseHeaderPanel);
    // A hidden box is still read by OKButton_Click. It starts unchecked, so a layout that doesn't
    // show it gives request.Expand as false.
    ExpExpand->setVisible(layout.expandToTextShown);
    EncodingLabel = new QLabel("Text encoding:", UseHeaderPanel);
    TextEncodingBox = new QComboBox(UseHeaderPanel);
    TextEncodingBox->addItems({"Windows-1252", "UTF-8"});
    hg->addWidget(ExpHeader);
    hg->addWidget(ExpExpand);
    hg->addStretch();
    hg->addWidget(EncodingLabel);
    hg->addWidget(TextEncodingBox);

    CardsPanel = Panel(this);
    auto* cg = new QHBoxLayout(CardsPanel);
    cg->addWidget(new QLabel("Cards Per Case?", CardsPanel));
    Cards = new QLineEdit(CardsPanel);
    Cards->setObjectName("Cards");
    cg->addWidget(Cards);

    SelectTablePanel = Panel(this);
    auto* sg = new QHBoxLayout(SelectTablePanel);
    sg->addWidget(new QLabel("Select a Table    ", SelectTablePanel));
    SelectTable = new QComboBox(SelectTablePanel);
    // Editable, so a name can be typed as well as picked. Its text goes into request.Table on each
    // OK, also while the panel is hidden, when it is normally blank.
    SelectTable->setEditable(true);
    SelectTable->setObjectName("SelectTable");
    sg->addWidget(SelectTable, 1);

    EmailTypePanel = new QGroupBox("Type of E-Mail?", this);
    auto* mg = new QHBoxLayout(EmailTypePanel);
    EmailType0 = new QRadioButton("CGI E-Mail", EmailTypePanel);
    EmailType1 = new QRadioButton("Plain Text", EmailTypePanel);
    EmailType1->setChecked(true);
    mg->addWidget(EmailType0);
    mg->addWidget(EmailType1);

    HeaderKeyLabel = new QLabel("Keyword or phrase near the body start", this);
    // Starts with the phrase kept in the program's settings; done writes the text back there when
    // the dialog closes.
    HeaderKey = new QLineEdit(Q(Settings().EmailBodyStart), this);
    HeaderKey->setObjectName("HeaderKey");
    ProgressBar = new QProgressBar(this);

    OKButton = new QPushButton("OK", this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    HelpButton = new QPushButton("Help", this);

    ArrangePanels();

    // The row number in FileType is used both as the index into types_ and, by a cast, as the
    // ExportType or ImportType value. The list must therefore keep the order of those enums.
    types_ = FileTypes(Exporting(), layout.webImportOnly, settings_.CardSize, settings_.InternetExtension);
    for (const FileTypeEntry& t : types_)
        FileType->addItem(Q(t.name));
    // Adding the first item to a combo box selects it. Going back to -1 makes the user choose a
    // type, and the handlers below test for a negative index before they use it.
    FileType->setCurrentIndex(-1);
    if (Exporting()) {
        Label1->setText("Name of Existing Orvalis Codebook:");
        Label2->setText("Name of Existing Orvalis Data File:");
    } else {
        Label1->setText("Name for New Orvalis Codebook:");
        Label2->setText("Name for New Orvalis Data File:");
    }
    UseHeaderPanel->hide();
    CardsPanel->hide();
    SelectTablePanel->hide();
    EmailTypePanel->hide();
    HeaderKeyLabel->hide();
    HeaderKey->hide();
    ProgressBar->hide();
    // Sized for the panels that show: measured before they were hidden, the
    // dialog opened twice as tall with wide gaps between its rows.
    FitToPanels();

    connect(FileType, &QComboBox::activated, this, [this] { FileType_Click(); });
    // One connection serves both buttons: they exclude each other inside the group box, so
    // EmailType0 changes state whichever of the two is clicked. The phrase for the body's start is
    // wanted for plain text only.
    connect(EmailType0, &QRadioButton::toggled, this, [this] {
        const bool plain = EmailType1->isChecked();
        HeaderKey->setVisible(plain);
        HeaderKeyLabel->setVisible(plain);
    });
    // The names listed came from the file named before. Typing another name drops them along with
    // the edit text, which would otherwise go into the next request as its table.
    connect(ExternalFile, &QLineEdit::textEdited, this, [this] {
        SelectTable->clear();
        SelectTable->setEditText({});
        SelectTablePanel->hide();
    });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    // During a job this button only asks the worker to stop and leaves the dialog open for the
    // outcome; with no job it closes the dialog.
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        if (runner_->Running())
            runner_->RequestStop();
        else
            reject();
    });
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(kImportExportHelp); });
    SetWindowHelp(this, kImportExportHelp);
    connect(runner_.get(), &TaskRunner::progressChanged, this,
            [this](qint64 done, qint64 total, const QString&) {
                // A total of zero or less gives no share to show and would divide by zero.
                // Otherwise the bar counts in thousandths: 250 of 2000 gives 250 * 1000 / 2000 =
                // 125. Multiplying first keeps the fraction that whole-number division would lose,
                // and the cap holds a count beyond its total at 1000.
                if (total <= 0) return;
                ProgressBar->setMaximum(1000);
                ProgressBar->setValue(static_cast<int>(std::min<qint64>(1000, done * 1000 / total)));
            });
    connect(OrvalisCodebookBrowse, &QPushButton::clicked, this, [this] {
        Browse(OrvalisCodebook, "Orvalis Codebooks", "*.cod", !Exporting());
        // Picking a codebook suggests the data file beside it, so "trial.cod" gives "trial.dat". A
        // data name already entered is left alone.
        if (!OrvalisCodebook->text().isEmpty() && OrvalisData->text().isEmpty())
            OrvalisData->setText(
                QString::fromStdString(WithExtension(OrvalisCodebook->text().toStdString(), ".dat")));
    });
    connect(OrvalisDataBrowse, &QPushButton::clicked, this,
            [this] { Browse(OrvalisData, "Orvalis Data Files", "*.dat", !Exporting()); });
    connect(ExternalFileBrowse, &QPushButton::clicked, this, [this] {
        const int t = FileType->currentIndex();
        if (t < 0) {
            ShowMessage(std::string("You must first select the ") + (Exporting() ? "Export" : "Import") +
                            " File Type.",
                        "Error", kStyleError);
            return;
        }
        // The pattern follows the type's extension: ".csv" would give "*.csv", while ".*" stands
        // for a type without a fixed extension and gives "*". The last argument asks for a save
        // dialog when exporting, since the external file is then the one to be written.
        const std::string ext = types_[static_cast<size_t>(t)].extension;
        Browse(ExternalFile, Q(types_[static_cast<size_t>(t)].name),
               ext == ".*" ? "*" : QString::fromStdString("*" + ext), Exporting());
    });

    // Setting the index in code doesn't send the activated signal, so FileType_Click is called by
    // hand to show the right panels. It comes before the names are filled in, because it rewrites
    // the external name itself.
    if (layout.webImportOnly) {
        FileType->setCurrentIndex(0);
        FileType_Click();
        // With a codebook open, its study name fills the boxes still empty: a study "trial" gives
        // "trial.cod", "trial.dat" and the external name with the extension from the settings.
        if (!Codebook().CodebookPath.empty()) {
            std::string folder, study;
            SplitPath(Codebook().CodebookPath, folder, study);
            if (ExternalFile->text().isEmpty()) ExternalFile->setText(Q(study + settings_.InternetExtension));
            if (OrvalisCodebook->text().isEmpty()) OrvalisCodebook->setText(Q(study + ".cod"));
            if (OrvalisData->text().isEmpty()) OrvalisData->setText(Q(study + ".dat"));
        }
    }
}

// Defined here, where TaskRunner.h is included, because unique_ptr needs the complete type to
// delete runner_.
UtilImpExpDlg::~UtilImpExpDlg() = default;

bool UtilImpExpDlg::Busy() const {
    return runner_->Running();
}

// Lays out the three main panels in the order the layout asks for, then the optional ones and the
// buttons in a fixed order. Any value other than Orvalis or External places the header panel, so
// order should name each of the three once; a panel left out would get no place in the layout.
void UtilImpExpDlg::ArrangePanels() {
    auto* v = new QVBoxLayout(this);
    for (ImportExportPanel p : layout_.order) {
        if (p == ImportExportPanel::Orvalis)
            v->addWidget(OrvalisPanel);
        else if (p == ImportExportPanel::External)
            v->addWidget(ExternalPanel);
        else
            v->addWidget(UseHeaderPanel);
    }
    v->addWidget(CardsPanel);
    v->addWidget(SelectTablePanel);
    v->addWidget(EmailTypePanel);
    v->addWidget(HeaderKeyLabel);
    v->addWidget(HeaderKey);
    v->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    v->addLayout(buttons);
    resize(460, sizeHint().height());
}

// Sets the dialog up for the chosen type. All optional panels are hidden first and only those the
// type needs are shown again, so nothing is left over from the type chosen before. It must run
// after each change of the index.
void UtilImpExpDlg::FileType_Click() {
    const int t = FileType->currentIndex();
    if (t < 0) return;
    const FileTypeEntry& type = types_[static_cast<size_t>(t)];
    ExternalFileBrowse->setEnabled(true);
    UseHeaderPanel->hide();
    CardsPanel->hide();
    HeaderKeyLabel->hide();
    HeaderKey->hide();
    EmailTypePanel->hide();
    ExternalFile->setText(Q(NameForType(S(ExternalFile->text()), type.extension)));
    // The encoding choice shows for tab and comma files only. A spreadsheet shows the same panel
    // for its header box, so the label and list are switched apart from the panel.
    const bool delimited =
        Exporting() ? (t == static_cast<int>(ExportType::Tab) || t == static_cast<int>(ExportType::Comma))
                    : (t == static_cast<int>(ImportType::Tab) || t == static_cast<int>(ImportType::Comma));
    EncodingLabel->setVisible(delimited);
    TextEncodingBox->setVisible(delimited);
    if (Exporting()) {
        // A range test: it relies on Spreadsheet, Tab and Comma standing together in ExportType,
        // with Spreadsheet first and Comma last.
        if (t <= static_cast<int>(ExportType::Comma) && t >= static_cast<int>(ExportType::Spreadsheet))
            UseHeaderPanel->show();
        FitToPanels();
        return;
    }
    // Between them these tests set both labels for every import type, so no wording stays from an
    // earlier choice. Type 1 gives an existing codebook with a new or existing data file; type 5
    // gives a new codebook and a new data file.
    if (t <= 1) Label1->setText("Name of Existing Orvalis Codebook:");
    if (t == 2 || t == 3) Label1->setText("Name of New or Existing Orvalis Codebook:");
    if (t < 4) Label2->setText("Name of New or Existing Orvalis Data File:");
    if (t > 3) {
        Label1->setText("Name for New Orvalis Codebook:");
        Label2->setText("Name for New Orvalis Data File:");
    }
    if (t == 2 || t == 3 || t == static_cast<int>(ImportType::Spreadsheet)) UseHeaderPanel->show();
    if (t == static_cast<int>(ImportType::Cards)) CardsPanel->show();
    if (t == static_cast<int>(ImportType::Email)) {
        EmailTypePanel->show();
        const bool plain = EmailType1->isChecked();
        HeaderKey->setVisible(plain);
        HeaderKeyLabel->setVisible(plain);
        // With no file named, an e-mail import offers the clipboard as its source. A name already
        // entered is kept.
        if (ExternalFile->text().isEmpty()) ExternalFile->setText(Q(kClipboardName));
    }
    FitToPanels();
}

// Fits the height to the visible panels and keeps the width. The layout is activated first,
// because showing or hiding a panel only marks it for a later update and sizeHint could still give
// the old height.
void UtilImpExpDlg::FitToPanels() {
    layout()->activate();
    resize(width(), sizeHint().height());
}

// True when the box holds more than blanks. Otherwise it beeps and moves the focus there, so the
// caller only has to return.
bool UtilImpExpDlg::Require(QLineEdit* box) {
    if (!box->text().trimmed().isEmpty()) return true;
    QApplication::beep();
    box->setFocus();
    return false;
}

// Completes the name as the converters' callers do, with the extension when it has no point and
// with the project folder, and reports a file that isn't there. True means missing: the message
// has been shown, the focus is set and the caller should stop.
bool UtilImpExpDlg::FileMissing(const std::string& name, const std::string& extension,
                                const std::string& subject, QWidget* focus) {
    std::string path = name;
    if (path.find('.') == std::string::npos && extension != ".*") path += extension;
    path = CompleteName(path, settings_.ProjectPath);
    bool found = PathExists(path);
    // A type without a fixed extension accepts any file in the folder whose name less its last
    // extension equals the one typed: "trial" is found through "trial.db". The error code makes a
    // folder that can't be opened count as empty instead of throwing.
    if (!found && extension == ".*") {
        std::error_code ec;
        const std::filesystem::path p(path);
        for (const auto& e : std::filesystem::directory_iterator(p.parent_path(), ec))
            if (e.path().stem() == p.filename()) found = true;
    }
    if (found) return false;
    ShowMessage(subject + " not found.", "Error", kStyleError);
    focus->setFocus();
    return true;
}

// Asks what to do with study files already there and records the answers in the request. False
// means the user backed out and nothing may be started. Both flags are cleared first, so without a
// question the import neither keeps a codebook nor appends.
bool UtilImpExpDlg::AskAboutExistingStudy(int type, const std::string& codebook, const std::string& data,
                                          ConverterRequest& request) {
    const std::string cod = CompleteName(codebook, settings_.ProjectPath);
    const std::string dat = CompleteName(data, settings_.ProjectPath);
    request.UseExistingCodebook = false;
    request.AppendData = false;
    const bool throughDelimited =
        type == static_cast<int>(ImportType::Tab) || type == static_cast<int>(ImportType::Comma) ||
        type == static_cast<int>(ImportType::Database) || type == static_cast<int>(ImportType::Spreadsheet);
    if (throughDelimited) {
        // The codebook question has no Cancel: No simply leaves the flag false. Backing out is
        // possible at the data file question below, which is asked separately because either file
        // can exist without the other.
        if (PathExists(cod) &&
            ShowMessage(
                codebook + " exists." + kCrLf2 +
                    "You can use the existing codebook or DELETE the existing existing codebook and recreate "
                    "a new codebook." +
                    kCrLf2 + "Do you want to use the existing codebook?",
                "Codebook Exists", kStyleYesNo) == kAnswerYes)
            request.UseExistingCodebook = true;
        if (PathExists(dat)) {
            const int answer = ShowMessage(
                data + " already exists." + kCrLf2 +
                    "You can APPEND to the existing data file or DELETE the existing data "
                    "file." +
                    kCrLf2 + "Do you want to APPEND the new data to the end of the existing data file?",
                "Data File Exists", kStyleYesNoCancel);
            if (answer == kAnswerCancel) return false;
            request.AppendData = answer == kAnswerYes;
        }
        return true;
    }
    // Response imports ask about the data file only. Yes appends, No overwrites and Cancel ends
    // the attempt before anything is written.
    if (type <= static_cast<int>(ImportType::Email)) {
        if (!PathExists(dat)) return true;
        const std::string q = "\"";
        const int answer =
            ShowMessage(data + " already exists." + kCrLf2 +
                            "You can APPEND to the existing file or OVERWRITE it." + kCrLf2 + "Click " + q +
                            "Yes" + q + " to APPEND the new data to the end of the existing data file." +
                            kCrLf2 + "Click " + q + "No" + q + " to OVERWRITE the file.",
                        "Data File Exists", kStyleYesNoCancel);
        if (answer == kAnswerCancel) return false;
        request.AppendData = answer == kAnswerYes;
        return true;
    }
    // The other imports write a whole new study: never over an old one
    // without asking.
    if (PathExists(cod) || PathExists(dat)) {
        return ShowMessage(codebook + " already exists." + kCrLf2 +
                               "Do you want to replace the existing study?",
                           "Study Exists", kStyleYesNo) == kAnswerYes;
    }
    return true;
}

// Checks the input, completes the names and builds the request. Each check that fails has already
// told the user, so the method just returns with the dialog open and the entries kept. The
// question about an existing study comes last, after all that could still refuse the request.
void UtilImpExpDlg::OKButton_Click() {
    if (runner_->Running()) return;
    const int t = FileType->currentIndex();
    if (Exporting()) {
        if (!Require(OrvalisCodebook)) return;
        // Export types 5 and 6 can go without a data file. A name entered for them all the same
        // must still exist, as tested below.
        if (t != 5 && t != 6 && !Require(OrvalisData)) return;
        if (!Require(ExternalFile)) return;
        // A negative index means no type is chosen. This has to come before types_ is indexed,
        // where -1 cast to size_t would lie far outside the list.
        if (t < 0) {
            QApplication::beep();
            FileType->setFocus();
            return;
        }
        const FileTypeEntry& type = types_[static_cast<size_t>(t)];
        std::string external = S(ExternalFile->text().trimmed());
        // An export name without a point gets the type's extension, and the box shows the full
        // name: "trial" with ".csv" becomes "trial.csv". A type with ".*" leaves the name as
        // typed.
        if (external.find('.') == std::string::npos && type.extension != ".*") {
            external += type.extension;
            ExternalFile->setText(Q(external));
        }
        if (FileMissing(S(OrvalisCodebook->text().trimmed()), ".cod", "Codebook", OrvalisCodebook)) return;
        if (!OrvalisData->text().trimmed().isEmpty() &&
            FileMissing(S(OrvalisData->text().trimmed()), ".dat", "Data File", OrvalisData))
            return;
    } else {
        if (!Require(ExternalFile)) return;
        if (t < 0) {
            QApplication::beep();
            FileType->setFocus();
            return;
        }
        if (!Require(OrvalisCodebook)) return;
        if (t != 7 && t != 8 && !Require(OrvalisData)) return;
        const std::string external = S(ExternalFile->text().trimmed());
        const bool clipboard = EqualsNoCase(external, kClipboardName);
        // Fewer than 100 characters on the clipboard are taken as no response at all, and the
        // import is refused here before a job starts.
        if (clipboard && Platform().clipboard->GetText().size() < 100) {
            ShowMessage("Clipboard does not contain text that can be imported.", "Import from Clipboard",
                        kStyleError);
            ExternalFile->setFocus();
            return;
        }
        const FileTypeEntry& type = types_[static_cast<size_t>(t)];
        if (!clipboard && FileMissing(external, type.extension, ImportSubject(t, type.name), ExternalFile))
            return;
        if (t == 1 && FileMissing(S(OrvalisCodebook->text().trimmed()), ".cod", "Codebook", OrvalisCodebook))
            return;
    }
    std::string codebook = S(OrvalisCodebook->text().trimmed());
    std::string data = S(OrvalisData->text().trimmed());
    // The completed names go back into the boxes, so the user sees the names the request carries,
    // also when a later question is answered with Cancel.
    CompleteStudyNames(codebook, data);
    OrvalisCodebook->setText(Q(codebook));
    OrvalisData->setText(Q(data));

    ConverterRequest request;
    request.Codebook = codebook;
    request.Data = data;
    request.External = S(ExternalFile->text().trimmed());
    const FileTypeEntry& type = types_[static_cast<size_t>(t)];
    // For an import the extension is added only when that file really exists: "trial" becomes
    // "trial.csv" if the project folder holds it. Otherwise the name stays as typed.
    if (request.External.find('.') == std::string::npos && type.extension != ".*" &&
        !EqualsNoCase(request.External, kClipboardName) &&
        PathExists(CompleteName(request.External + type.extension, settings_.ProjectPath)))
        request.External += type.extension;
    request.Header = ExpHeader->isChecked();
    request.Expand = ExpExpand->isChecked();
    request.CardsPerCase = S(Cards->text());
    request.Table = NameChosen(SelectTable->currentText());
    if (!Exporting() && !AskAboutExistingStudy(t, codebook, data, request)) return;
    RunConverter(t, request);
}

// Copies all the job needs into values, starts it on the worker and returns at once. The outcome
// comes back through the end handler. The worker's function must not touch widgets or members, so
// anything read from them has to be taken before Start.
void UtilImpExpDlg::RunConverter(int t, const ConverterRequest& request) {
    ConverterSettings settings = settings_;
    // The list keeps its choice while hidden, so the encoding is set for every type, not just for
    // those that show it.
    settings.Encoding = TextEncodingBox->currentIndex() == 1 ? TextEncoding::Utf8 : TextEncoding::Windows1252;
    settings.EmailBodyStart = S(HeaderKey->text());
    const bool exporting = Exporting();
    const bool responses = !exporting && t <= static_cast<int>(ImportType::Email);
    // The response and e-mail import: what it needs of the window (the
    // clipboard, the program's settings) is taken here; it runs on the worker
    // as the others do, and its one question is asked on this thread.
    ResponseImportRequest r;
    ConverterSettings withDefaults = settings;
    if (responses) {
        r.Codebook = request.Codebook;
        r.Data = request.Data;
        r.External = request.External;
        r.AppendData = request.AppendData;
        r.InternetFile = t == static_cast<int>(ImportType::Internet);
        r.PlainText = EmailType1->isChecked();
        if (EqualsNoCase(r.External, kClipboardName)) r.ClipboardText = Platform().clipboard->GetText();
        // The markers' defaults stay in the settings.
        ApplyEmailMarkerDefaults(withDefaults);
        // The markers are stored before the job starts, so they stay in the program's settings
        // even when the import is stopped or fails.
        SettingsValues& program = Settings();
        program.StartEmailHeader = withDefaults.StartEmailHeader;
        program.EndEmailHeader = withDefaults.EndEmailHeader;
        program.StartEmailField = withDefaults.StartEmailField;
        program.EndEmailField = withDefaults.EndEmailField;
        program.EmailPrefix = withDefaults.EmailPrefix;
        program.EmailVarName = withDefaults.EmailVarName;
        program.EmailDateField = withDefaults.EmailDateField;
        HeaderKeyLabel->hide();
        HeaderKey->hide();
    }
    // Has to be read before r is moved into the worker's function below, which would leave its
    // text unspecified.
    const bool fromClipboard = !r.ClipboardText.empty();
    TaskRunner* runner = runner_.get();
    // Asked on this thread while the worker waits; a Stop before it is asked
    // answers No, and the import then ends as stopped.
    const WidenQuestion ask = [runner](const std::string& text) {
        bool yes = false;
        runner->RunOnWindowThread([&] { yes = ShowMessage(text, "Warning", kStyleYesNo) == kAnswerYes; });
        return yes;
    };
    const std::string folder = ConverterFolder;
    const ConverterRunner run = Runner;
    // The worker fills this and the end handler reads it. Both hold a share, so it outlives this
    // method, which returns while the job is still running.
    auto result = std::make_shared<ConverterOutcome>();
    ProgressBar->setValue(0);
    ProgressBar->show();
    // Only OK is disabled. Cancel stays usable, because during the job it is the way to ask for a
    // stop.
    OKButton->setEnabled(false);
    runner_->Start(
        [=, r = std::move(r)](TaskControl& control) {
            if (responses) {
                *result = ImportResponses(r, withDefaults, ask, control);
                return;
            }
            if (exporting) {
                switch (static_cast<ExportType>(t)) {
                case ExportType::Database:
                    *result = ExportDatabase(request, settings, control);
                    break;
                case ExportType::Spreadsheet:
                    *result = ExportSpreadsheet(request, settings, control);
                    break;
                case ExportType::Tab:
                    *result = ExportDelimited('\t', request, settings, control);
                    break;
                case ExportType::Comma:
                    *result = ExportDelimited(',', request, settings, control);
                    break;
                case ExportType::Cards:
                    *result = ExportCardImage(request, settings, control);
                    break;
                case ExportType::OlderCodebook:
                    *result = ExportOlderCodebook(request, settings, control);
                    break;
                case ExportType::EarlierProduct:
                    *result = ExportEarlierProduct(request, settings, folder, run, control);
                    break;
                }
                return;
            }
            // Types up to Email have returned above, so only the later import types are handled
            // here.
            switch (static_cast<ImportType>(t)) {
            case ImportType::Tab:
                *result = ImportDelimited('\t', request, settings, control);
                break;
            case ImportType::Comma:
                *result = ImportDelimited(',', request, settings, control);
                break;
            case ImportType::Database:
                *result = ImportDatabase(request, settings, control);
                break;
            case ImportType::Spreadsheet:
                *result = ImportSpreadsheet(request, settings, control);
                break;
            case ImportType::Cards:
                *result = ImportCardImage(request, settings, control);
                break;
            case ImportType::OlderCodebook:
                *result = ImportOlderCodebook(request, settings, control);
                break;
            case ImportType::EarlierProduct:
                *result = ImportEarlierProduct(request, settings, folder, run, control);
                break;
            default:
                break;
            }
        },
        [this, result, exporting, fromClipboard](const TaskResult& end) {
            OKButton->setEnabled(true);
            ProgressBar->hide();
            // An import that ended has taken the clipboard's answers, also
            // when a Close came after its last look at Stop.
            if (fromClipboard && result->ErrorFlag == 0) Platform().clipboard->SetText({});
            // The outcome is dropped in this case and no message appears. closing_ is emptied as
            // its value is taken, and done goes through because the job is no longer running.
            if (closing_) {
                // Closed while it ran: the dialog goes now that the job has ended.
                done(*std::exchange(closing_, std::nullopt));
                return;
            }
            // A job that broke off without writing a message gets one here from the task's own
            // text. A message the converter did write is kept.
            if (end.End == TaskEnd::Failed && result->Message.empty())
                *result = Failed(exporting ? "Export" : "Import",
                                 std::string(exporting ? "Export failed!" : "Import failed!") + "\r\n" +
                                     end.Message);
            Finish(*result);
        });
}

// Shows the outcome of a job and decides whether the dialog closes. Only an ErrorFlag of 0 closes
// it; after any other the entries stay for another try.
void UtilImpExpDlg::Finish(const ConverterOutcome& outcome) {
    outcome_ = outcome;
    ProgressBar->hide();
    if (!outcome.TableChoices.empty()) {
        SelectTable->clear();
        for (const std::string& name : outcome.TableChoices)
            SelectTable->addItem(NameShown(name));
        // Adding items puts the first name in the edit field. It is blanked so that the user picks
        // a sheet or table knowingly; the next OK then sends the choice as request.Table.
        SelectTable->setEditText({});
        SelectTablePanel->show();
        FitToPanels();
        SelectTable->setFocus();
        return;
    }
    if (!outcome.Report.empty()) Platform().clipboard->SetText(outcome.Report);
    if (!outcome.Message.empty()) ShowMessage(outcome.Message, outcome.Title, outcome.Style);
    if (!outcome.ReportPath.empty()) Platform().processes->OpenDocument(outcome.ReportPath);
    if (outcome.ErrorFlag == 0) accept();
}

void UtilImpExpDlg::Browse(QLineEdit* box, const QString& title, const QString& pattern, bool save) {
    const QString folder = QString::fromStdString(settings_.ProjectPath);
    const QString filter = title + " (" + pattern + ");;Any File (*)";
    const QString chosen = save ? QFileDialog::getSaveFileName(this, title, folder, filter)
                                : QFileDialog::getOpenFileName(this, title, folder, filter);
    if (chosen.isEmpty()) return;
    std::string path = chosen.toStdString();
    // A file inside the project folder is shown relative to it: with the folder "/work/p",
    // "/work/p/sub/a.cod" becomes "sub/a.cod". The added slash keeps "/work/p2/a.cod" from
    // matching. Other files keep their full path.
    const std::string project = settings_.ProjectPath + "/";
    if (path.rfind(project, 0) == 0) path = path.substr(project.size());
    box->setText(QString::fromStdString(path));
}

// QDialog's accept and reject both end here, so this one place holds back every such close during
// a job. The call is then repeated by the end handler with the result kept in closing_.
void UtilImpExpDlg::done(int result) {
    if (runner_->Running()) {
        // The job is asked to stop and the dialog closes when it has ended
        // (its work file gone); the window answers meanwhile.
        closing_ = result;
        runner_->RequestStop();
        return;
    }
    // Kept whatever the result, so the phrase is remembered after Cancel too.
    Settings().EmailBodyStart = S(HeaderKey->text());
    QDialog::done(result);
}

// Runs a program to its end and returns its exit code, or -1 when it doesn't start within 10
// seconds, crashes or is stopped. It blocks its thread, which is why it belongs on the worker. The
// arguments are passed as a list, so blanks in a name need no quoting.
int RunConverterProcess(const std::string& program, const std::vector<std::string>& args,
                        const std::string& folder, TaskControl& control) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder));
    QStringList arguments;
    for (const std::string& a : args)
        arguments << QString::fromStdString(a);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program), arguments);
    if (!process.waitForStarted(10000)) return -1;
    // Waits in steps of 100 ms to look for a stop in between. waitForFinished also returns false
    // for a process that has already ended, so the state is tested too, or the loop would never
    // end.
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning) break;
        if (control.StopRequested()) {
            process.kill();
            // Gives the killed process up to 5 seconds to go before the QProcess object is
            // destroyed.
            process.waitForFinished(5000);
            return -1;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

// The dialog lives on the stack for the length of exec. done keeps it open while a job runs, so it
// isn't destroyed under the worker.
void OpenImportExportDialog(QWidget* parent, const ImportExportLayout& layout) {
    UtilImpExpDlg dialog(layout, parent);
    dialog.exec();
}
