/*
 * Joins the data files listed in a text box into one new file. Names reach the list by typing or
 * through AddFiles; OKButton_Click splits the text, checks that every file exists and reads its
 * first record's length, and settles one record size before the job starts. A missing or
 * unreadable file therefore stops the work before any joining.
 */
#include "utilities/datafiles/forms/UtilConcatenate.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "base/Encoding.h"
#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "forms/QtPlatform.h"
#include "utilities/datafiles/Concatenate.h"
#include "utilities/datafiles/UtilityFiles.h"

UtilConcatenate::UtilConcatenate(QWidget* parent)
    : UtilityDialog(parent, QStringLiteral("Merge"), kConcatenateHelp) {
    setObjectName(QStringLiteral("UtilConcatenate"));
    FileList =
        AddTextBox(QStringLiteral("Names of Data Files to be Concatenated"), QStringLiteral("DataNames0"));
    ListBrowseButton = new QPushButton(QStringLiteral("Add Files..."), this);
    ListBrowseButton->setObjectName(QStringLiteral("DataNames0Browse"));
    ListBrowseButton->setAutoDefault(false);
    Rows()->addWidget(ListBrowseButton, Rows()->rowCount(), 0, 1, 2, Qt::AlignLeft);
    NewDataName = AddNameRow(QStringLiteral("Name of New Data File"), QStringLiteral("DataNames1"),
                             BrowseKind::Save, QStringLiteral("Orvalis Data Files"), ".dat");
    connect(ListBrowseButton, &QPushButton::clicked, this, [this] {
        AddFiles(QFileDialog::getOpenFileNames(this, QStringLiteral("Orvalis Data Files"),
                                               PathToQt(BrowseFolder),
                                               QStringLiteral("Orvalis Data Files (*.dat)")));
        FileList->setFocus();
    });
}

// Adds each path on a line of its own and ends with a line break, so that the next addition starts
// clean. If the user typed "a.dat" without a break, one is put in first and the added name does
// not run into it.
void UtilConcatenate::AddFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        QString text = FileList->toPlainText();
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
        FileList->setPlainText(text + ShapeBrowsed(PathFromQt(path), ".dat") + QLatin1Char('\n'));
    }
}

void UtilConcatenate::OKButton_Click() {
    const auto newPath =
        TakeName(NewDataName, ".dat", "New data file name must be specified.", "Data File Error", false);
    if (!newPath) return;
    const std::string listText = UtilityBytes(FileList->toPlainText());
    std::vector<std::string> paths;
    std::vector<int64_t> lengths;
    for (const std::string& entry : SplitFileList(listText)) {
        // Blank entries are passed over, so an empty line in the list is no error.
        if (entry.empty()) continue;
        const std::string path = ListEntryPath(entry, ProjectPath());
        if (!PathExists(path)) {
            Message("Data file " + UpperCase(path) + " not found.", "Data File Error", kStyleError, FileList);
            return;
        }
        // Only the first record is measured here; it stands for the whole file in the comparison
        // below.
        int64_t length = 0;
        std::string message;
        if (!FirstRecordLength(path, length, message)) {
            Message(message, "Data File Error", kStyleError, FileList);
            return;
        }
        paths.push_back(path);
        lengths.push_back(length);
    }
    // Every length is held against the first one. Lengths 80, 80 and 96 raise the question, and
    // consent sets size to 96, the longest, for the whole new file. An empty list gives 0 instead
    // of reading the front of an empty vector.
    int64_t size = lengths.empty() ? 0 : lengths.front();
    if (std::any_of(lengths.begin(), lengths.end(), [&](int64_t l) { return l != size; })) {
        if (Message("The record size for all data files is not the same.\r\n\r\n"
                    "Do you want to continue with the concatenation?",
                    "Data File Error", kStyleYesNo) == kAnswerNo) {
            CancelButton->setFocus();
            return;
        }
        size = *std::max_element(lengths.begin(), lengths.end());
    }
    auto out = std::make_shared<ConcatenateOutcome>();
    // The job gets its own copies of the paths and the target name, so it does not depend on this
    // method's locals.
    RunJob(
        [out, paths, size, target = *newPath](TaskControl& control) {
            *out = ConcatenateDataFiles(paths, size, target, control);
            if (!out->Ok) control.Fail(out->Message);
        },
        [this, out](const TaskResult& end) {
            if (end.End != TaskEnd::Completed) {
                // The message for a failure is tied to the new name's box; a cancelled job ends
                // without one.
                if (end.End == TaskEnd::Failed)
                    Message(end.Message, "Data File Error", kStyleError, NewDataName);
                return;
            }
            Message("Concatenation was successful!\r\n\r\nThe new data file contains " +
                        IntegerText(out->Records) + " records.",
                    "Merge", kStyleInformation);
            accept();
        });
}
