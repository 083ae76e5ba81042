#pragma once
// The file open dialog of the survey settings: a file of one of five kinds
// (1 text, 2 HTML, 3 graphic, 4 wallpaper, 5 sound), starting in the folder of
// the file named so far. Pictures are listed with thumbnails.

#include <QAbstractFileIconProvider>
#include <string>

class QFileDialog;
class QWidget;

// `file`: on entry the file named so far (may be empty), on return the chosen
// path, or empty when the user cancelled. The owner is the window the dialog
// stays over.
void ShowOpenDialog(int kind, std::string& file, QWidget* owner);

// The dialog as ShowOpenDialog sets it up (tests look at it).
void SetUpOpenDialog(QFileDialog& dialog, int kind, const std::string& file);

// Icons that show a picture file's own picture, small.
class ThumbnailIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override;
    using QAbstractFileIconProvider::icon;
};
