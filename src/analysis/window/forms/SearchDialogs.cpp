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

#include "base/Platform.h"
#include "document/QtText.h"
#include "forms/WindowPlacement.h"
#include "startup/Settings.h"

std::vector<std::string>& FindHistory() {
    static std::vector<std::string> history;
    return history;
}

std::vector<std::string>& ReplaceHistory() {
    static std::vector<std::string> history;
    return history;
}

namespace {

int HistoryLimit() {
    const int limit = Settings().HistoryLimit;
    return limit < 1 || limit > 10 ? 10 : limit;
}

// Puts the box's text first in the history and refills the box's list.
void UpdateList(QComboBox* box, std::vector<std::string>& history) {
    const std::string text = ToCp1252(box->currentText());
    UpdateHistory(history, text, HistoryLimit());
    const QString shown = box->currentText();
    box->clear();
    for (const std::string& entry : history)
        box->addItem(FromCp1252(entry));
    box->setCurrentText(history.empty() ? shown : FromCp1252(history.front()));
}

void FillList(QComboBox* box, const std::vector<std::string>& history) {
    box->clear();
    for (const std::string& entry : history)
        box->addItem(FromCp1252(entry));
    box->setCurrentText(history.empty() ? QString() : FromCp1252(history.front()));
}

QComboBox* HistoryBox(const char* name) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(260);
    return box;
}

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

SearchOption CheckedOption(QRadioButton* const (&buttons)[4]) {
    for (int i = 0; i < 4; ++i)
        if (buttons[i]->isChecked()) return static_cast<SearchOption>(i);
    return SearchOption::All;
}

QPushButton* Button(const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromLatin1(caption));
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

void Warn(const std::string& text, const std::string& title) {
    ShowMessage(text, title, kStyleWarning);
}

} // namespace

SearchBuffer EditorAccess::Read() const {
    SearchBuffer b;
    b.text = ToCp1252(editor_->toPlainText());
    const QTextCursor c = editor_->textCursor();
    b.selection.start = c.selectionStart();
    b.selection.length = c.selectionEnd() - c.selectionStart();
    return b;
}

void EditorAccess::Write(const SearchBuffer& buffer, bool textChanged) {
    QTextCursor c = editor_->textCursor();
    if (textChanged) {
        c.beginEditBlock();
        c.select(QTextCursor::Document);
        c.insertText(FromCp1252(buffer.text));
        c.endEditBlock();
    }
    const int length = static_cast<int>(editor_->document()->characterCount()) - 1;
    const int start = std::clamp(static_cast<int>(buffer.selection.start), 0, length);
    const int end =
        std::clamp(static_cast<int>(buffer.selection.start + buffer.selection.length), start, length);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    editor_->setTextCursor(c);
}

// Opening over the editor's selection: a selection within one line is the
// find text; one over several lines is searched within.
static void OpenOverSelection(const SearchBuffer& b, QComboBox* findThis, QRadioButton* (&buttons)[4]) {
    buttons[3]->setEnabled(false);
    if (b.selection.length > 0) {
        const std::string selected =
            b.text.substr(static_cast<size_t>(b.selection.start), static_cast<size_t>(b.selection.length));
        if (selected.find('\n') == std::string::npos) {
            findThis->setCurrentText(FromCp1252(selected));
            return;
        }
        buttons[3]->setEnabled(true);
        buttons[3]->setChecked(true);
    }
}

FindDialog::FindDialog(QTextEdit* editor, QWidget* parent)
    : QDialog(parent), editor_(editor), search_(EditorAccess(editor).Read()) {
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

    FillList(FindThis, FindHistory());
    OpenOverSelection(editor_.Read(), FindThis, SearchButton);

    connect(FindNextButton, &QPushButton::clicked, this, &FindDialog::FindNextButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(105); });
    connect(ReplaceButton, &QPushButton::clicked, this, [this] {
        if (!FindThis->currentText().isEmpty()) UpdateList(FindThis, FindHistory());
        switchToReplace_ = true;
        accept();
    });
    connect(FindThis, &QComboBox::editTextChanged, this, [this] { search_.Restart(editor_.Read()); });
    for (QRadioButton* b : SearchButton)
        connect(b, &QRadioButton::clicked, this, [this] { search_.Restart(editor_.Read()); });
    CentreOnScreen(this);
}

SearchOption FindDialog::Option() const {
    return CheckedOption(SearchButton);
}

void FindDialog::FindNextButton_Click() {
    const std::string find = ToCp1252(FindThis->currentText());
    if (find.empty()) return;
    if (FindHistory().empty() || FindHistory().front() != find) UpdateList(FindThis, FindHistory());
    SearchBuffer b = editor_.Read();
    const TextSearch::FindResult r = search_.FindNext(b, find, Option());
    editor_.Write(b, false);
    if (!r.found) Warn(r.message, std::string(kFindNextTitle));
}

ReplaceDialog::ReplaceDialog(QTextEdit* editor, bool replaceFirst, QWidget* parent)
    : QDialog(parent), editor_(editor), search_(EditorAccess(editor).Read()) {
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
    OpenOverSelection(editor_.Read(), FindThis, SearchButton);
    (replaceFirst ? ReplaceWith : FindThis)->setFocus();

    connect(FindNextButton, &QPushButton::clicked, this, &ReplaceDialog::FindNextButton_Click);
    connect(ReplaceButton, &QPushButton::clicked, this, &ReplaceDialog::ReplaceButton_Click);
    connect(ReplaceAllButton, &QPushButton::clicked, this, &ReplaceDialog::ReplaceAllButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(106); });
    connect(FindThis, &QComboBox::editTextChanged, this, [this] { search_.Restart(editor_.Read()); });
    for (QRadioButton* b : SearchButton)
        connect(b, &QRadioButton::clicked, this, [this] { search_.Restart(editor_.Read()); });
    CentreOnScreen(this);
}

SearchOption ReplaceDialog::Option() const {
    return CheckedOption(SearchButton);
}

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
    SearchBuffer b = editor_.Read();
    const TextSearch::FindResult r = search_.FindNext(b, ToCp1252(FindThis->currentText()), Option());
    editor_.Write(b, false);
    if (!r.found) {
        Warn(r.message, std::string(kFindNextTitle));
        FindThis->setFocus();
    }
}

void ReplaceDialog::ReplaceButton_Click() {
    if (!Begin()) return;
    SearchBuffer b = editor_.Read();
    if (!search_.Replace(b, ToCp1252(FindThis->currentText()), ToCp1252(ReplaceWith->currentText()))) return;
    editor_.Write(b, true);
    if (TextChanged) TextChanged();
}

void ReplaceDialog::ReplaceAllButton_Click() {
    if (!Begin()) return;
    SearchBuffer b = editor_.Read();
    const int count = search_.ReplaceAll(b, ToCp1252(FindThis->currentText()),
                                         ToCp1252(ReplaceWith->currentText()), Option());
    editor_.Write(b, count > 0);
    if (count > 0 && TextChanged) TextChanged();
    Warn(TextSearch::ReplaceAllMessage(count), std::string(kReplaceAllTitle));
    FindThis->setFocus();
}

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
