#pragma once
// The question a save asks when the data record's layout changed: which data
// files are to be adjusted to the new layout. Only existing files can be
// listed; OK with an empty list saves the codebook and adjusts none.

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class DataFilesQuery : public QDialog {
    Q_OBJECT
public:
    DataFilesQuery(QWidget* parent, const std::vector<std::string>& files);

    std::vector<std::string> Files() const;
    // Adds a file when it exists (else says so); false when it was not added.
    bool AddFile(const std::string& path);

    QListWidget* FileList = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};
