/*
 * Sets up and runs Qt's own file dialog for one kind of file, and supplies the small pictures it
 * lists. ShowOpenDialog creates the dialog, SetUpOpenDialog configures it from the kind's title,
 * patterns and start folder, and the chosen path goes back through the caller's string. For kinds
 * with thumbnails the dialog asks ThumbnailIconProvider for each icon, which decodes the file or
 * falls back to the standard icon.
 */
#include "forms/OpenDialog.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QListView>
#include <QPixmap>

#include "base/SafeFile.h"
#include "document/QtText.h"
#include "forms/QtPlatform.h"
#include "startup/DialogRules.h"
#include "startup/Settings.h"

namespace {

constexpr qint64 kMaxThumbnailBytes = 8 * 1024 * 1024;
constexpr int kThumbnailSize = 64;

// "Text Files (*.txt;*.text)" shown as it is, matched by the patterns.
QString NameFilter(const OpenDialogKind& kind) {
    QString patterns =
        QString::fromLatin1(kind.patterns.data(), static_cast<qsizetype>(kind.patterns.size()));
    // Qt expects the patterns in the closing parentheses to be separated by spaces, so
    // "*.txt;*.text" becomes "(*.txt *.text)".
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return QString::fromLatin1(kind.description.data(), static_cast<qsizetype>(kind.description.size())) +
           QStringLiteral(" (") + patterns + QLatin1Char(')');
}

} // namespace

QIcon ThumbnailIconProvider::icon(const QFileInfo& info) const {
    if (info.isFile() && info.size() <= kMaxThumbnailBytes) {
        // Read once as the file it is: a named pipe put in its place since
        // the folder was listed is refused, never waited on.
        std::string contents;
        // The size is checked again on what was read, since the file may have grown after its
        // listed size was taken.
        if (!ReadWholeFile(PathFromQt(info.absoluteFilePath()), contents) ||
            contents.size() > static_cast<size_t>(kMaxThumbnailBytes))
            return QAbstractFileIconProvider::icon(info);
        // The buffer points at `bytes` and the reader at the buffer, so they must be declared in
        // this order to outlive their users.
        QByteArray bytes = QByteArray::fromStdString(contents);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (reader.canRead()) {
            const QSize size = reader.size();
            // Scaling is asked for before read() so that a format able to do so decodes straight
            // to the small size: 1600 x 1200 becomes 64 x 48. An image whose size is not known
            // beforehand is read unscaled.
            if (size.isValid())
                reader.setScaledSize(size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio));
            const QImage image = reader.read();
            if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
        }
    }
    return QAbstractFileIconProvider::icon(info);
}

void SetUpOpenDialog(QFileDialog& dialog, int kind, const std::string& file) {
    const SettingsValues& settings = Settings();
    const std::string start = OpenDialogStartFolder(kind, file, settings.ProjectPath, settings.WallpaperPath);
    // The icon provider and the list view looked up below belong to Qt's own dialog; a native one
    // would ignore both.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!start.empty()) dialog.setDirectory(PathToQt(start));
    const std::optional<OpenDialogKind> spec = OpenDialogKindOf(kind);
    // An unknown kind still gets a working dialog, with Qt's default title and no name filter.
    if (!spec) return;
    dialog.setWindowTitle(
        QString::fromLatin1(spec->title.data(), static_cast<qsizetype>(spec->title.size())));
    dialog.setNameFilter(NameFilter(*spec));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (spec->thumbnails) {
        // The dialog does not own its icon provider, so a static one is used that outlives every
        // dialog.
        static ThumbnailIconProvider thumbnails;
        dialog.setIconProvider(&thumbnails);
        dialog.setViewMode(QFileDialog::List);
        // The view is found by the object name Qt gives it; if there is none, the dialog keeps its
        // plain list.
        if (auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"))) {
            list->setViewMode(QListView::IconMode);
            list->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
            // Cells of 112 x 100 pixels leave room around the 64-pixel picture for a wrapped file
            // name.
            list->setGridSize(QSize(kThumbnailSize + 48, kThumbnailSize + 36));
            list->setWordWrap(true);
        }
    } else {
        dialog.setViewMode(QFileDialog::List);
    }
}

void ShowOpenDialog(int kind, std::string& file, QWidget* owner) {
    QFileDialog dialog(owner);
    SetUpOpenDialog(dialog, kind, file);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        // Cancelling drops the name passed in, so the caller has to keep its own copy if it wants
        // the old one.
        file.clear();
        return;
    }
    file = PathFromQt(dialog.selectedFiles().constFirst());
}
