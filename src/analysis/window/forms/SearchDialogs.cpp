/*
 * Holds the find, replace and go-to dialogs of a text editor. The find and replace dialogs each
 * drive their own TextSearch over the editor they are given, but share the find history, so a text
 * searched for in one is offered in the other. Both fill their boxes from the histories first,
 * then let the editor's selection override that, and only then connect the signals that restart
 * the search when the text or scope changes. Each action stores its texts in the history before it
 * searches. The go-to dialog stands apart and just checks a number against an upper limit.
 */
#include "analysis/window/forms/SearchDialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "analysis/window/GoToNumber.h"
#include "base/HelpTopics.h"
#include "base/Platform.h"
#include "document/QtText.h"
#include "forms/WindowPlacement.h"
#include "search/SearchHistory.h"
#include "startup/Settings.h"

namespace {

// Returned by reference, so that UpdateList changes the shared history itself and not a copy.
std::vector<std::string>& FindHistory() {
    return Histories().FindHistory;
}

std::vector<std::string>& ReplaceHistory() {
    return Histories().ReplaceHistory;
}

// Puts the box's text first in the history and refills the box's list.
void UpdateList(QComboBox* box, std::vector<std::string>& history) {
    const std::string text = ToCp1252(box->currentText());
    UpdateHistory(history, text, Settings().HistoryLimit);
    // Read before the refill, which may change the edit text. It is put back only if the history
    // is still empty after the update; otherwise the newest entry is shown.
    const QString shown = box->currentText();
    FillHistoryList(box, history);
    box->setCurrentText(history.empty() ? shown : FromCp1252(history.front()));
}

// Used at opening, when the box has no text worth keeping: it shows the newest entry, or nothing
// if the history is empty.
void FillList(QComboBox* box, const std::vector<std::string>& history) {
    FillHistoryList(box, history);
    box->setCurrentText(history.empty() ? QString() : FromCp1252(history.front()));
}

QComboBox* HistoryBox(const char* name) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // Stops the combo box from adding typed text to its list when Enter is pressed; the list is
    // filled from the history alone.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(260);
    return box;
}

// Takes the caller's array by reference and fills it, so the dialog can reach the buttons later. A
// button's position is also its SearchScope value, which CheckedOption and OpenOverSelection rely
// on, so the captions must follow the enum's order.
QGroupBox* SearchOptions(QRadioButton* (&buttons)[4]) {
    auto* group = new QGroupBox(QStringLiteral("Search"));
    auto* layout = new QHBoxLayout(group);
    const char* captions[] = {"All", "Forward", "Backward", "Selected Text"};
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new QRadioButton(QString::fromLatin1(captions[i]));
        buttons[i]->setObjectName(QStringLiteral("SearchButton%1").arg(i));
        layout->addWidget(buttons[i]);
    }
    buttons[0]->setChecked(true);
    return group;
}

SearchScope CheckedOption(QRadioButton* const (&buttons)[4]) {
    for (int i = 0; i < 4; ++i)
        if (buttons[i]->isChecked()) return static_cast<SearchScope>(i);
    // Reached only if no button is checked; the search then covers the whole text.
    return SearchScope::All;
}

// Searches get the box's text as UTF-16, as Qt holds it, while the histories store it in code page
// 1252.
std::u16string Text(const QComboBox* box) {
    return box->currentText().toStdU16String();
}

QPushButton* Button(const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromLatin1(caption));
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog a push button is auto-default and would take over Enter once focused. Turning
    // that off leaves Enter to the button that is made the default.
    b->setAutoDefault(false);
    return b;
}

void Warn(const std::string& text, const std::string& title) {
    ShowMessage(text, title, kStyleWarning);
}

} // namespace

// Opening over the editor's selection: a selection within one line is the
// find text; one over several lines is searched within.
static void OpenOverSelection(const TextSearch& search, QComboBox* findThis, QRadioButton* (&buttons)[4]) {
    // Must run after FillList: when the selection gives no find text, the newest history entry
    // stays in the box.
    const TextSearch::Opening opening = search.Open();
    buttons[3]->setEnabled(opening.SelectedTextEnabled);
    buttons[static_cast<int>(opening.Scope)]->setChecked(true);
    if (opening.FindText) findThis->setCurrentText(QString::fromStdU16String(*opening.FindText));
}

