/*
 * Walks the user through the spelling problems in the codebook's texts, one at a time. The
 * constructor opens the engine, feeds it the user's word lists and starts a SpellCheckSession;
 * Continue() then asks the session for the next problem and shows it. The command buttons tell the
 * session what to do with the current problem and, when that worked, call Continue() again. The
 * session holds the changed texts until done() writes them back. Without an engine there is no
 * session, and the dialog ends by itself.
 */
#include "design/codebook/forms/DesignSpell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "document/QtText.h"
#include "forms/WindowHelp.h"
#include "startup/Settings.h"

namespace {

const char* ProblemCaption(SpellProblemKind kind) {
    switch (kind) {
    case SpellProblemKind::Misspelled:
        return "Not in dictionary:";
    case SpellProblemKind::WordWithDigits:
        return "Contains digits:";
    case SpellProblemKind::MixedCase:
        return "Mixed case:";
    case SpellProblemKind::Capitalization:
        return "Capitalization:";
    case SpellProblemKind::ConditionalChange:
        return "Consider changing:";
    case SpellProblemKind::DoubledWord:
        return "Doubled word:";
    case SpellProblemKind::None:
        break;
    }
    return "Not in dictionary";
}

// QDialog makes push buttons auto-default, so Enter in the replacement field would press one of
// them, such as Ignore. Switching that off keeps Enter from answering a problem by accident.
QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

DesignSpell::DesignSpell(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DesignSpell"));
    setWindowTitle(QStringLiteral("Check Spelling"));
    const SettingsValues& settings = Settings();
    QFont listFont = font();
    if (!settings.ListBoxFontName.empty()) listFont.setFamily(FromCp1252(settings.ListBoxFontName));
    if (settings.ListBoxFontSize > 0) listFont.setPointSizeF(settings.ListBoxFontSize);

    auto* grid = new QGridLayout(this);
    ProblemLabel = new QLabel(QStringLiteral("Not in dictionary"), this);
    ProblemWord = new QLineEdit(QStringLiteral("Spell check is completed."), this);
    ProblemWord->setReadOnly(true);
    auto* label1 = new QLabel(QStringLiteral("Change to:"), this);
    ReplacementWord = new QLineEdit(this);
    ReplacementWord->setObjectName(QStringLiteral("ReplacementWord"));
    ReplacementWord->setMaxLength(63);
    auto* label3 = new QLabel(QStringLiteral("Suggestions:"), this);
    SuggestionsList = new QListWidget(this);
    SuggestionsList->setObjectName(QStringLiteral("SuggestionsList"));
    // The list type is spelled out because the braces hold different widget classes, from which no
    // common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{ProblemWord, ReplacementWord, SuggestionsList})
        w->setFont(listFont);
    auto* left = new QVBoxLayout();
    for (QWidget* w :
         std::initializer_list<QWidget*>{ProblemLabel, ProblemWord, label1, ReplacementWord, label3})
        left->addWidget(w);
    left->addWidget(SuggestionsList, 1);
    auto* label2 = new QLabel(QStringLiteral("Add word to:"), this);
    UserDictList = new QComboBox(this);
    UserDictList->setObjectName(QStringLiteral("UserDictList"));
    UserDictList->setFont(listFont);
    auto* addRow = new QHBoxLayout();
    addRow->addWidget(label2);
    addRow->addWidget(UserDictList, 1);
    left->addLayout(addRow);
    grid->addLayout(left, 0, 0);

    auto* right = new QGridLayout();
    IgnoreBtn = Button(this, "Ignore", "IgnoreBtn");
    IgnoreAllBtn = Button(this, "Ignore All", "IgnoreAllBtn");
    ChangeBtn = Button(this, "Change", "ChangeBtn");
    ChangeAllBtn = Button(this, "Change All", "ChangeAllBtn");
    SuggestBtn = Button(this, "Suggest", "SuggestBtn");
    AddBtn = Button(this, "Add", "AddBtn");
    UndoBtn = Button(this, "Undo", "UndoBtn");
    OptionsButton = Button(this, "Options", "OptionsButton");
    DictButton = Button(this, "Dictionaries", "DictButton");
    HelpButton = Button(this, "Help", "HelpButton");
    CancelBtn = Button(this, "Cancel", "CancelBtn");
    const QPushButton* order[] = {IgnoreBtn, IgnoreAllBtn,  ChangeBtn,  ChangeAllBtn, SuggestBtn, AddBtn,
                                  UndoBtn,   OptionsButton, DictButton, HelpButton,   CancelBtn};
    int k = 0;
    // Fills two columns row by row: UndoBtn at k = 6 lands in row 3, column 0, and CancelBtn at k
    // = 10 in row 5, column 0. The empty row 6 below takes up the spare height.
    for (const QPushButton* b : order) {
        right->addWidget(const_cast<QPushButton*>(b), k / 2, k % 2);
        ++k;
    }
    right->setRowStretch(6, 1);
    grid->addLayout(right, 0, 1);
    ShowContext = new QCheckBox(QStringLiteral("Show Context"), this);
    grid->addWidget(ShowContext, 1, 0, 1, 2);
    ContextBox = new QTextEdit(this);
    ContextBox->setObjectName(QStringLiteral("ContextBox"));
    ContextBox->setReadOnly(true);
    ContextBox->setFont(listFont);
    ContextBox->setMinimumHeight(110);
    grid->addWidget(ContextBox, 2, 0, 1, 2);

    connect(IgnoreBtn, &QPushButton::clicked, this, &DesignSpell::IgnoreBtn_Click);
    connect(IgnoreAllBtn, &QPushButton::clicked, this, &DesignSpell::IgnoreAllBtn_Click);
    connect(ChangeBtn, &QPushButton::clicked, this, &DesignSpell::ChangeBtn_Click);
    connect(ChangeAllBtn, &QPushButton::clicked, this, &DesignSpell::ChangeAllBtn_Click);
    connect(SuggestBtn, &QPushButton::clicked, this, [this] {
        ShowSuggestions();
        UpdateButtons();
    });
    connect(AddBtn, &QPushButton::clicked, this, &DesignSpell::AddBtn_Click);
    connect(UndoBtn, &QPushButton::clicked, this, &DesignSpell::UndoBtn_Click);
    connect(OptionsButton, &QPushButton::clicked, this, &DesignSpell::OptionsButton_Click);
    connect(DictButton, &QPushButton::clicked, this,
            [this] { Platform().processes->OpenDocument(userFolder_); });
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(kSpellingHelp); });
    SetWindowHelp(this, kSpellingHelp);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Selecting a suggestion copies it to the replacement field. Clearing the list can report an
    // empty text, which must not wipe out the field.
    connect(SuggestionsList, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) ReplacementWord->setText(text);
    });
    connect(SuggestionsList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The text is set again because the user may have typed over it while the same item stayed
        // current. It has to be read before ChangeBtn_Click, since moving on clears the list and
        // deletes the item.
        ReplacementWord->setText(item->text());
        ChangeBtn_Click();
    });
    connect(ReplacementWord, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(ShowContext, &QCheckBox::toggled, this, [this](bool on) {
        ContextBox->setVisible(on);
        if (on) ShowContextText();
        adjustSize();
    });

    // The engine, the user's word lists and the codebook's texts.
    options_ = SpellOptionsFromSettings();
    std::string error;
    engine_ = OpenHunspell(DictionaryForLanguage(settings.DictionaryName), error);
    userFolder_ = UserDictionaryFolder();
    if (!engine_) {
        ShowMessage(error, "Error", kStyleError);
    } else {
        // The order matters: the engine learns the user's words before the session is made from
        // it, the correction pairs need the session to exist, and the codebook texts are loaded
        // last, when both are complete and the check can start.
        for (const std::string& name : UserDictionaryNames(userFolder_)) {
            UserDictList->addItem(FromCp1252(name));
            for (const std::string& word : ReadUserDictionary(userFolder_, name))
                engine_->Accept(word);
        }
        if (UserDictList->count() > 0) UserDictList->setCurrentIndex(0);
        session_ = std::make_unique<SpellCheckSession>(*engine_, options_);
        for (const std::string& name : UserDictionaryNames(userFolder_))
            for (const auto& [wrong, right] : ReadUserCorrections(userFolder_, name))
                session_->AddCorrection(wrong, right);
        session_->LoadCodebookTexts();
    }
    ShowContext->setChecked(true);
    Continue();
    resize(560, sizeHint().height());
}

