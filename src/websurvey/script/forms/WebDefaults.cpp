/*
 * Runs the survey settings dialog: six tabs edit a private copy of the settings, and two browser
 * panes show sample pages. The tab builders register a loader and a saver for each bound control;
 * LoadSettings runs the loaders and SaveSettings the savers. Fonts, colours and login backgrounds
 * are edited in separate members and go back to the settings only in SaveSettings. Edits on the
 * last two tabs end in ShowSample, which writes an HTML file and loads it in the pane of the
 * current tab. The tabs must all be built before LoadSettings runs, because the loaders set off
 * handlers that use controls from other tabs.
 */
#include "websurvey/script/forms/WebDefaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cmath>
#include <cstdlib>

#include "base/Encoding.h"
#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "forms/ColorPicker.h"
#include "forms/OpenDialog.h"
#include "forms/WindowHelp.h"
#include "forms/web/WebViews.h"
#include "startup/DialogRules.h"
#include "websurvey/script/ScriptPanelRules.h"
#include "websurvey/script/ScriptWriter.h"
#include "websurvey/script/forms/SurveyWebViews.h"

namespace {

// The settings hold Windows-1252 bytes while Qt holds Unicode, so text from the settings passes
// through here on its way to a control, and through B on its way back.
QString U(const std::string& cp1252) {
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}
std::string B(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

// The order is the stored value: No is 0 and Yes is 1, since AddList saves the index of the chosen
// entry.
const QStringList kYesNo = {QStringLiteral("No"), QStringLiteral("Yes")};

// Both ends are included: Numbers(0, 25) gives 26 entries, so an entry's index equals the number
// it shows. The table lists rely on that.
QStringList Numbers(int from, int to) {
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QString::number(i);
    return list;
}

// Selects the entry at the value, or none when there is no such entry.
void SelectAt(QComboBox* box, int value) {
    // An index of -1 also protects the stored value. With three entries a value of 7 selects
    // nothing, and the saver in AddList skips an index of -1, so the 7 is still there after
    // saving.
    box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
}

// The flag is captured by reference and set whenever a load ends, so it must live as long as the
// parent, which is the connection's context. The signal's success argument is ignored: true means
// the load is over, not that the page arrived. ShowSample sets the flag back to false before each
// load.
QWebEngineView* NewSampleBrowser(QWidget* parent, bool& loadedFlag, QTimer* timer) {
    QWebEngineView* view = NewWebView(parent, [](QWebEngineView* owner) { return new SurveyWebPage(owner); });
    // The sample is a local file. With this attribute off, it stays bound by the cross-origin
    // rules when it refers to remote addresses.
    view->page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    QObject::connect(view, &QWebEngineView::loadFinished, parent, [&loadedFlag, timer] {
        loadedFlag = true;
        if (timer) timer->stop();
    });
    view->setMinimumSize(260, 200);
    return view;
}

} // namespace

// The order matters here. The choosers are set first, then the tabs are built, which creates the
// controls and fills the loader and saver lists, and LoadSettings comes last. The settings
// argument is copied, so the caller's object is not changed by edits in the dialog.
WebDefaults::WebDefaults(QWidget* parent, const SurveySettings& settings, std::string hostingServer,
                         std::string projectPath)
    : QDialog(parent), settings_(settings), hostingServer_(std::move(hostingServer)),
      projectPath_(std::move(projectPath)) {
    setObjectName(QStringLiteral("WebDefaults"));
    setWindowTitle(QStringLiteral("Internet Survey Settings"));
    SetWindowHelp(this, kInternetSurveyHelp);
    // The click handlers call the three choosers through these members at the moment of the click,
    // so assigning another function replaces the dialog for later clicks. ChooseFile returns
    // whatever ShowOpenDialog leaves in the string, which begins as the start value.
    ChooseFile = [this](int kind, const std::string& start) {
        std::string file = start;
        ShowOpenDialog(kind, file, this);
        return file;
    };
    ChooseColor = [this](int32_t& colour, int32_t initial) { return SelectColor(this, colour, initial); };
    // A cancelled Qt file dialog gives an empty string, and both style menu handlers take an empty
    // path as the sign to stop.
    ChooseStyleFile = [this](bool save) {
        const QString folder = QString::fromStdString(projectPath_);
        const QString file =
            save ? QFileDialog::getSaveFileName(this, QStringLiteral("Save HTML Style"), folder,
                                                QStringLiteral("HTML Style (*.style)"))
                 : QFileDialog::getOpenFileName(
                       this, QStringLiteral("Open"), folder,
                       QStringLiteral("HTML Style Sheets (*.style);;HTML Script Files (*.script)"));
        return file.toStdString();
    };

    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Load Style"), this, &WebDefaults::mnuLoadStyle_Click);
    file->addAction(QStringLiteral("&Save Style"), this, &WebDefaults::mnuSaveStyle_Click);
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), this, &QDialog::reject);
    layout->setMenuBar(menuBar);

    // The tab order is used by number elsewhere: 3 is the opening tab, 4 is Fonts & Colors and 5
    // is Passwords. Moving or inserting a tab means changing the currentChanged handler, the
    // setCurrentIndex call below and the test in ShowSample.
    SSTab1 = new QTabWidget(this);
    SSTab1->addTab(BuildHeaderFooter(), QStringLiteral("Header && Footer"));
    SSTab1->addTab(BuildFinishPopups(), QStringLiteral("Finish && Pop-Ups"));
    SSTab1->addTab(BuildControl(), QStringLiteral("Control"));
    SSTab1->addTab(BuildPrimary(), QStringLiteral("Primary Settings"));
    SSTab1->addTab(BuildFontsColors(), QStringLiteral("Fonts && Colors"));
    SSTab1->addTab(BuildPasswords(), QStringLiteral("Passwords"));
    layout->addWidget(SSTab1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The controls must be copied into the settings before accept ends the dialog. Cancel and Exit
    // go straight to reject and run no savers.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        SaveSettings();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Both sample tabs are redrawn on entry because a sample also depends on other tabs: the page
    // sample uses the banner image and the login sample uses the finish text and URL from Primary
    // Settings.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 4 || index == 5) ShowSample();
    });

    // Each keystroke in the width box restarts this one-second single shot, so a run of keystrokes
    // less than a second apart leads to one redraw instead of one for each digit.
    ScreenWidthTimer.setInterval(1000);
    ScreenWidthTimer.setSingleShot(true);
    connect(&ScreenWidthTimer, &QTimer::timeout, this, [this] {
        const int object = CurrentObject();
        if (object == kGlobalPage || object >= kInstructionsObject) Current().Width = B(txtWidthPct->text());
        ShowSample();
    });

    lblURLtoOrvalis->setText(U("(Orvalis server: http://" + hostingServer_ + ")"));
    // The tab is chosen before LoadSettings so that the first ShowSample call finds tab 3 current
    // and draws the page sample, not the login sample.
    SSTab1->setCurrentIndex(3);
    LoadSettings();
    resize(820, 520);
}