FindDialog::FindDialog(QTextEdit* editor, QWidget* parent)
    : QDialog(parent), editor_(editor), search_(editor_) {
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Find"));
    FindThis = HistoryBox("FindThis");
    FindNextButton = Button("Find Next", "FindNextButton");
    FindNextButton->setDefault(true);
    CancelButton = Button("Cancel", "CancelButton");
    ReplaceButton = Button("Replace", "ReplaceButton");
    HelpButton = Button("Help", "HelpButton");

    auto* left = new QVBoxLayout;
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(new QLabel(QStringLiteral("Find What:")));
    findRow->addWidget(FindThis, 1);
    left->addLayout(findRow);
    left->addWidget(SearchOptions(SearchButton));
    left->addStretch();
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {FindNextButton, CancelButton, ReplaceButton, HelpButton})
        right->addWidget(b);
    right->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right);

    // Filling comes before the connections below, so these changes of text do not call Restart.
    FillList(FindThis, FindHistory());
    OpenOverSelection(search_, FindThis, SearchButton);

    connect(FindNextButton, &QPushButton::clicked, this, &FindDialog::FindNextButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(kFindHelp); });
    connect(ReplaceButton, &QPushButton::clicked, this, [this] {
        // The replace dialog opens with the newest entry of this history, so storing the text here
        // carries it over, unless the editor's selection supplies another.
        if (!FindThis->currentText().isEmpty()) UpdateList(FindThis, FindHistory());
        // Set before accept() closes the dialog, to tell this way out from the others.
        switchToReplace_ = true;
        accept();
    });
    // A changed text or scope makes it a new search, so the progress of the old one is dropped.
    connect(FindThis, &QComboBox::editTextChanged, this, [this] { search_.Restart(); });
    for (QRadioButton* b : SearchButton)
        connect(b, &QRadioButton::clicked, this, [this] { search_.Restart(); });
    CentreOnScreen(this);
}

SearchScope FindDialog::Option() const {
    return CheckedOption(SearchButton);
}

void FindDialog::FindNextButton_Click() {
    const std::string find = ToCp1252(FindThis->currentText());
    // An empty box does nothing: no message is shown and the history is left alone.
    if (find.empty()) return;
    // Pressing the button again with the same text skips the update. When it is needed it must
    // precede the search, since refilling the box can emit editTextChanged and so restart the
    // search.
    if (FindHistory().empty() || FindHistory().front() != find) UpdateList(FindThis, FindHistory());
    const TextSearch::FindResult r = search_.FindNext(Text(FindThis), Option());
    if (!r.Found) Warn(r.Message, std::string(kFindNextTitle));
}

ReplaceDialog::ReplaceDialog(QTextEdit* editor, bool replaceFirst, QWidget* parent)
    : QDialog(parent), editor_(editor), search_(editor_) {
    setObjectName(QStringLiteral("ReplaceDialog"));
    setWindowTitle(QStringLiteral("Replace"));
    FindThis = HistoryBox("FindThis");
    ReplaceWith = HistoryBox("ReplaceWith");
    FindNextButton = Button("Find Next", "FindNextButton");
    FindNextButton->setDefault(true);
    CancelButton = Button("Cancel", "CancelButton");
    ReplaceButton = Button("Replace", "ReplaceButton");
    ReplaceAllButton = Button("Replace All", "ReplaceAllButton");
    HelpButton = Button("Help", "HelpButton");

    auto* grid = new QVBoxLayout;
    auto* findRow = new QHBoxLayout;
    auto* findLabel = new QLabel(QStringLiteral("Find What:"));
    auto* replaceLabel = new QLabel(QStringLiteral("Replace With:"));
    // Gives the shorter label the width of the longer one, so that the two boxes line up.
    findLabel->setMinimumWidth(replaceLabel->sizeHint().width());
    findRow->addWidget(findLabel);
    findRow->addWidget(FindThis, 1);
    auto* replaceRow = new QHBoxLayout;
    replaceRow->addWidget(replaceLabel);
    replaceRow->addWidget(ReplaceWith, 1);
    grid->addLayout(findRow);
    grid->addLayout(replaceRow);
    grid->addWidget(SearchOptions(SearchButton));
    grid->addStretch();
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {FindNextButton, CancelButton, ReplaceButton, ReplaceAllButton, HelpButton})
        right->addWidget(b);
    right->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(grid, 1);
    top->addLayout(right);

    FillList(FindThis, FindHistory());
    FillList(ReplaceWith, ReplaceHistory());
    OpenOverSelection(search_, FindThis, SearchButton);
    (replaceFirst ? ReplaceWith : FindThis)->setFocus();

    connect(FindNextButton, &QPushButton::clicked, this, &ReplaceDialog::FindNextButton_Click);
    connect(ReplaceButton, &QPushButton::clicked, this, &ReplaceDialog::ReplaceButton_Click);
    connect(ReplaceAllButton, &QPushButton::clicked, this, &ReplaceDialog::ReplaceAllButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(kReplaceHelp); });
    connect(FindThis, &QComboBox::editTextChanged, this, [this] { search_.Restart(); });
    for (QRadioButton* b : SearchButton)
        connect(b, &QRadioButton::clicked, this, [this] { search_.Restart(); });
    CentreOnScreen(this);
}

