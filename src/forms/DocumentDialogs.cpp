/*
 * Converts lengths between twips and dialog text, and inserts pictures from a file or the
 * clipboard. Each insert route ends in PlacePicture, which stores the picture as a document
 * resource and adds an image format that refers to it by name. Pictures are decoded before the
 * document is touched, so a failed read leaves it unchanged. The file route reports failures in a
 * message itself, while the clipboard route hands the text back to its caller.
 */
#include "forms/DocumentDialogs.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>
#include <QUuid>

#include <cstring>

#include "base/Platform.h"
#include "base/RegularFileStream.h"
#include "base/SafeFile.h"
#include "document/QtText.h"
#include "forms/QtPlatform.h"
#include "startup/DialogRules.h"

namespace {

// Document lengths are pixels of 96 per inch: 15 twips each.
constexpr double kTwipsPerDocumentPixel = 15.0;

QString ImageFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The type is told from the leading bytes, so a wrong file extension does not matter.
bool IsPng(const QByteArray& data) {
    return data.startsWith("\x89PNG\r\n\x1a\n");
}

bool IsJpeg(const QByteArray& data) {
    return data.startsWith("\xff\xd8\xff");
}

void CannotInsert(const QString& path, const QString& reason) {
    ShowMessage("Cannot Insert image: " + ToCp1252(path) + ". Error " + ToCp1252(reason) + ".", "",
                kStylePlain);
}

} // namespace

QString Twips2DlgText(float twips) {
    QString text = FromCp1252(::Twips2DlgString(twips));
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String(".")) text.replace(QLatin1Char('.'), point);
    return text;
}

int32_t DlgText2Twips(const QString& text) {
    QString typed = text.trimmed();
    const QString point = QLocale().decimalPoint();
    // Only a separator other than "." and "," is replaced here, and it has to happen before the
    // conversion to code page 1252. The Arabic decimal separator, for one, has no character there
    // and would be lost.
    if (point != QLatin1String(".") && point != QLatin1String(",")) typed.replace(point, QStringLiteral("."));
    return ::DlgString2Twips(ToCp1252(typed));
}

