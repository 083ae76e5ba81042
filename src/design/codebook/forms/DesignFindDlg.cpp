/*
 * Implements the Find and Replace dialogs on one base class that builds the window, keeps the
 * histories and drives a TextSearch over a text view. Each command first checks that the view
 * still exists and that there is a text to find, then records the texts in the shared histories,
 * then searches. Editing the find text or clicking a scope button restarts the search, so that the
 * next step does not continue from a position found under other conditions. The dialogs are
 * modeless and delete themselves when closed, so they must be created with new.
 */
#include "design/codebook/forms/DesignFindDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "base/HelpTopics.h"
#include "base/Platform.h"
#include "document/QtText.h"
#include "forms/WindowHelp.h"
#include "search/SearchHistory.h"
#include "startup/Settings.h"

namespace {

// Signals are blocked because FindNextButton_Click gets here on every step: refilling the list
// would otherwise fire editTextChanged and restart the search each time. The newest entry, at the
// front of the history, becomes the edit text.
void Fill(QComboBox* box, const std::vector<std::string>& history) {
    box->blockSignals(true);
    FillHistoryList(box, history);
    box->setEditText(history.empty() ? QString() : FromCp1252(history.front()));
    box->blockSignals(false);
}

} // namespace

// The search works through target_, so target_ has to stay declared ahead of search_ in the class:
// members are constructed in declaration order.
SearchDialogBase::SearchDialogBase(QWidget* parent, QTextEdit* searchControl, bool replace)
    : QDialog(parent), control_(searchControl), target_(searchControl), search_(target_) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Find What:"), this), 0, 0);
    FindThis = new QComboBox(this);
    FindThis->setObjectName(QStringLiteral("FindThis"));
    FindThis->setEditable(true);
    FindThis->setInsertPolicy(QComboBox::NoInsert);
    FindThis->setMinimumWidth(240);
    layout->addWidget(FindThis, 0, 1);
    int row = 1;
    if (replace) {
        layout->addWidget(new QLabel(QStringLiteral("Replace With:"), this), 1, 0);
        ReplaceWith = new QComboBox(this);
        ReplaceWith->setObjectName(QStringLiteral("ReplaceWith"));
        ReplaceWith->setEditable(true);
        ReplaceWith->setInsertPolicy(QComboBox::NoInsert);
        layout->addWidget(ReplaceWith, 1, 1);
        row = 2;
    }
    auto* search = new QGroupBox(QStringLiteral("Search"), this);
    auto* options = new QVBoxLayout(search);
    // The order must match the SearchScope values, as Scope and the opening code below cast
    // between button index and scope.
    const char* const captions[] = {"All", "Forward", "Backward", "Selected Text"};
    for (int k = 0; k < 4; ++k) {
        SearchButton[k] = new QRadioButton(QString::fromLatin1(captions[k]), search);
        options->addWidget(SearchButton[k]);
        // The clicked signal comes from the user only; setChecked in this constructor does not
        // trigger a restart.
        connect(SearchButton[k], &QRadioButton::clicked, this, [this] { Restart(); });
    }
    SearchButton[0]->setChecked(true);
    layout->addWidget(search, row, 0, 1, 2);
    auto* buttons = new QVBoxLayout();
    FindNextButton = new QPushButton(QStringLiteral("Find Next"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    // Both dialogs have this button but use it differently, so each derived class connects it
    // itself.
    ReplaceButton = new QPushButton(QStringLiteral("Replace"), this);
    FindNextButton->setDefault(true);
    buttons->addWidget(FindNextButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(ReplaceButton);
    if (replace) {
        ReplaceAllButton = new QPushButton(QStringLiteral("Replace All"), this);
        buttons->addWidget(ReplaceAllButton);
    }
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    buttons->addWidget(HelpButton);
    buttons->addStretch(1);
    layout->addLayout(buttons, 0, 2, row + 1, 1);
    connect(FindNextButton, &QPushButton::clicked, this, &SearchDialogBase::FindNextButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        // The view may have been destroyed while the dialog was open; the QPointer is null then.
        if (control_) control_->setFocus();
        close();
    });
    connect(FindThis, &QComboBox::editTextChanged, this, [this] { Restart(); });
    connect(HelpButton, &QPushButton::clicked, this,
            [replace] { ShowHelpContext(replace ? kReplaceHelp : kFindHelp); });
    SetWindowHelp(this, replace ? kReplaceHelp : kFindHelp);

    // The histories, and the selection the search starts from.
    UpdateFindList();
    if (replace) UpdateReplaceList();
    // Runs after the histories are filled, so that a find text supplied by the opening replaces
    // the newest history entry in the box. "Selected Text" can be chosen only if the opening
    // allows it.
    const TextSearch::Opening opening = search_.Open();
    SearchButton[3]->setEnabled(opening.SelectedTextEnabled);
    SearchButton[static_cast<int>(opening.Scope)]->setChecked(true);
    if (opening.FindText) FindThis->setEditText(QString::fromStdU16String(*opening.FindText));
}

SearchScope SearchDialogBase::Scope() const {
    for (int k = 0; k < 4; ++k)
        if (SearchButton[k]->isChecked()) return static_cast<SearchScope>(k);
    return SearchScope::All;
}

void SearchDialogBase::Restart() {
    search_.Restart();
}

void SearchDialogBase::UpdateFindList() {
    UpdateHistory(Histories().FindHistory, ToCp1252(FindThis->currentText()), Settings().HistoryLimit);
    Fill(FindThis, Histories().FindHistory);
}

void SearchDialogBase::UpdateReplaceList() {
    // Lets FindNextButton_Click call this in both dialogs; Find has no replacement box.
    if (ReplaceWith == nullptr) return;
    UpdateHistory(Histories().ReplaceHistory, ToCp1252(ReplaceWith->currentText()), Settings().HistoryLimit);
    Fill(ReplaceWith, Histories().ReplaceHistory);
}

void SearchDialogBase::FindNextButton_Click() {
    if (!control_ || FindThis->currentText().isEmpty()) return;
    UpdateFindList();
    UpdateReplaceList();
    const TextSearch::FindResult result = search_.FindNext(FindThis->currentText().toStdU16String(), Scope());
    if (result.Found) return;
    ShowMessage(result.Message, std::string(kFindNextTitle), kStyleWarning);
    FindThis->setFocus();
}

DesignFindDlg::DesignFindDlg(QWidget* parent, QTextEdit* searchControl)
    : SearchDialogBase(parent, searchControl, false) {
    setObjectName(QStringLiteral("DesignFindDlg"));
    setWindowTitle(QStringLiteral("Find"));
    connect(ReplaceButton, &QPushButton::clicked, this, &DesignFindDlg::ReplaceButton_Click);
}

// The new dialog gets this one's parent, not this dialog, because this one is deleted on closing
// and would take a child with it.
void DesignFindDlg::ReplaceButton_Click() {
    const QString what = FindThis->currentText();
    if (!what.isEmpty()) UpdateFindList();
    auto* replace = new DesignReplaceDlg(parentWidget(), control_);
    replace->move(pos());
    // Overrides whatever the new dialog's constructor put in the box, even with an empty text, so
    // the user finds what was typed here.
    replace->FindThis->setEditText(what);
    replace->show();
    if (!what.isEmpty()) replace->ReplaceWith->setFocus();
    close();
}

DesignReplaceDlg::DesignReplaceDlg(QWidget* parent, QTextEdit* searchControl)
    : SearchDialogBase(parent, searchControl, true) {
    setObjectName(QStringLiteral("DesignReplaceDlg"));
    setWindowTitle(QStringLiteral("Replace"));
    connect(ReplaceButton, &QPushButton::clicked, this, &DesignReplaceDlg::ReplaceButton_Click);
    connect(ReplaceAllButton, &QPushButton::clicked, this, &DesignReplaceDlg::ReplaceAllButton_Click);
}

void DesignReplaceDlg::ReplaceButton_Click() {
    if (!control_ || FindThis->currentText().isEmpty()) return;
    // Only selected text can be replaced, normally the match that Find Next has just marked;
    // without a selection the click does nothing.
    if (!control_->textCursor().hasSelection()) return;
    UpdateFindList();
    UpdateReplaceList();
    search_.Replace(FindThis->currentText().toStdU16String(), ReplaceWith->currentText().toStdU16String());
}

// Unlike ReplaceButton_Click this needs no selection, since the scope buttons decide where it
// works. The count is reported in every case, including zero.
void DesignReplaceDlg::ReplaceAllButton_Click() {
    if (!control_ || FindThis->currentText().isEmpty()) return;
    UpdateFindList();
    UpdateReplaceList();
    const int count = search_.ReplaceAll(FindThis->currentText().toStdU16String(),
                                         ReplaceWith->currentText().toStdU16String(), Scope());
    ShowMessage(TextSearch::ReplaceAllMessage(count), std::string(kReplaceAllTitle), kStyleWarning);
    FindThis->setFocus();
}
