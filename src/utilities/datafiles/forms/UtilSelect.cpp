/*
 * Builds the record-selection dialog and starts its job. OK checks the output name, the input
 * name, the record count and the seed in that order, and the first one refused ends the click with
 * a message. The sampling then runs through RunJob on copies of the checked values, and its result
 * returns in a shared outcome that the completion step reads.
 */
#include "utilities/datafiles/forms/UtilSelect.h"

#include <QLineEdit>
#include <memory>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "utilities/datafiles/RandomSelection.h"

// A fresh seed goes into the box, so a second OK finds it filled and draws with the same seed.
// Text such as "-5" or "1.5" fails the unsigned conversion and gives false.
bool TakeSeed(QLineEdit* box, uint64_t& seed) {
    const QString text = box->text().trimmed();
    if (text.isEmpty()) {
        seed = SampleGenerator::FreshSeed();
        box->setText(QString::number(seed));
        return true;
    }
    bool ok = false;
    seed = text.toULongLong(&ok);
    return ok;
}

UtilSelect::UtilSelect(QWidget* parent)
    : UtilityDialog(parent, QStringLiteral("Select Random Records From A File"), kSelectRecordsHelp) {
    setObjectName(QStringLiteral("UtilSelect"));
    DataNames[0] = AddNameRow(QStringLiteral("Name of Existing Data File"), QStringLiteral("DataNames0"),
                              BrowseKind::Open, QStringLiteral("Orvalis Data Files"), ".dat");
    DataNames[1] = AddNameRow(QStringLiteral("Name of New Data File"), QStringLiteral("DataNames1"),
                              BrowseKind::Save, QStringLiteral("Orvalis Data Files"), ".dat");
    NumberOfRecords = new QLineEdit(this);
    NumberOfRecords->setObjectName(QStringLiteral("NumberOfRecords"));
    AddWidgetRow(QStringLiteral("Number of Records to Select"), NumberOfRecords);
    Seed = new QLineEdit(this);
    Seed->setObjectName(QStringLiteral("Seed"));
    Seed->setPlaceholderText(QStringLiteral("empty: a new random seed"));
    AddWidgetRow(QStringLiteral("Random Seed"), Seed);
    connect(DataNames[1], &QLineEdit::editingFinished, this, [this] { AskReplaceFlag = true; });
}

void UtilSelect::OKButton_Click() {
    const auto newPath =
        TakeName(DataNames[1], ".dat", "New data file name must be specified.", "Data File Error", false);
    if (!newPath) return;
    // Clearing the flag lets a later OK, say after a refused record count, go on without repeating
    // the question; finishing an edit of the name sets it again.
    if (AskReplaceFlag) {
        AskReplaceFlag = false;
        if (!AskReplace(*newPath, "Codebooks", DataNames[1])) return;
    }
    const auto inputPath =
        TakeName(DataNames[0], ".dat", "Data file name must be specified.", "Data File Error", true);
    if (!inputPath) return;
    int64_t records = 0;
    std::string message;
    if (!CountRecords(*inputPath, records, message)) {
        Message(message, "Data File Error", kStyleError, DataNames[0]);
        return;
    }
    // A fraction is dropped before the check, so 12.7 asks for 12 and 0.5 is refused as 0. The
    // cast to int64_t further down then only meets values from 1 to records.
    const double wanted = Int(Val(UtilityBytes(NumberOfRecords->text())));
    if (wanted < 1 || wanted > static_cast<double>(records)) {
        Message("The number of records to select must be between 1 and " + IntegerText(records) + ".",
                "Error", kStyleError, NumberOfRecords);
        return;
    }
    uint64_t seed = 0;
    if (!TakeSeed(Seed, seed)) {
        Message("The random seed must be a whole number.", "Error", kStyleError, Seed);
        return;
    }
    auto generator = std::make_shared<SampleGenerator>(seed);
    auto out = std::make_shared<SelectionOutcome>();
    RunJob(
        [out, generator, input = *inputPath, records, wanted, target = *newPath](TaskControl& control) {
            *out = SelectRandomRecords(input, records, static_cast<int64_t>(wanted), target, *generator,
                                       control);
            if (!out->Ok) control.Fail(out->Message);
        },
        [this, out](const TaskResult& end) {
            // A stopped job ends here without a message and leaves the dialog open with its
            // values; only a completed one closes it.
            if (end.End != TaskEnd::Completed) {
                if (end.End == TaskEnd::Failed)
                    Message(end.Message, "Data File Error", kStyleError, DataNames[1]);
                return;
            }
            Message(SelectionMessage(out->Written), "Random Record Selection", kStyleInformation);
            accept();
        });
}