namespace {

// Puts a read picture into the document; `data` is its file form when it has one.
bool PlacePicture(bool asCharacter, QTextEdit* control, const QByteArray& data, const QImage& image, int x,
                  int y) {
    QTextDocument* document = control->document();
    // Resources are looked up by name, so a new UUID for each insertion keeps one picture from
    // replacing another in the same document.
    const QUrl name(QStringLiteral("orvalis-image:") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // PNG and JPEG data are kept as they are (the RTF writer stores them so).
    if (IsPng(data) || IsJpeg(data))
        document->addResource(QTextDocument::ImageResource, name, data);
    else
        document->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    // Full size: a pixel of the picture for a pixel of the page.
    format.setWidth(image.width());
    format.setHeight(image.height());

    if (asCharacter) {
        QTextCursor cursor = control->textCursor();
        cursor.insertImage(format);
        control->setTextCursor(cursor);
        return true;
    }
    // Fixed: a paragraph of its own at y below the top of the visible part.
    const int yPixels = static_cast<int>(y / kTwipsPerDocumentPixel);
    // cursorForPosition takes viewport coordinates, which is why y counts from the top of the
    // visible part and not of the document. For example, y = 1440 twips is 1440 / 15 = 96 pixels
    // down.
    QTextCursor cursor = control->cursorForPosition(QPoint(0, yPixels));
    cursor.movePosition(QTextCursor::StartOfBlock);
    // The edit block makes the new paragraph, its format and the picture a single undo step; it
    // has to be closed by endEditBlock below.
    cursor.beginEditBlock();
    // Splitting at the start of the block leaves an empty paragraph in front and moves the cursor
    // on with the existing text. Stepping back to the empty one lets the format below change
    // without touching that text.
    cursor.insertBlock();
    cursor.movePosition(QTextCursor::PreviousBlock);
    QTextBlockFormat block = cursor.blockFormat();
    block.setLeftMargin(x / kTwipsPerDocumentPixel);
    // The new paragraph takes over the format of the one it was split from; a first-line indent
    // left in it would be added to the margin and shift the picture from x.
    block.setTextIndent(0);
    cursor.setBlockFormat(block);
    cursor.insertImage(format);
    cursor.endEditBlock();
    control->setTextCursor(cursor);
    return true;
}

// Reads a picture file the user named, opened once without waiting on a
// named pipe; false with the reason as the insert message gives it.
bool ReadPictureFile(const QString& path, QByteArray& data, QString& reason) {
    const std::string name = PathFromQt(path);
    std::string contents, error;
    int systemError = 0;
    if (!ReadWholeFile(name, contents, &error, &systemError)) {
        // A system error number gives the reason directly. Otherwise the reason is cut out of the
        // reader's message: the prefix with the file name and the final full stop go, because the
        // insert message adds both itself. So 'Cannot open "a.png": reason.' becomes 'reason'.
        if (systemError != 0) {
            reason = QString::fromLocal8Bit(std::strerror(systemError));
            return false;
        }
        const std::string prefix = "Cannot open \"" + name + "\": ";
        if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
        if (!error.empty() && error.back() == '.') error.pop_back();
        reason = QString::fromStdString(error);
        return false;
    }
    data = QByteArray::fromStdString(contents);
    return true;
}

} // namespace

bool InsertImageFromFile(bool asCharacter, QTextEdit* control, const QString& path, int x, int y) {
    QByteArray data;
    if (QString reason; !ReadPictureFile(path, data, reason)) {
        CannotInsert(path, reason);
        return false;
    }
    QImage image;
    // The format is detected from the data; the same bytes are passed on so that PlacePicture can
    // keep a PNG or JPEG without encoding it again.
    if (!image.loadFromData(data)) {
        CannotInsert(path, QStringLiteral("the file is no picture that can be read"));
        return false;
    }
    return PlacePicture(asCharacter, control, data, image, x, y);
}

// Tries the sources in a fixed order: PNG data, JPEG data, a decoded image, then a local file. The
// first three fall through to the next when they are absent or do not decode.
bool InsertImageObject(bool asCharacter, QTextEdit* control, int x, int y, QString& error) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime) {
        // The picture's own file form first: PNG and JPEG reach the RTF unchanged.
        for (const QString& type : {QStringLiteral("image/png"), QStringLiteral("image/jpeg")}) {
            const QByteArray data = mime->data(type);
            QImage image;
            if (!data.isEmpty() && image.loadFromData(data))
                return PlacePicture(asCharacter, control, data, image, x, y);
        }
        if (mime->hasImage()) {
            const QImage image = qvariant_cast<QImage>(mime->imageData());
            // The empty byte array matches neither signature, so PlacePicture stores the decoded
            // image instead.
            if (!image.isNull()) return PlacePicture(asCharacter, control, QByteArray(), image, x, y);
        }
        // A picture file copied in a file manager.
        for (const QUrl& url : mime->urls()) {
            // The first local file decides the result: if it cannot be read or decoded the
            // function returns its error, and later files are not tried.
            if (!url.isLocalFile()) continue;
            QByteArray data;
            if (QString reason; !ReadPictureFile(url.toLocalFile(), data, reason)) {
                error = QStringLiteral("Cannot Insert image: ") + url.toLocalFile() +
                        QStringLiteral(". Error ") + reason + QStringLiteral(".");
                return false;
            }
            QImage image;
            if (!image.loadFromData(data)) {
                error = QStringLiteral("Cannot Insert image: ") + url.toLocalFile() +
                        QStringLiteral(". Error the file is no picture that can be read.");
                return false;
            }
            return PlacePicture(asCharacter, control, data, image, x, y);
        }
    }
    error = QString::fromLatin1(kNoPictureOnClipboard.data(), static_cast<int>(kNoPictureOnClipboard.size()));
    return false;
}

void InsertImageFile(bool asCharacter, QTextEdit* control, int x, int y) {
    QFileDialog dialog(control, QStringLiteral("Insert Image"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(ImageFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The result can be dropped, since InsertImageFromFile has already told the user about a
    // failure.
    InsertImageFromFile(asCharacter, control, dialog.selectedFiles().constFirst(), x, y);
}
