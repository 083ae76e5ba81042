/*
 * Writes a new codebook and data file of random numbers or random telephone numbers, depending on
 * a flag fixed at construction. Both input panels are built but only the matching one is shown;
 * the file names and the seed are common to both. OK checks the input, settles the names, asks
 * about existing files, and runs WriteRandomNumbers or WriteTelephoneNumbers as a job with one
 * seeded generator. The number answers are checked here only for being filled in; further errors
 * come back from the job as messages.
 */
#include "utilities/datafiles/forms/UtilSampling.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <memory>

#include "base/HelpTopics.h"
#include "base/Platform.h"
#include "study/CodebookFile.h"
#include "utilities/datafiles/RandomTables.h"
#include "utilities/datafiles/forms/UtilSelect.h"

// The two kinds of table share the dialog, and Telephone decides which panel shows and which
// writer OK calls.
UtilSampling::UtilSampling(QWidget* parent, bool telephone)
    : UtilityDialog(parent, QStringLiteral("Sampling"), kRandomNumbersHelp), Telephone(telephone) {
    setObjectName(QStringLiteral("UtilSampling"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* numbers = new QFormLayout(Panel1);
    numbers->setContentsMargins(0, 0, 0, 0);
    // The order matters: OK reads Answers as quantity, smallest and largest, in step with these
    // questions.
    const char* labels[3] = {"How many random numbers do you want to create?",
                             "What is the smallest allowable random number?",
                             "What is the largest allowable random number?"};
    for (int i = 0; i < 3; ++i) {
        Answers[i] = new QLineEdit(Panel1);
        Answers[i]->setObjectName(QStringLiteral("Answers%1").arg(i));
        numbers->addRow(QString::fromLatin1(labels[i]), Answers[i]);
    }
    // Radio buttons with the same parent exclude one another, so checking one of the two clears
    // the other and OK needs to look at only one.
    Replacement[0] = new QRadioButton(QStringLiteral("With Replacement"), Panel1);
    Replacement[1] = new QRadioButton(QStringLiteral("Without Replacement"), Panel1);
    // Without replacement unless asked: accepting the defaults gives no number twice.
    Replacement[1]->setChecked(true);
    numbers->addRow(Replacement[0]);
    numbers->addRow(Replacement[1]);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* dial = new QGridLayout(Panel2);
    dial->setContentsMargins(0, 0, 0, 0);
    dial->addWidget(new QLabel(QStringLiteral("Quantities and Dialing Prefix Codes"), Panel2), 0, 0);
    DialText = new QPlainTextEdit(Panel2);
    DialText->setObjectName(QStringLiteral("DialText"));
    DialText->setMinimumHeight(100);
    dial->addWidget(DialText, 1, 0);
    auto* examples = new QLabel(QStringLiteral("--- Examples ---\nLocal Exchange\n(50) 929\n(35) 987\n"
                                               "Long Distance\n(25) 1-612-925\n(50) 1-807-927"),
                                Panel2);
    examples->setAlignment(Qt::AlignCenter);
    examples->setFrameShape(QFrame::StyledPanel);
    dial->addWidget(examples, 1, 1);
    Rows()->addWidget(Panel1, Rows()->rowCount(), 0, 1, 2);
    Rows()->addWidget(Panel2, Rows()->rowCount(), 0, 1, 2);
    // The unused panel is hidden, not left out, so code that reads its boxes still finds them.
    Panel1->setVisible(!telephone);
    Panel2->setVisible(telephone);
    CodebookName = AddNameRow(QStringLiteral("Name of New Codebook"), QStringLiteral("CodebookName"),
                              BrowseKind::Save, QStringLiteral("Codebooks"), ".cod");
    DataName = AddNameRow(QStringLiteral("Name of New Data File"), QStringLiteral("DataName"),
                          BrowseKind::Save, QStringLiteral("Orvalis Data Files"), ".dat");
    Seed = new QLineEdit(this);
    Seed->setObjectName(QStringLiteral("Seed"));
    Seed->setPlaceholderText(QStringLiteral("empty: a new random seed"));
    AddWidgetRow(QStringLiteral("Random Seed"), Seed);
    // Once a name has been edited by hand, OK has to ask again before replacing a file.
    connect(CodebookName, &QLineEdit::editingFinished, this, [this] { AskReplaceFlag = true; });
    connect(DataName, &QLineEdit::editingFinished, this, [this] { AskReplaceFlag = true; });
}

// A browsed codebook name turns the replace question off and, if the data box is empty, proposes a
// data file with the same base name: "rnd.cod" gives "rnd.dat".
void UtilSampling::Browsed(QLineEdit* box, const std::string&) {
    if (box == CodebookName) {
        AskReplaceFlag = false;
        if (DataName->text().isEmpty()) {
            const QString text = CodebookName->text();
            const int dot = text.lastIndexOf(QLatin1Char('.'));
            DataName->setText((dot < 0 ? text : text.left(dot)) + QStringLiteral(".dat"));
        }
    }
}

// Checks run from the panel's input to the names and then the seed, and the first failure stops
// the run before anything is written.
void UtilSampling::OKButton_Click() {
    const bool telephone = Telephone;
    if (!telephone) {
        for (QLineEdit* box : Answers)
            if (box->text().trimmed().isEmpty()) {
                QApplication::beep();
                box->setFocus();
                return;
            }
    } else {
        // The list is parsed here only to find mistakes while the caret can still be placed on
        // them. The pairs are then dropped, and the job is given the text itself.
        std::vector<DialPair> pairs;
        std::string message;
        size_t caret = 0;
        if (!ParseDialList(UtilityBytes(DialText->toPlainText()), pairs, message, caret)) {
            Message(message, "Error", kStyleError, DialText);
            QTextCursor cursor = DialText->textCursor();
            // The caret is a byte offset into the converted text, so the part before it is turned
            // back into a QString and measured to get a cursor position.
            cursor.setPosition(
                static_cast<int>(UtilityText(UtilityBytes(DialText->toPlainText()).substr(0, caret)).size()));
            DialText->setTextCursor(cursor);
            return;
        }
    }
    // The flag is read once and cleared, so both questions below follow the same value, and
    // another OK after a later error does not ask again unless a name was edited.
    const bool ask = AskReplaceFlag;
    AskReplaceFlag = false;
    const auto codebook =
        TakeName(CodebookName, ".cod", "New codebook name must be specified.", "Codebook Error", false);
    if (!codebook) return;
    if (ask && !AskReplace(CodebookPathOf(*codebook), "Codebooks", CodebookName)) return;
    const auto data =
        TakeName(DataName, ".dat", "New data file name must be specified.", "Data File Error", false);
    if (!data) return;
    if (ask && !AskReplace(*data, "Data Files", DataName)) return;
    uint64_t seed = 0;
    if (!TakeSeed(Seed, seed)) {
        Message("The random seed must be a whole number.", "Error", kStyleError, Seed);
        return;
    }
    // Held by a shared pointer because the job uses the generator after this function has
    // returned.
    auto generator = std::make_shared<SampleGenerator>(seed);
    auto out = std::make_shared<RandomTableOutcome>();
    // Stays at its defaults for telephone numbers, where the job does not read it.
    RandomNumberRequest request;
    if (!telephone)
        request = RandomNumberRequest{UtilityBytes(Answers[0]->text()),
                                      UtilityBytes(Answers[1]->text()),
                                      UtilityBytes(Answers[2]->text()),
                                      Replacement[1]->isChecked(),
                                      *codebook,
                                      *data};
    // Read here and captured as text, so the job has no need to touch the widget.
    const std::string dialList = UtilityBytes(DialText->toPlainText());
    RunJob(
        [out, generator, telephone, dialList, request, codebook = *codebook,
         data = *data](TaskControl& control) {
            *out = telephone ? WriteTelephoneNumbers(dialList, codebook, data, *generator, control)
                             : WriteRandomNumbers(request, *generator, control);
            if (!out->Ok) control.Fail(out->Message);
        },
        [this, out, telephone](const TaskResult& end) {
            if (end.End != TaskEnd::Completed) {
                // The first input of the visible panel gets the focus unless the message points to
                // a particular answer.
                QWidget* focus =
                    telephone ? static_cast<QWidget*>(DialText) : static_cast<QWidget*>(Answers[0]);
                // The box at fault is found by comparing the message text, so these two strings
                // must match the writer's wording exactly; if either is reworded there, the focus
                // falls back to the first answer.
                if (out->Message == "Lowest random number cannot be less than zero.") focus = Answers[1];
                if (out->Message == "Maximum value can contain only 16 digits.") focus = Answers[2];
                // Only a failed job is reported; one that ended any other way without completing
                // returns silently.
                if (end.End == TaskEnd::Failed) Message(end.Message, "Error", kStyleError, focus);
                return;
            }
            Message("File creation was successful.",
                    telephone ? "Random Telephone Numbers" : "Random Numbers", kStyleInformation);
            // The outcome is shared with the job so that its listing can be shown once the files
            // are written.
            ShowReport(out->Listing);
        });
}