DesignSpell::~DesignSpell() = default;

// Moves to the next problem, or ends the dialog when there is none or no session exists. The
// constructor calls this too, before the dialog is visible. Calling done() directly at that point
// would be lost, because a later exec() would still show the dialog and wait; the zero timer fires
// only once an event loop runs. The timer is bound to this object, so it is dropped if the dialog
// is destroyed first.
void DesignSpell::Continue() {
    if (session_ && session_->Next())
        ShowProblem();
    else {
        ProblemLabel->clear();
        ProblemWord->setText(QStringLiteral("Spell check is completed."));
        ReplacementWord->clear();
        SuggestionsList->clear();
        ShowContextText();
        UpdateButtons();
        // The end of the text ends the dialog (its changes are written back
        // as on any close); before it shows, as soon as it has shown.
        if (isVisible())
            done(QDialog::Accepted);
        else
            QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
    }
}

// The replacement field starts with the session's proposal, or else with the word itself; for a
// doubled word it stays empty, which turns Change into Delete. Where suggestions are fetched, the
// first one then overwrites the field: "teh" is replaced by "the" if that heads the list, and
// stays if the list is empty.
void DesignSpell::ShowProblem() {
    const SpellProblem& problem = session_->Problem();
    ProblemLabel->setText(QString::fromLatin1(ProblemCaption(problem.Kind)));
    ProblemWord->setText(FromCp1252(problem.Word));
    SuggestionsList->clear();
    if (problem.Kind == SpellProblemKind::DoubledWord)
        ReplacementWord->clear();
    else if (!problem.Replacement.empty())
        ReplacementWord->setText(FromCp1252(problem.Replacement));
    else
        ReplacementWord->setText(FromCp1252(problem.Word));
    if (problem.Kind == SpellProblemKind::Misspelled || problem.Kind == SpellProblemKind::WordWithDigits)
        ShowSuggestions();
    ShowContextText();
    UpdateButtons();
}

