/*
 * Builds the dialog that lists the data files to be rewritten and hands the list back as paths.
 * The list widget is the only store: the constructor and AddFile put display text into it, Remove
 * deletes items from it, and Files converts what is left back to paths. The dialog touches no data
 * file itself; the caller reads Files after the dialog has been accepted.
 */
#include "design/codebook/forms/DataFilesQuery.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Paths.h"
#include "base/Platform.h"
#include "forms/QtPlatform.h"
#include "startup/Settings.h"

DataFilesQuery::DataFilesQuery(QWidget* parent, const std::vector<std::string>& files) : QDialog(parent) {
    setObjectName(QStringLiteral("ChangeFormat"));
    setWindowTitle(QStringLiteral("Special Operation"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("The layout of the data record has changed. These data files will be "
                               "rewritten to the new layout before the codebook is saved:"),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* row = new QHBoxLayout();
    FileList = new QListWidget(this);
    FileList->setObjectName(QStringLiteral("FileList"));
    row->addWidget(FileList, 1);
    auto* side = new QVBoxLayout();
    AddButton = new QPushButton(tr("&Add..."), this);
    RemoveButton = new QPushButton(tr("&Remove"), this);
    side->addWidget(AddButton);
    side->addWidget(RemoveButton);
    side->addStretch(1);
    row->addLayout(side);
    layout->addLayout(row, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    OKButton->setDefault(true);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    // Files that are gone are left out silently here, whereas AddFile tells the user about them.
    for (const std::string& file : files)
        if (PathExists(file)) FileList->addItem(PathToQt(file));
    connect(AddButton, &QPushButton::clicked, this, [this] {
        // The browse starts with the files listed: the first one's folder,
        // else the study's.
        const std::vector<std::string> listed = Files();
        // With D:\Data\a.dat listed first the browse opens in D:\Data; with an empty list it opens
        // in the project folder.
        const std::string folder = listed.empty() ? Settings().ProjectPath : ParentFolder(listed.front());
        QFileDialog dialog(this, tr("Data Files"), PathToQt(folder), QStringLiteral("Data Files (*.dat)"));
        dialog.setObjectName(QStringLiteral("DataFilesDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() != QDialog::Accepted) return;
        for (const QString& file : dialog.selectedFiles())
            AddFile(PathFromQt(file));
    });
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    // With nothing selected this does nothing.
    connect(RemoveButton, &QPushButton::clicked, this, [this] { qDeleteAll(FileList->selectedItems()); });
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 280);
}

bool DataFilesQuery::AddFile(const std::string& path) {
    if (!PathExists(path)) {
        ShowMessage("The file " + path + " does not exist.", "Error", kStyleError);
        return false;
    }
    const QString shown = PathToQt(path);
    // A file already listed is not added twice, yet the result is still true, since the file is in
    // the list either way. The comparison is on the displayed text, so two spellings of one path
    // count as different files.
    if (FileList->findItems(shown, Qt::MatchExactly).isEmpty()) FileList->addItem(shown);
    return true;
}

// Gives the paths in list order; the Add button relies on this when it takes the folder of the
// first one.
std::vector<std::string> DataFilesQuery::Files() const {
    std::vector<std::string> files;
    for (int i = 0; i < FileList->count(); ++i)
        files.push_back(PathFromQt(FileList->item(i)->text()));
    return files;
}
