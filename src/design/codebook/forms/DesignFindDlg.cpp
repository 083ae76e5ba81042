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

#include "base/Platform.h"
#include "document/QtText.h"
#include "startup/Settings.h"

namespace {

constexpr int kFindHelp = 105;
constexpr int kReplaceHelp = 106;

int HistoryLimit() {
    return Settings().HistoryLimit > 0 ? Settings().HistoryLimit : 10;
}

void Select(QTextEdit* control, int64_t start, int64_t length) {
    QTextCursor cursor = control->textCursor();
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
    control->setTextCursor(cursor);
}

void Fill(QComboBox* box, const std::vector<std::string>& history) {
    box->blockSignals(true);
    box->clear();
    for (const std::string& entry : history)
        if (!entry.empty()) box->addItem(FromCp1252(entry));
    box->setEditText(history.empty() ? QString() : FromCp1252(history.front()));
    box->blockSignals(false);
}

} // namespace

SearchDialogBase::SearchDialogBase(QWidget* parent, QTextEdit* searchControl, bool replace)
    : QDialog(parent), control_(searchControl) {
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
    const char* const captions[] = {"All", "Forward", "Backward", "Selected Text"};
    for (int k = 0; k < 4; ++k) {
        SearchButton[k] = new QRadioButton(QString::fromLatin1(captions[k]), search);
        options->addWidget(SearchButton[k]);
        connect(SearchButton[k], &QRadioButton::clicked, this, [this] { Restart(); });
    }
    SearchButton[0]->setChecked(true);
    layout->addWidget(search, row, 0, 1, 2);
    auto* buttons = new QVBoxLayout();
    FindNextButton = new QPushButton(QStringLiteral("Find Next"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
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
        if (control_) control_->setFocus();
        close();
    });
    connect(FindThis, &QComboBox::editTextChanged, this, [this] { Restart(); });
    connect(HelpButton, &QPushButton::clicked, this,
            [replace] { ShowHelpContext(replace ? kReplaceHelp : kFindHelp); });

    // The histories, and the selection the search starts from.
    UpdateFindList();
    if (replace) UpdateReplaceList();
    const QTextCursor cursor = control_ ? control_->textCursor() : QTextCursor();
    const int64_t start = cursor.selectionStart();
    const int64_t length = cursor.selectionEnd() - cursor.selectionStart();
    const QString selected = cursor.selectedText();
    SearchButton[3]->setEnabled(false);
    if (length > 0 && selected.contains(QChar::ParagraphSeparator)) {
        SearchButton[3]->setEnabled(true);
        SearchButton[3]->setChecked(true);
    } else if (length > 0) {
        FindThis->setEditText(selected);
    }
    state_.Begin(start, length);
}

SearchScope SearchDialogBase::Scope() const {
    for (int k = 0; k < 4; ++k)
        if (SearchButton[k]->isChecked()) return static_cast<SearchScope>(k);
    return SearchScope::All;
}

void SearchDialogBase::Restart() {
    if (!control_) return;
    const int64_t caret = control_->textCursor().selectionStart();
    state_.WrapPosition = caret;
    state_.FirstSearch = true;
    state_.SearchWrapped = false;
    state_.SecondLap = false;
}

void SearchDialogBase::UpdateFindList() {
    UpdateHistory(Histories().FindHistory, ToCp1252(FindThis->currentText()), HistoryLimit());
    Fill(FindThis, Histories().FindHistory);
}

void SearchDialogBase::UpdateReplaceList() {
    if (ReplaceWith == nullptr) return;
    UpdateHistory(Histories().ReplaceHistory, ToCp1252(ReplaceWith->currentText()), HistoryLimit());
    Fill(ReplaceWith, Histories().ReplaceHistory);
}

void SearchDialogBase::FindNextButton_Click() {
    if (!control_ || FindThis->currentText().isEmpty()) return;
    const QString what = FindThis->currentText();
    const SearchState kept = state_;
    UpdateFindList();
    UpdateReplaceList();
    state_ = kept;
    const QString text = control_->document()->toPlainText();
    const int64_t caret = control_->textCursor().selectionStart();
    const SearchResult result =
        FindNextMatch(text.toStdU16String(), what.toStdU16String(), caret, Scope(), state_);
    Select(control_, result.Start, result.Length);
    if (result.Found) return;
    ShowMessage(result.Message, "Find Next", kStyleWarning);
    FindThis->setFocus();
}

DesignFindDlg::DesignFindDlg(QWidget* parent, QTextEdit* searchControl)
    : SearchDialogBase(parent, searchControl, false) {
    setObjectName(QStringLiteral("DesignFindDlg"));
    setWindowTitle(QStringLiteral("Find"));
    connect(ReplaceButton, &QPushButton::clicked, this, &DesignFindDlg::ReplaceButton_Click);
}

void DesignFindDlg::ReplaceButton_Click() {
    const QString what = FindThis->currentText();
    if (!what.isEmpty()) UpdateFindList();
    auto* replace = new DesignReplaceDlg(parentWidget(), control_);
    replace->move(pos());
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
    QTextCursor cursor = control_->textCursor();
    if (!cursor.hasSelection()) return;
    UpdateFindList();
    UpdateReplaceList();
    const QString with = ReplaceWith->currentText();
    const int64_t start = cursor.selectionStart();
    const int64_t removed = cursor.selectionEnd() - start;
    cursor.insertText(with);
    Select(control_, start, with.size());
    // Where the search began moves with the text before it.
    if (start < state_.WrapPosition) state_.WrapPosition += with.size() - removed;
}

void DesignReplaceDlg::ReplaceAllButton_Click() {
    if (!control_ || FindThis->currentText().isEmpty()) return;
    UpdateFindList();
    UpdateReplaceList();
    const QString what = FindThis->currentText();
    const QString with = ReplaceWith->currentText();
    QTextCursor cursor = control_->textCursor();
    const int64_t selStart = cursor.selectionStart();
    const int64_t selLength = cursor.selectionEnd() - selStart;
    const std::vector<int64_t> matches =
        MatchesToReplace(control_->document()->toPlainText().toStdU16String(), what.toStdU16String(),
                         selStart, selLength, Scope());
    // From the last match to the first, so that earlier positions stay valid;
    // one step for the editor's undo.
    QTextCursor edit(control_->document());
    edit.beginEditBlock();
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        edit.setPosition(static_cast<int>(*it));
        edit.setPosition(static_cast<int>(*it + what.size()), QTextCursor::KeepAnchor);
        edit.insertText(with);
    }
    edit.endEditBlock();
    Select(control_, selStart, 0);
    state_.WrapPosition = selStart;
    ShowMessage(ReplacementsMessage(static_cast<int64_t>(matches.size())), "Replace All", kStyleWarning);
    FindThis->setFocus();
}
