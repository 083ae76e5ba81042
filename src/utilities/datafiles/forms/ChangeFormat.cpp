/*
 * Lets the user list the data files to be adjusted after a codebook change, one per line, and
 * checks that list on OK. The constructor may put the study's own data file in the box, and the
 * Browse button appends to whatever is there. OKButton_Click passes the whole text to
 * CompleteAdjustmentList; only an accepted list reaches Files and closes the dialog. The data
 * files themselves are not rewritten here, so the caller has to act on Files after acceptance.
 */
#include "utilities/datafiles/forms/ChangeFormat.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "base/HelpTopics.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "utilities/datafiles/AdjustmentList.h"

ChangeFormat::ChangeFormat(QWidget* parent, const std::string& studyDataFile)
    : UtilityDialog(parent, QStringLiteral("Special Operation"), kDataFilesToAdjustHelp) {
    setObjectName(QStringLiteral("ChangeFormat"));
    auto* note =
        new QLabel(QStringLiteral("The field width for at least one variable has changed in the codebook. "
                                  "All data files that use this codebook must be adjusted to reflect the "
                                  "change(s). Use the browse button to select any data files that should "
                                  "be adjusted to maintain compatibility with the codebook."),
                   this);
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(6);
    Rows()->addWidget(note, 0, 0, 1, 2);
    DataNames = AddTextBox(QStringLiteral("Names of all data files that use this codebook (one per line)"),
                           QStringLiteral("DataNames"));
    DataBrowseButton = new QPushButton(QStringLiteral("Browse..."), this);
    DataBrowseButton->setObjectName(QStringLiteral("DataBrowseButton"));
    DataBrowseButton->setAutoDefault(false);
    Rows()->addWidget(DataBrowseButton, Rows()->rowCount(), 0, 1, 2, Qt::AlignLeft);
    // The line break after the name leaves the cursor on an empty line, ready for the next one.
    if (!studyDataFile.empty() && PathExists(studyDataFile))
        DataNames->setPlainText(ShapeBrowsed(studyDataFile, ".dat") + QLatin1Char('\n'));
    DataNames->moveCursor(QTextCursor::End);
    connect(DataBrowseButton, &QPushButton::clicked, this, [this] {
        const std::string picked = Browse(BrowseKind::Open, QStringLiteral("Data Files"), ".dat", QString());
        if (!picked.empty()) {
            QString text = DataNames->toPlainText();
            // A line typed by hand may lack its line break. Without this, picking "b.dat" after
            // "a.dat" would give the single entry "a.datb.dat".
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
            DataNames->setPlainText(text + ShapeBrowsed(picked, ".dat") + QLatin1Char('\n'));
        }
        DataNames->setFocus();
        DataNames->moveCursor(QTextCursor::End);
    });
}

void ChangeFormat::OKButton_Click() {
    const std::string text = UtilityBytes(DataNames->toPlainText());
    const AdjustmentList list = CompleteAdjustmentList(text, ProjectPath());
    if (!list.Ok) {
        Message(list.Message, "Data File Name Error", kStyleError, DataNames);
        QTextCursor cursor = DataNames->textCursor();
        // Caret counts bytes of the converted text, while the cursor counts QString characters.
        // Converting the part before the caret back and taking its length gives the right place
        // even where the two counts differ.
        cursor.setPosition(static_cast<int>(UtilityText(text.substr(0, list.Caret)).size()));
        DataNames->setTextCursor(cursor);
        return;
    }
    Files = list.Paths;
    accept();
}