WebDefaults::~WebDefaults() = default;

// ---- controls bound to settings --------------------------------------------------

QComboBox* WebDefaults::AddList(QFormLayout* form, const char* label, const char* name,
                                const QStringList& entries, int16_t SurveySettings::*member, bool absolute) {
    // The box is created without a parent; the form takes it over when the row is added. The two
    // lambdas keep the raw pointer and a pointer to the settings member, so one pair of functions
    // serves whichever setting is passed in.
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(entries);
    form->addRow(QString::fromLatin1(label), box);
    loaders_.push_back([this, box, member, absolute] {
        // With absolute set, a yes stored as -1 becomes 1 and selects Yes; saving then writes 1.
        // Without it, -1 is outside the list and selects nothing.
        const int v = settings_.*member;
        SelectAt(box, absolute ? std::abs(v) : v);
    });
    savers_.push_back([this, box, member] {
        // No selection means the stored value had no matching entry, so it is left alone instead
        // of being overwritten with -1.
        if (box->currentIndex() >= 0) settings_.*member = static_cast<int16_t>(box->currentIndex());
    });
    return box;
}

QComboBox* WebDefaults::AddYesNo(QFormLayout* form, const char* label, const char* name,
                                 int16_t SurveySettings::*member) {
    // The absolute flag is set here, so both 1 and -1 count as Yes.
    return AddList(form, label, name, kYesNo, member, true);
}

QLineEdit* WebDefaults::AddText(QFormLayout* form, const char* label, const char* name,
                                std::string SurveySettings::*member) {
    auto* box = new QLineEdit;
    box->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromLatin1(label), box);
    // Calling setText emits textChanged, so loading also runs the handlers attached to the URL and
    // password file boxes.
    loaders_.push_back([this, box, member] { box->setText(U(settings_.*member)); });
    savers_.push_back([this, box, member] { settings_.*member = B(box->text()); });
    return box;
}

// The box has no validator, so the user can type anything. The text is turned into a number by
// WholeNumberValue when the settings are saved, not while typing.
QLineEdit* WebDefaults::AddWhole(QFormLayout* form, const char* label, const char* name,
                                 int16_t SurveySettings::*member) {
    auto* box = new QLineEdit;
    box->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromLatin1(label), box);
    loaders_.push_back([this, box, member] { box->setText(QString::number(settings_.*member)); });
    savers_.push_back([this, box, member] { settings_.*member = WholeNumberValue(B(box->text())); });
    return box;
}

// The name strings become Qt object names. ShowSample and UpdatePlainLoginWarning find some boxes
// by these names, so renaming one here means searching for it there too.
QWidget* WebDefaults::BuildHeaderFooter() {
    using S = SurveySettings;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* header = new QGroupBox(QStringLiteral("Header"));
    auto* h = new QFormLayout(header);
    AddYesNo(h, "Banner image on each page:", "cboRepeatBannerImage", &S::HTML_RepeatBannerImage);
    AddYesNo(h, "Heading text on each page:", "cboRepeatHeading", &S::HTML_RepeatHeading);
    AddYesNo(h, "Page numbers:", "cboPageNumbers", &S::HTML_PageNumbers);
    AddText(h, "Continue button text:", "txtContinueButtonText", &S::HTML_ContinueButton);
    AddText(h, "Final submit button text:", "txtSubmitButtonText", &S::HTML_EndButton);
    AddYesNo(h, "Show progress bar:", "cboProgressBar", &S::HTML_ProgressBar);
    auto* footer = new QGroupBox(QStringLiteral("Footer"));
    auto* f = new QFormLayout(footer);
    AddText(f, "Footnote text:", "txtFootnoteText", &S::HTML_FootnoteText);
    AddText(f, "Footnote URL:", "txtFootnoteURL", &S::FootnoteURL);
    layout->addWidget(header);
    layout->addWidget(footer);
    layout->addStretch(1);
    return page;
}

QWidget* WebDefaults::BuildFinishPopups() {
    using S = SurveySettings;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* popups = new QGroupBox(QStringLiteral("Pop-up && help windows"));
    auto* p = new QFormLayout(popups);
    AddYesNo(p, "Maximize pop-up windows:", "cboPopupFullScreen", &S::HTML_PopupFullScreen);
    AddYesNo(p, "Show banner image(s) in pop-ups:", "cboPopupBannerImage", &S::HTML_PopupBannerImage);
    AddText(p, "Default link text:", "txtDefaultLinkText", &S::HTML_DefaultLinkText);
    AddText(p, "Help link text:", "txtHelpLinkText", &S::HTML_HelpLinkText);
    AddWhole(p, "Window width:", "txtHelpWindowWidth", &S::HTML_HelpWindowWidth);
    AddWhole(p, "Window height:", "txtHelpWindowHeight", &S::HTML_HelpWindowHeight);
    auto* completion = new QGroupBox(QStringLiteral("Completion of survey"));
    auto* c = new QFormLayout(completion);
    AddText(c, "Thank you message:", "txtThanks", &S::HTML_Thanks);
    AddText(c, "Survey is closed message:", "txtClosed", &S::HTML_ClosedText);
    layout->addWidget(popups);
    layout->addWidget(completion);
    layout->addStretch(1);
    return page;
}