SearchScope ReplaceDialog::Option() const {
    return CheckedOption(SearchButton);
}

// Shared first step of the three actions: it stores both texts in their histories and returns
// false only when there is nothing to find. An empty replacement is allowed, which lets the user
// delete what was found, but it is not stored.
bool ReplaceDialog::Begin() {
    const std::string find = ToCp1252(FindThis->currentText());
    if (find.empty()) return false;
    if (FindHistory().empty() || FindHistory().front() != find) UpdateList(FindThis, FindHistory());
    const std::string with = ToCp1252(ReplaceWith->currentText());
    if (!with.empty() && (ReplaceHistory().empty() || ReplaceHistory().front() != with))
        UpdateList(ReplaceWith, ReplaceHistory());
    return true;
}

void ReplaceDialog::FindNextButton_Click() {
    if (!Begin()) return;
    const TextSearch::FindResult r = search_.FindNext(Text(FindThis), Option());
    if (!r.Found) {
        Warn(r.Message, std::string(kFindNextTitle));
        // Returns the user to the find text, which is what needs changing after a failed search.
        FindThis->setFocus();
    }
}

void ReplaceDialog::ReplaceButton_Click() {
    if (!Begin()) return;
    // A false result means there is no change to report, so TextChanged is not called.
    if (!search_.Replace(Text(FindThis), Text(ReplaceWith))) return;
    // The callback is optional, and calling an empty std::function would throw.
    if (TextChanged) TextChanged();
}

void ReplaceDialog::ReplaceAllButton_Click() {
    if (!Begin()) return;
    const int count = search_.ReplaceAll(Text(FindThis), Text(ReplaceWith), Option());
    // Called once for the whole batch, and not at all when nothing was replaced; the message with
    // the count is shown either way.
    if (count > 0 && TextChanged) TextChanged();
    Warn(TextSearch::ReplaceAllMessage(count), std::string(kReplaceAllTitle));
    FindThis->setFocus();
}

// Keeps the upper limit and the caller's error text for the check on OK. With an upper limit of 40
// the hint under the box reads "(1-40)".
GoToDialog::GoToDialog(const QString& what, int upper, const std::string& message, QWidget* parent)
    : QDialog(parent), upper_(upper), message_(message) {
    setObjectName(QStringLiteral("GoToDialog"));
    setWindowTitle(QStringLiteral("Go To"));
    GoToWhat = new QLabel(what);
    GoToWhat->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Specified = new QLineEdit;
    Specified->setObjectName(QStringLiteral("Specified"));
    Range = new QLabel(QStringLiteral("(1-%1)").arg(upper));
    Range->setObjectName(QStringLiteral("Range"));
    Range->setAlignment(Qt::AlignCenter);
    OKButton = Button("OK", "OKButton");
    OKButton->setDefault(true);
    CancelButton = Button("Cancel", "CancelButton");
    auto* left = new QHBoxLayout;
    left->addWidget(GoToWhat);
    auto* box = new QVBoxLayout;
    box->addWidget(Specified);
    box->addWidget(Range);
    left->addLayout(box);
    auto* right = new QVBoxLayout;
    right->addWidget(OKButton);
    right->addWidget(CancelButton);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right);
    connect(OKButton, &QPushButton::clicked, this, &GoToDialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Specified, &QLineEdit::returnPressed, this, &GoToDialog::OKButton_Click);
    CentreOnScreen(this);
}

// Leaves the dialog open with the caller's message when the entry is refused. answer_ is set only
// from an accepted number, and before accept() closes the dialog, so a refused entry never reaches
// it.
void GoToDialog::OKButton_Click() {
    int number = 0;
    if (!GoToNumberAccepted(Specified->text().toStdString(), upper_, number)) {
        ShowMessage(message_, "Go To", kStyleWarning);
        Specified->setFocus();
        return;
    }
    answer_ = number;
    accept();
}
