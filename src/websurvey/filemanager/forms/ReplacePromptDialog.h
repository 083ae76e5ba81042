#pragma once
// "Confirm File Replace": the file already there and the one coming, and
// Yes, Yes to All, No, No to All, Cancel. Closing it any other way cancels.

#include <QDialog>
#include <array>

#include "websurvey/filemanager/FolderPanes.h"

class QLabel;
class QPushButton;

class ReplacePromptDialog : public QDialog {
    Q_OBJECT
public:
    // `existing` and `incoming` may be null when a pane does not list the name.
    ReplacePromptDialog(const QString& name, const PaneItem* existing, const PaneItem* incoming,
                        const FileTypeChoice& type, QWidget* parent = nullptr);

    ReplaceAnswer Answer() const { return answer_; }

    QLabel* FileName = nullptr;
    std::array<QLabel*, 2> FileSize{};
    std::array<QLabel*, 2> FileDate{};
    std::array<QPushButton*, 5> Command{};

private:
    ReplaceAnswer answer_ = ReplaceAnswer::Cancel;
};