QWidget* WebDefaults::BuildControl() {
    using S = SurveySettings;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* frame = new QGroupBox(QStringLiteral("Operation && control"));
    auto* columns = new QHBoxLayout(frame);
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    AddYesNo(left, "Maximize survey window:", "cboMaximizeWindow", &S::HTML_Maximize);
    AddYesNo(left, "Break out of HTML frame:", "cboBreakFrame", &S::HTML_BreakFrame);
    AddYesNo(left, "Hide ID number:", "cboForceLoaderSubmit", &S::HTML_ForceLoaderSubmit);
    AddYesNo(left, "Allow survey to be cached:", "cboCache", &S::HTML_Cache);
    AddYesNo(left, "Automatic variable advance:", "cboAutoAdvance", &S::HTML_AutoAdvance);
    AddYesNo(left, "Search engines indexing:", "cboIndex", &S::HTML_Index);
    AddYesNo(left, "Delay branching:", "cboBranchDelay", &S::HTML_BranchDelay);
    AddWhole(left, "Restart Seconds:", "txtRestartSeconds", &S::RestartSeconds);
    AddYesNo(right, "Extra spacing:", "cboExtraTallBlankline", &S::HTML_ExtraTallBlankline);
    AddList(right, "Radio text position:", "cboRadioTextPosition",
            {QStringLiteral("Left"), QStringLiteral("Right")}, &S::HTML_RadioTextPosition, true);
    // The position in the list is the value stored: Left 0, Top 1, Right 2, Bottom 3. Reordering
    // the entries would change the meaning of settings already saved.
    AddList(
        right, "Text box text position:", "cboTextBoxTextPosition",
        {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Right"), QStringLiteral("Bottom")},
        &S::HTML_TextBoxTextPosition, true);
    AddList(right, "Area box position:", "cboLargeTextBoxPosition",
            {QStringLiteral("Center"), QStringLiteral("Left")}, &S::HTML_LargeTextBoxPosition, true);
    AddYesNo(right, "Area box progress bar:", "cboLargeTextBoxProgressBar", &S::HTML_LargeTextBoxProgressBar);
    // This setting is stored as a word and not as an index, so it can't use AddList and registers
    // its own loader and saver.
    auto* method = new QComboBox;
    method->setObjectName(QStringLiteral("cboMethod"));
    method->addItems({QStringLiteral("File"), QStringLiteral("Email"), QStringLiteral("Both")});
    right->addRow(QStringLiteral("Data capture method:"), method);
    // The array is static because the two lambdas use it long after this function has returned.
    // Its order must match the entries above: "email" is at 1, the same place as Email.
    static const char* const words[] = {"file", "email", "both"};
    loaders_.push_back([this, method] {
        // The comparison is exact, so a word outside the three, or one in capitals, leaves nothing
        // selected. The saver then keeps the stored word.
        int at = -1;
        for (int i = 0; i < 3; ++i)
            if (settings_.HTML_Method == words[i]) at = i;
        method->setCurrentIndex(at);
    });
    savers_.push_back([this, method] {
        if (method->currentIndex() >= 0) settings_.HTML_Method = words[method->currentIndex()];
    });
    AddText(right, "Your email address:", "txtEMail", &S::HTML_EMail);
    layout->addWidget(frame);
    layout->addStretch(1);
    return page;
}

QWidget* WebDefaults::BuildPrimary() {
    using S = SurveySettings;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* frame = new QGroupBox(QStringLiteral("Primary Settings  [ not saved in style sheet ]"));
    auto* form = new QFormLayout(frame);
    AddText(form, "HTML name:", "txtHTMLName", &S::HTMLName);
    txtBannerImage = new QLineEdit;
    txtBannerImage->setObjectName(QStringLiteral("txtBannerImage"));
    PrimaryImageButton = new QPushButton(QStringLiteral("..."));
    PrimaryImageButton->setFixedWidth(32);
    auto* banner = new QHBoxLayout;
    banner->addWidget(txtBannerImage);
    banner->addWidget(PrimaryImageButton);
    form->addRow(QStringLiteral("Banner images(s):"), banner);
    loaders_.push_back([this] { txtBannerImage->setText(U(settings_.HTML_BannerImage)); });
    savers_.push_back([this] { settings_.HTML_BannerImage = B(txtBannerImage->text()); });
    // The picked file is combined with the present text through AddToImageList, since the box can
    // name several images. An empty result from the chooser leaves the box as it was.
    connect(PrimaryImageButton, &QPushButton::clicked, this, [this] {
        const std::string chosen = ChooseFile(3, B(txtBannerImage->text()));
        if (chosen.empty()) return;
        txtBannerImage->setText(
            U(AddToImageList(B(txtBannerImage->text()), B(QString::fromStdString(chosen)))));
    });
    AddText(form, "Page heading:", "txtHeading", &S::Heading);
    AddText(form, "Finish text:", "txtFinishText", &S::HTML_FinishText);
    AddText(form, "Finish URL:", "txtFinishURL", &S::HTML_FinishURL);
    // These two lists take the stored number as it is, without the absolute value. A negative
    // number selects nothing and survives saving.
    AddList(
        form, "Cookie:", "cboCookie",
        {QStringLiteral("No"), QStringLiteral("ID Only"), QStringLiteral("Partial"), QStringLiteral("Full")},
        &S::HTML_GiveCookie, false);
    AddList(form, "Prohibit duplicate IP address:", "cboIPControl", kYesNo, &S::HTML_IPControl, false);
    QLineEdit* url = AddText(form, "URL to survey folder:", "txtWebFolderURL", &S::HTML_WebFolderURL);
    // The warning label and the password list belong to a tab that is built later. That works
    // because the text first changes in LoadSettings, after every tab exists, and LoadSettings
    // refreshes the warning again once all values are in.
    connect(url, &QLineEdit::textChanged, this, [this] { UpdatePlainLoginWarning(); });
    lblURLtoOrvalis = new QLabel;
    lblURLtoOrvalis->setObjectName(QStringLiteral("lblURLtoOrvalis"));
    form->addRow(QString(), lblURLtoOrvalis);
    layout->addWidget(frame);
    layout->addStretch(1);
    return page;
}

// ---- Fonts & Colors --------------------------------------------------------------------

int WebDefaults::CurrentObject() const {
    // With nothing selected the combo box reports -1, which is raised to 0 here so that Current
    // never indexes the style array with a negative number.
    return std::max(0, cboObjectSelect->currentIndex());
}

// The reference points into style_, the working copy of the page style. Changes through it show in
// the next sample at once but reach the settings only when SaveSettings stores the style.
ObjectAttributes& WebDefaults::Current() {
    return style_.objects[static_cast<size_t>(CurrentObject())];
}

QWidget* WebDefaults::BuildFontsColors() {
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);
    auto* controls = new QVBoxLayout;
    columns->addLayout(controls);
    auto* select = new QFormLayout;
    cboObjectSelect = new QComboBox;
    cboObjectSelect->setObjectName(QStringLiteral("cboObjectSelect"));
    // The entries must stand in the same order as style_.objects, because the index of the
    // selected name is used directly as the index into that array.
    for (const char* name : kPageObjectNames)
        cboObjectSelect->addItem(QString::fromLatin1(name));
    select->addRow(QStringLiteral("Settings for:"), cboObjectSelect);
    controls->addLayout(select);

    FontPanel = new QGroupBox(QStringLiteral("Font"));
    auto* font = new QFormLayout(FontPanel);
    cboFontFace = new QComboBox;
    cboFontFace->setObjectName(QStringLiteral("cboFontFace"));
    // On Windows, family names that begin with @ are the variants for vertical writing, so they
    // are left out of the list.
    for (const QString& family : QFontDatabase::families())
        if (!family.isEmpty() && !family.startsWith(QLatin1Char('@'))) cboFontFace->addItem(family);
    cboFontSize = new QComboBox;
    cboFontSize->setObjectName(QStringLiteral("cboFontSize"));
    for (int size : {8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36})
        cboFontSize->addItem(QString::number(size));
    cboJustification = new QComboBox;
    cboJustification->setObjectName(QStringLiteral("cboJustification"));
    cboJustification->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    font->addRow(QStringLiteral("Face:"), cboFontFace);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(cboFontSize);
    sizeRow->addWidget(new QLabel(QStringLiteral("pts")));
    font->addRow(QStringLiteral("Size:"), sizeRow);
    font->addRow(QStringLiteral("Justification:"), cboJustification);
    auto* styles = new QHBoxLayout;
    const char* styleNames[] = {"Bold", "Underline", "Italics"};
    for (size_t i = 0; i < 3; ++i) {
        chkStyle[i] = new QCheckBox(QString::fromLatin1(styleNames[i]));
        chkStyle[i]->setObjectName(QStringLiteral("chk") + QString::fromLatin1(styleNames[i]));
        styles->addWidget(chkStyle[i]);
    }
    font->addRow(styles);
    FontColorButton = new QPushButton(QStringLiteral("Font color"));
    font->addRow(FontColorButton);
    controls->addWidget(FontPanel);

    BackgroundPanel = new QGroupBox(QStringLiteral("Screen"));
    auto* screen = new QFormLayout(BackgroundPanel);
    txtWidthPct = new QLineEdit;
    txtWidthPct->setObjectName(QStringLiteral("txtWidthPct"));
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(txtWidthPct);
    widthRow->addWidget(new QLabel(QStringLiteral("%")));
    screen->addRow(QStringLiteral("Screen width:"), widthRow);
    BackgroundButton[0] = new QPushButton(QStringLiteral("Color"));
    BackgroundButton[1] = new QPushButton(QStringLiteral("Wallpaper"));
    auto* background = new QHBoxLayout;
    background->addWidget(BackgroundButton[0]);
    background->addWidget(new QLabel(QStringLiteral("- or -")));
    background->addWidget(BackgroundButton[1]);
    screen->addRow(QStringLiteral("Background:"), background);
    controls->addWidget(BackgroundPanel);

    CellPanel = new QGroupBox(QStringLiteral("Table"));
    auto* cells = new QFormLayout(CellPanel);
    // The box parameter is a reference to the member pointer, so the call both creates the list
    // and stores it in the dialog. Entries run from 0 to 25, which lets cboObjectSelect_Click use
    // a pixel width as the index.
    auto cellList = [&](QComboBox*& box, const char* name, const char* label) {
        box = new QComboBox;
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(Numbers(0, 25));
        auto* row = new QHBoxLayout;
        row->addWidget(box);
        row->addWidget(new QLabel(QStringLiteral("px")));
        cells->addRow(QString::fromLatin1(label), row);
    };
    cellList(cboBorderWidth, "cboBorderWidth", "Border width:");
    cellList(cboCellSpacing, "cboCellSpacing", "Cell spacing:");
    cellList(cboCellPadding, "cboCellPadding", "Cell padding:");
    BackgroundColorButton = new QPushButton(QStringLiteral("Background color"));
    BorderColorButton = new QPushButton(QStringLiteral("Border color"));
    MatrixBarColorButton = new QPushButton(QStringLiteral("Matrix bar color"));
    cells->addRow(BackgroundColorButton);
    cells->addRow(BorderColorButton);
    cells->addRow(MatrixBarColorButton);
    controls->addWidget(CellPanel);
    controls->addStretch(1);

    SampleBrowser = NewSampleBrowser(this, SampleLoaded, &ScreenWidthTimer);
    SampleBrowser->setObjectName(QStringLiteral("SampleBrowser"));
    columns->addWidget(SampleBrowser, 1);

    // The activated signal comes only from a user's choice, not from setCurrentIndex, so
    // cboObjectSelect_Click can set this box itself without being called again.
    connect(cboObjectSelect, &QComboBox::activated, this, &WebDefaults::cboObjectSelect_Click);
    // Wraps a store action as a slot that ignores the signal's arguments. It does nothing while
    // controls are being filled; otherwise it stores first and then redraws, so the sample
    // includes the new value.
    auto edit = [this](auto&& store) {
        return [this, store](auto&&...) {
            if (FillingControls) return;
            store();
            ShowSample();
        };
    };
    // Both tests read the selected object when an event arrives, not when the tab is built. They
    // rely on the numeric order of the objects: fonts apply from kHeadingObject on, table settings
    // to the global page and from kInstructionsObject on. The slots copy these lambdas because the
    // locals are gone once the tab is built.
    auto fontObject = [this] { return CurrentObject() >= kHeadingObject; };
    auto tableObject = [this] {
        return CurrentObject() == kGlobalPage || CurrentObject() >= kInstructionsObject;
    };
    connect(cboFontFace, &QComboBox::activated, this, edit([=, this] {
                if (fontObject()) Current().FontFace = B(cboFontFace->currentText());
            }));
    connect(cboFontSize, &QComboBox::activated, this, edit([=, this] {
                if (fontObject()) Current().FontSize = B(cboFontSize->currentText());
            }));
    connect(cboJustification, &QComboBox::activated, this, edit([=, this] {
                // The caption is stored in lower case, so "Center" becomes "center", the exact
                // spelling cboObjectSelect_Click compares with when it selects the entry again.
                if (fontObject()) Current().Justification = B(cboJustification->currentText().toLower());
            }));
    for (size_t i = 0; i < 3; ++i) {
        connect(chkStyle[i], &QCheckBox::clicked, this, edit([=, this] {
                    if (!fontObject()) return;
                    // The index follows styleNames: 0 is bold, 1 is underline, 2 is italics. The
                    // expression below picks the field to write and must keep that order.
                    const int16_t v = chkStyle[i]->isChecked() ? 1 : 0;
                    (i == 0 ? Current().Bold : i == 1 ? Current().Underline : Current().Italics) = v;
                }));
    }
    connect(cboBorderWidth, &QComboBox::activated, this, edit([=, this] {
                if (tableObject()) Current().Border = B(cboBorderWidth->currentText());
            }));
    connect(cboCellSpacing, &QComboBox::activated, this, edit([=, this] {
                if (tableObject()) Current().Cellspacing = B(cboCellSpacing->currentText());
            }));
    connect(cboCellPadding, &QComboBox::activated, this, edit([=, this] {
                if (tableObject()) Current().Cellpadding = B(cboCellPadding->currentText());
            }));
    connect(FontColorButton, &QPushButton::clicked, this, [this] {
        if (CurrentObject() >= kHeadingObject)
            PickColor(Current().Color);
        else
            ShowSample();
    });
    connect(BackgroundColorButton, &QPushButton::clicked, this, [this] {
        if (CurrentObject() >= kInstructionsObject)
            PickColor(Current().Bgcolor);
        else
            ShowSample();
    });
    connect(BorderColorButton, &QPushButton::clicked, this, [this] {
        if (CurrentObject() == kGlobalPage || CurrentObject() >= kInstructionsObject)
            PickColor(Current().BorderColor);
        else
            ShowSample();
    });
    // The bar colour belongs to the style as a whole, so it is the same whether questions or
    // responses are selected.
    connect(MatrixBarColorButton, &QPushButton::clicked, this, [this] { PickColor(style_.BarColor); });
    // The page background is written to the global page object by name, not through Current, so
    // the target doesn't depend on the selection.
    connect(BackgroundButton[0], &QPushButton::clicked, this,
            [this] { PickColor(style_.objects[kGlobalPage].Bgcolor); });
    connect(BackgroundButton[1], &QPushButton::clicked, this, [this] {
        // A cancelled dialog removes the wallpaper: the colour shows again.
        style_.objects[kGlobalPage].Wallpaper = B(QString::fromStdString(ChooseFile(4, std::string())));
        ShowSample();
    });
    // The textEdited signal is sent for typing but not for setText, so filling the box for another
    // object doesn't start the timer.
    connect(txtWidthPct, &QLineEdit::textEdited, this, [this] { ScreenWidthTimer.start(); });
    return page;
}