void DesignSpell::ShowSuggestions() {
    if (!session_) return;
    SuggestionsList->clear();
    for (const std::string& suggestion : session_->Suggestions())
        SuggestionsList->addItem(FromCp1252(suggestion));
    // Making the first row current also puts it into the replacement field, through the
    // currentTextChanged connection.
    if (SuggestionsList->count() > 0) SuggestionsList->setCurrentRow(0);
}

// Rebuilds the context box from the session's current text. It does nothing while the box is
// switched off, so switching it on has to call this again.
void DesignSpell::ShowContextText() {
    if (!ShowContext->isChecked() || !session_) return;
    const SpellProblem& problem = session_->Problem();
    if (CheckFinished() || problem.TextIndex >= session_->Texts().size()) {
        ContextBox->clear();
        return;
    }
    // The text the word stands in, the word in red.
    const SpellText& text = session_->Texts()[problem.TextIndex];
    const std::string before = text.Text.substr(0, problem.Offset);
    // setPlainText gives new text the format at the cursor, which the previous call left behind
    // the red word. Without this reset the whole text could turn red and bold.
    ContextBox->setCurrentCharFormat(QTextCharFormat());
    ContextBox->setPlainText(QStringLiteral("Variable %1, %2:\n")
                                 .arg(text.Variable)
                                 .arg(text.Responses ? tr("value labels") : tr("question")) +
                             FromCp1252(text.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    const int header = ContextBox->toPlainText().indexOf(QLatin1Char('\n')) + 1;
    // Offsets count bytes of the stored text, but the box shows each CR LF as one line break, so
    // the part before the word is converted the same way and measured. With the heading "Variable
    // 3, question:" the header is 22 long; a word at offset 5 after "Red\r\n" then starts at 22 +
    // 4 = 26.
    const int start =
        header + FromCp1252(before).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).size();
    QTextCursor cursor(ContextBox->document());
    cursor.setPosition(start);
    cursor.setPosition(start + static_cast<int>(FromCp1252(problem.Word).size()), QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(QColor(255, 0, 0));
    format.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(format);
    // A selection would paint over the red, so only the cursor position is kept, for scrolling to
    // the word.
    cursor.clearSelection();
    ContextBox->setTextCursor(cursor);
    ContextBox->ensureCursorVisible();
    QTextCursor heading(ContextBox->document());
    heading.setPosition(header - 1, QTextCursor::KeepAnchor);
    QTextCharFormat grey;
    grey.setForeground(palette().color(QPalette::PlaceholderText));
    heading.mergeCharFormat(grey);
}

// Sets every command from the current state, and runs on each edit of the replacement field as
// well. A doubled word leaves only Ignore and Change of the word commands, as the others deal with
// a word as such. Problem() may be read only while CheckFinished() is false.
void DesignSpell::UpdateButtons() {
    const bool going = !CheckFinished();
    const bool doubled = going && session_->Problem().Kind == SpellProblemKind::DoubledWord;
    const bool d = going && !doubled;
    const bool word = going && !ProblemWord->text().isEmpty();
    IgnoreBtn->setEnabled(going);
    IgnoreAllBtn->setEnabled(d);
    ChangeBtn->setEnabled(word);
    ChangeBtn->setText(ReplacementWord->text().isEmpty() ? QStringLiteral("Delete")
                                                         : QStringLiteral("Change"));
    ChangeAllBtn->setEnabled(!ReplacementWord->text().isEmpty() && d);
    AddBtn->setEnabled(word && UserDictList->count() > 0 && d);
    SuggestBtn->setEnabled(word && d);
    UndoBtn->setEnabled(session_ && session_->CanUndo());
    CancelBtn->setText(CheckFinished() ? QStringLiteral("Close") : QStringLiteral("Cancel"));
}

void DesignSpell::IgnoreBtn_Click() {
    if (CheckFinished()) return;
    session_->IgnoreOnce();
    Continue();
}

void DesignSpell::IgnoreAllBtn_Click() {
    if (CheckFinished()) return;
    session_->IgnoreAll();
    Continue();
}

// An empty replacement is passed on as it is, the case in which the button reads Delete.
// ChangeAllBtn_Click refuses it instead.
void DesignSpell::ChangeBtn_Click() {
    if (CheckFinished()) return;
    session_->Change(ToCp1252(ReplacementWord->text()));
    Continue();
}

void DesignSpell::ChangeAllBtn_Click() {
    if (CheckFinished() || ReplacementWord->text().isEmpty()) return;
    session_->ChangeAll(ToCp1252(ReplacementWord->text()));
    Continue();
}

// Adds the problem word as it stands in the text, not the replacement. The dictionary file comes
// first: if writing fails, the session learns nothing and the same problem stays on show, so the
// user can choose another dictionary or command.
void DesignSpell::AddBtn_Click() {
    if (UserDictList->currentIndex() < 0) {
        ShowMessage("No user dictionary selected.", "Orvalis", kStyleInformation);
        return;
    }
    if (CheckFinished()) return;
    std::string error;
    if (!AddToUserDictionary(userFolder_, ToCp1252(UserDictList->currentText()), session_->Problem().Word,
                             error)) {
        ShowMessage(error, "Error", kStyleError);
        return;
    }
    session_->Learn();
    Continue();
}

void DesignSpell::UndoBtn_Click() {
    if (!session_ || !session_->CanUndo()) return;
    session_->Undo();
    Continue();
}

// Each row ties a caption to a field of options_, so a new option needs only a new row. The fields
// are written after OK alone, which leaves options_ untouched on Cancel. The problem on show
// stays, as Continue() is not called.
void DesignSpell::OptionsButton_Click() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Spelling Options"));
    auto* layout = new QVBoxLayout(&dialog);
    struct Box {
        const char* caption;
        bool* value;
    };
    const Box boxes[] = {{"Case sensitive", &options_.CaseSensitive},
                         {"Catch doubled words", &options_.CatchDoubledWords},
                         {"Ignore words in capitals", &options_.IgnoreAllCapsWords},
                         {"Ignore capitalized words", &options_.IgnoreCapitalizedWords},
                         {"Ignore domain names and addresses", &options_.IgnoreDomainNames},
                         {"Ignore words of mixed case", &options_.IgnoreMixedCaseWords},
                         {"Ignore words with digits", &options_.IgnoreWordsWithDigits},
                         {"Correct automatically from the correction lists", &options_.AutoCorrect},
                         {"Suggest near misses (typing slips)", &options_.TypographicalSuggestions},
                         {"Suggest words that sound alike", &options_.PhoneticSuggestions},
                         {"Suggest splitting run-together words", &options_.SuggestSplitWords}};
    std::vector<QCheckBox*> checks;
    for (const Box& box : boxes) {
        auto* check = new QCheckBox(QString::fromLatin1(box.caption), &dialog);
        check->setChecked(*box.value);
        layout->addWidget(check);
        checks.push_back(check);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return;
    // The check boxes were added in the order of the rows, so the same index finds the box and its
    // field.
    for (size_t i = 0; i < checks.size(); ++i)
        *boxes[i].value = checks[i]->isChecked();
    // The words still to come are looked at under the new options.
    StoreSpellOptions(options_);
    if (session_) session_->SetOptions(options_);
}

// Cancel, Escape and the close button reach this through reject(), so they write back too; Cancel
// stops the check but does not take changes back. The flag keeps a second call, such as the timer
// from Continue() firing after the user has closed the dialog, from writing the texts twice.
void DesignSpell::done(int result) {
    if (!written_) {
        written_ = true;
        // Whatever way the dialog closes, the changes made so far are kept.
        if (session_) session_->WriteBack();
        StoreSpellOptions(options_);
    }
    QDialog::done(result);
}