// Changes the colour string the caller passes by reference. That reference is fixed before the
// dialog opens, so the result goes to the object selected at the click. The colour starts at -1,
// and the field changes only if the chooser reports success and leaves a value of 0 or more;
// otherwise nothing is stored or redrawn.
void WebDefaults::PickColor(std::string& field) {
    int32_t colour = -1;
    if (!ChooseColor(colour, ParseHTMLColor(field)) || colour < 0) return;
    int r, g, b;
    SplitRGB(colour, r, g, b);
    field = MakeHTMLColor(r, g, b);
    ShowSample();
}

// Shows the panels that apply to the object and fills them from style_. LoadSettings also calls it
// directly, which is why it sets the combo box itself. Only the global page has the screen panel,
// the font panel is for the others, and the matrix bar button appears for questions and responses
// alone.
void WebDefaults::cboObjectSelect_Click(int object) {
    // While this flag is set, ShowSample returns at once and the edit slots store nothing, so
    // filling the controls can't write half-loaded values back into the style.
    FillingControls = true;
    cboObjectSelect->setCurrentIndex(object);
    const bool global = object == kGlobalPage;
    const bool table = object >= kInstructionsObject;
    FontPanel->setVisible(!global);
    BackgroundPanel->setVisible(global);
    CellPanel->setVisible(global || table);
    BackgroundColorButton->setVisible(table);
    BorderColorButton->setVisible(global || table);
    MatrixBarColorButton->setVisible(object == kQuestionsObject || object == kResponsesObject);
    const ObjectAttributes& a = style_.objects[static_cast<size_t>(object)];
    auto cellIndex = [](const std::string& v) {
        // A width of 5 selects entry 5, while 30 is beyond the list and selects nothing. The
        // stored 30 stays until the user picks another entry.
        const int n = static_cast<int>(Val(v));
        return n >= 0 && n <= 25 ? n : -1;
    };
    if (global || table) {
        txtWidthPct->setText(U(a.Width));
        cboBorderWidth->setCurrentIndex(cellIndex(a.Border));
        cboCellSpacing->setCurrentIndex(cellIndex(a.Cellspacing));
        cboCellPadding->setCurrentIndex(cellIndex(a.Cellpadding));
    }
    if (!global) {
        // The first match wins and letter case is ignored. A font that isn't installed here leaves
        // the list without a selection, and its name stays in the style.
        int face = -1;
        for (int i = 0; i < cboFontFace->count(); ++i)
            if (face < 0 && cboFontFace->itemText(i).compare(U(a.FontFace), Qt::CaseInsensitive) == 0)
                face = i;
        cboFontFace->setCurrentIndex(face);
        // Sizes are compared as numbers, not as text. A size outside the list, such as 11, selects
        // nothing and is kept.
        int size = -1;
        for (int i = 0; i < cboFontSize->count(); ++i)
            if (size < 0 && Val(B(cboFontSize->itemText(i))) == Val(a.FontSize)) size = i;
        cboFontSize->setCurrentIndex(size);
        chkStyle[0]->setChecked(a.Bold != 0);
        chkStyle[1]->setChecked(a.Underline != 0);
        chkStyle[2]->setChecked(a.Italics != 0);
        // Only the exact words "center" and "right" are recognised; other values, the empty string
        // included, show as Left.
        cboJustification->setCurrentIndex(a.Justification == "center"  ? 1
                                          : a.Justification == "right" ? 2
                                                                       : 0);
    }
    // The flag must be cleared before ShowSample, which would otherwise return without drawing.
    FillingControls = false;
    ShowSample();
}

// ---- Passwords --------------------------------------------------------------------------

QWidget* WebDefaults::BuildPasswords() {
    using S = SurveySettings;
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);
    auto* controls = new QVBoxLayout;
    columns->addLayout(controls, 1);
    auto* methodForm = new QFormLayout;
    // The index is used as the password type in this tab: above 0 there is a login page, and 2
    // also brings up the password file panel.
    cboPasswordType = AddList(methodForm, "Password method:", "cboPasswordType",
                              {QStringLiteral("None"), QStringLiteral("Single"), QStringLiteral("Multiple")},
                              &S::HTML_PasswordType, false);
    controls->addLayout(methodForm);
    auto* options = new QHBoxLayout;
    rdoPasswordPanel[0] = new QRadioButton(QStringLiteral("Colors && banner image"));
    rdoPasswordPanel[1] = new QRadioButton(QStringLiteral("Text && control"));
    options->addWidget(rdoPasswordPanel[0]);
    options->addWidget(rdoPasswordPanel[1]);
    controls->addLayout(options);
    lblPlainLoginWarning = new QLabel(QStringLiteral(
        "The survey folder's address does not begin with https://: passwords would travel unprotected."));
    lblPlainLoginWarning->setObjectName(QStringLiteral("lblPlainLoginWarning"));
    lblPlainLoginWarning->setWordWrap(true);
    lblPlainLoginWarning->setStyleSheet(QStringLiteral("color: #a00000;"));
    controls->addWidget(lblPlainLoginWarning);

    ColorsPanel = new QFrame;
    auto* colors = new QFormLayout(ColorsPanel);
    txtLoginBannerImage =
        AddText(colors, "Banner images(s):", "txtLoginBannerImage", &S::HTML_LoginBannerImage);
    LoginBannerImageButton = new QPushButton(QStringLiteral("Add image..."));
    colors->addRow(QString(), LoginBannerImageButton);
    const char* captions[] = {"Color", "Login window background color", "Wallpaper"};
    // The button's position decides what it sets in the handlers below: 0 the page background, 1
    // the login window, 2 the wallpaper. The middle button gets an empty row label because it
    // continues the Background row.
    for (size_t i = 0; i < 3; ++i) {
        PasswordBackgroundButton[i] = new QPushButton(QString::fromLatin1(captions[i]));
        colors->addRow(i == 0   ? QStringLiteral("Background:")
                       : i == 2 ? QStringLiteral("- or -")
                                : QString(),
                       PasswordBackgroundButton[i]);
    }
    controls->addWidget(ColorsPanel);

    TextPanel = new QFrame;
    auto* text = new QFormLayout(TextPanel);
    AddText(text, "Heading:", "txtLoginText", &S::HTML_LoginText);
    AddText(text, "Password prompt:", "txtPasswordText", &S::HTML_PasswordText);
    AddText(text, "Login button text:", "txtLoginButtonText", &S::HTML_LoginButtonText);
    AddText(text, "Login failed text:", "txtFailText", &S::HTML_FailText);
    AddText(text, "Failed button text:", "txtFailButtonText", &S::HTML_FailButtonText);
    txtPassword = AddText(text, "Password:", "txtPassword", &S::HTML_Password);
    txtPassword->setEchoMode(QLineEdit::Password);
    auto* reveal = new QCheckBox(QStringLiteral("Show password"));
    reveal->setObjectName(QStringLiteral("chkShowPassword"));
    connect(reveal, &QCheckBox::toggled, this,
            [this](bool on) { txtPassword->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    text->addRow(QString(), reveal);
    // As in the other lists the index is stored, so Both is 3. The same four entries serve the
    // e-mail and the log setting.
    const QStringList logins = {QStringLiteral("No"), QStringLiteral("Valid Logins"),
                                QStringLiteral("Invalid Logins"), QStringLiteral("Both")};
    AddList(text, "Email me:", "cboEmailMe", logins, &S::HTML_EmailMe, false);
    AddList(text, "Keep log:", "cboKeepLog", logins, &S::HTML_Log, false);
    AddList(text, "Show finish link", "cboShowLink", kYesNo, &S::HTML_ShowLink, false);
    controls->addWidget(TextPanel);

    PasswordFilePanel = new QFrame;
    auto* fileForm = new QFormLayout(PasswordFilePanel);
    txtPasswordFile = AddText(fileForm, "Password file:", "txtPasswordFile", &S::HTML_PasswordFile);
    PasswordFileButton = new QPushButton(QStringLiteral("Choose file..."));
    fileForm->addRow(QString(), PasswordFileButton);
    txtPasswordField = AddText(fileForm, "Password field:", "txtPasswordField", &S::HTML_PasswordField);
    AddText(fileForm, "ID field:", "txtIDField", &S::HTML_IDField);
    controls->addWidget(PasswordFilePanel);
    controls->addStretch(1);

    // The login pane has its own loaded flag, and no timer is passed because the width box affects
    // only the page sample.
    LoginBrowser = NewSampleBrowser(this, LoginSampleLoaded, nullptr);
    LoginBrowser->setObjectName(QStringLiteral("LoginBrowser"));
    columns->addWidget(LoginBrowser, 1);

    connect(cboPasswordType, &QComboBox::activated, this, &WebDefaults::cboPasswordType_Click);
    // The two radio buttons share a parent, so Qt lets just one be checked. The clicked signal is
    // sent for the user's clicks and not for setChecked.
    for (QRadioButton* r : rdoPasswordPanel)
        connect(r, &QRadioButton::clicked, this, &WebDefaults::cboPasswordType_Click);
    connect(PasswordBackgroundButton[0], &QPushButton::clicked, this,
            [this] { PickColor(loginBackground_); });
    connect(PasswordBackgroundButton[1], &QPushButton::clicked, this, [this] { PickColor(loginWindow_); });
    // The chooser starts from an empty string and its result is stored even when empty, which
    // clears the login wallpaper.
    connect(PasswordBackgroundButton[2], &QPushButton::clicked, this, [this] {
        loginWallpaper_ = B(QString::fromStdString(ChooseFile(4, std::string())));
        ShowSample();
    });
    connect(LoginBannerImageButton, &QPushButton::clicked, this, [this] {
        const std::string chosen = ChooseFile(3, std::string());
        if (chosen.empty()) return;
        txtLoginBannerImage->setText(
            U(AddToImageList(B(txtLoginBannerImage->text()), B(QString::fromStdString(chosen)))));
        ShowSample();
    });
    connect(PasswordFileButton, &QPushButton::clicked, this, [this] {
        const std::string chosen = ChooseFile(1, B(txtPasswordFile->text()));
        if (!chosen.empty()) txtPasswordFile->setText(QString::fromStdString(chosen).trimmed());
    });
    connect(txtPasswordFile, &QLineEdit::textChanged, this, &WebDefaults::ShowPasswordFields);
    return page;
}

void WebDefaults::UpdatePlainLoginWarning() {
    auto* url = findChild<QLineEdit*>(QStringLiteral("txtWebFolderURL"));
    const bool secure =
        url && url->text().trimmed().startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
    lblPlainLoginWarning->setVisible(cboPasswordType->currentIndex() > 0 && !secure);
}

// Hides everything first and then shows what the choices call for, so no panel is left over from
// an earlier choice. With None, or no selection, all stay hidden and nothing is drawn. The first
// radio button brings up the colours and the sample; the second brings up the texts, plus the file
// panel for Multiple.
void WebDefaults::cboPasswordType_Click() {
    ColorsPanel->hide();
    TextPanel->hide();
    PasswordFilePanel->hide();
    LoginBrowser->hide();
    UpdatePlainLoginWarning();
    if (cboPasswordType->currentIndex() <= 0) return;
    if (rdoPasswordPanel[0]->isChecked()) {
        ColorsPanel->show();
        LoginBrowser->show();
    }
    if (rdoPasswordPanel[1]->isChecked()) {
        TextPanel->show();
        if (cboPasswordType->currentIndex() == 2) PasswordFilePanel->show();
    }
    ShowSample();
}

// Lists the column names from the first line of the tab-separated password file as a hint on the
// field box. A first line of ID, tab, Name gives "1. ID" and "2. Name". If the path is empty,
// missing, a folder or unreadable, the method returns early and the previous hint stays.
void WebDefaults::ShowPasswordFields() {
    const std::string path = Trim(B(txtPasswordFile->text()));
    if (path.empty() || !PathExists(path) || IsDirectory(path)) return;
    std::string contents;
    if (!ReadWholeFile(path, contents)) return;
    // If the file has no line break, the search gives npos and substr takes the whole contents as
    // the first line.
    std::string first = contents.substr(0, contents.find_first_of("\r\n"));
    // The added tab closes the last field, so the loop needs no extra step after it. An empty
    // first line still gives one entry, a number with no name.
    first += '\t';
    std::string list;
    int n = 0;
    size_t start = 0, tab;
    while ((tab = first.find('\t', start)) != std::string::npos) {
        list += "\r\n" + IntegerText(++n) + ". " + first.substr(start, tab - start);
        start = tab + 1;
    }
    // The list is kept in two forms: the tooltip needs HTML breaks, while the fieldList property
    // keeps plain text with its line ends.
    txtPasswordField->setToolTip(U("<b>Fields in Password File</b>") +
                                 U(list).replace(QStringLiteral("\r\n"), QStringLiteral("<br>")));
    txtPasswordField->setProperty("fieldList", U("Fields in Password File" + list));
}

// ---- loading, saving, samples -----------------------------------------------------------------

void WebDefaults::LoadSettings() {
    // The loaders change text and so set off handlers. Holding the flag keeps ShowSample quiet
    // until the style has been read as well.
    FillingControls = true;
    for (const auto& load : loaders_)
        load();
    // The style must be unpacked before cboObjectSelect_Click, which fills the font and table
    // controls from it.
    style_ = LoadPageStyle(settings_);
    loginBackground_ = settings_.HTML_LoginBGColor;
    loginWindow_ = settings_.HTML_LoginWindowColor;
    loginWallpaper_ = settings_.HTML_LoginWallpaper;
    FillingControls = false;
    cboObjectSelect_Click(kGlobalPage);
    // Checking the button from code doesn't send clicked, so the panels are updated by the
    // explicit call that follows.
    rdoPasswordPanel[0]->setChecked(true);
    cboPasswordType_Click();
    // Setting the same text again sends no textChanged, so the field list is refreshed here in
    // case the file box didn't change.
    ShowPasswordFields();
}

// The reverse of LoadSettings: bound controls first, then the page style and the three login
// values that have no box of their own. It only copies and closes nothing, so the style menu
// commands can call it while the dialog stays open.
void WebDefaults::SaveSettings() {
    for (const auto& save : savers_)
        save();
    StorePageStyle(style_, settings_);
    settings_.HTML_LoginBGColor = loginBackground_;
    settings_.HTML_LoginWindowColor = loginWindow_;
    settings_.HTML_LoginWallpaper = loginWallpaper_;
}

// Both samples use this one file name, so the file holds whichever sample was drawn last.
std::string WebDefaults::SampleFile() const {
    return sampleFolder_.filePath(QStringLiteral("HTMLSample.htm")).toStdString();
}

// Draws the login sample when the Passwords tab is current and the page sample otherwise. It works
// from the live controls and style_, not from the saved settings, so edits show before OK is
// pressed.
void WebDefaults::ShowSample() {
    // Nothing is drawn while controls are being filled, or when there is no valid folder to write
    // the sample into.
    if (FillingControls || !sampleFolder_.isValid()) return;
    const QString file = QString::fromStdString(SampleFile());
    if (SSTab1->currentIndex() == 5) {
        std::string tmpl;
        // The template is read again for each draw. If it can't be read, the pane shows a short
        // notice and the sample file is left as it is.
        if (!ReadWholeFile(JoinPath(ProgramFolder(), "login.htm"), tmpl)) {
            LoginBrowser->setHtml(
                QStringLiteral("<p>The login page template login.htm is missing from the program "
                               "folder.</p>"));
            return;
        }
        // The box found is used at once without a null test, so a name passed here must be one
        // that AddText gave to a control.
        auto text = [this](const char* name) {
            return B(findChild<QLineEdit*>(QString::fromLatin1(name))->text());
        };
        LoginSampleInput in;
        in.BackgroundColor = loginBackground_;
        in.WindowColor = loginWindow_;
        in.Wallpaper = loginWallpaper_;
        in.BannerBox = B(txtLoginBannerImage->text());
        in.LoginText = text("txtLoginText");
        in.PasswordText = text("txtPasswordText");
        in.LoginButtonText = text("txtLoginButtonText");
        // Only No, at index 0, turns the link off. A list with no selection reports -1 and so
        // shows it.
        in.ShowLink = findChild<QComboBox*>(QStringLiteral("cboShowLink"))->currentIndex() != 0;
        in.FinishURL = text("txtFinishURL");
        in.FinishText = text("txtFinishText");
        in.HeadingFace = style_.objects[kHeadingObject].FontFace;
        in.QuestionFace = style_.objects[kQuestionsObject].FontFace;
        in.TextFace = style_.objects[kTextObject].FontFace;
        // If the file can't be written, the pane keeps its present page, and neither the counter
        // nor the loaded flag changes.
        if (!ReplaceFile(SampleFile(), MakeLoginSample(tmpl, in), Durability::RenameOnly)) return;
        ++SamplesDrawn;
        LoginSampleLoaded = false;
        QUrl url = QUrl::fromLocalFile(file);
        // A new query each time: the same address with only its anchor would
        // scroll the old page instead of loading the new one.
        url.setQuery(QStringLiteral("draw=%1").arg(SamplesDrawn));
        url.setFragment(QStringLiteral("Top"));
        LoginBrowser->load(url);
        return;
    }
    if (!ReplaceFile(SampleFile(), MakeSample(style_, B(txtBannerImage->text())), Durability::RenameOnly))
        return;
    ++SamplesDrawn;
    // The flag is cleared before the load starts, so the loadFinished handler is what sets it to
    // true again.
    SampleLoaded = false;
    QUrl url = QUrl::fromLocalFile(file);
    url.setQuery(QStringLiteral("draw=%1").arg(SamplesDrawn));
    // The anchor scrolls the sample to the part that belongs to the selected object. An object
    // with an empty bookmark gets an address without an anchor.
    const std::string bookmark = SampleBookmark(CurrentObject());
    if (!bookmark.empty()) url.setFragment(QString::fromStdString(bookmark));
    SampleBrowser->load(url);
}

// The controls are copied into the settings first because the file text is made from the settings,
// not from the controls. A failed write shows the message from the result and leaves the dialog
// open.
void WebDefaults::mnuSaveStyle_Click() {
    SaveSettings();
    const std::string text = MakeStyleFileText(settings_);
    const std::string path = ChooseStyleFile(true);
    if (path.empty()) return;
    if (FileResult written = ReplaceFile(path, text); !written)
        ShowMessage("The style file could not be saved:\r\n\r\n" + written.Message, "File Error",
                    kStyleError);
}

// A cancelled or missing file changes nothing. Otherwise the current edits are stored first,
// because LoadSettings refills all controls from the settings and would lose them. After a read
// error the method returns before that refill, so the controls still show the user's edits.
void WebDefaults::mnuLoadStyle_Click() {
    const std::string path = ChooseStyleFile(false);
    if (path.empty() || !PathExists(path)) return;
    SaveSettings(); // edits not named by the file stay
    ScriptSettingContext context;
    context.HostingServer = hostingServer_;
    context.ProjectPath = projectPath_;
    context.SkipServerKeys = true;
    std::string error;
    if (!ReadStyleFile(settings_, path, context, &error)) {
        ShowMessage("The style file could not be read:\r\n\r\n" + error, "File Error", kStyleError);
        return;
    }
    // The refill also returns the Fonts & Colors tab to the global page and the Passwords tab to
    // its colour panel.
    LoadSettings();
}
