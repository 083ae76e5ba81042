/*
 * Builds the replace question, showing size and date for the existing file and then the incoming
 * one, and records which button was pressed. Both descriptions come from the same loop, with index
 * 0 for the existing item and 1 for the incoming one. Each button stores its answer and then
 * closes the dialog, so the caller reads Answer() after the dialog has ended.
 */
#include "websurvey/filemanager/forms/ReplacePromptDialog.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString DateLine(const PaneItem* item) {
    // A null item or a missing time gives an empty line, so the dialog keeps its layout.
    if (item == nullptr || !item->Modified) return QString();
    const ListedTime& t = *item->Modified;
    const QDateTime when(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second));
    // The English locale is fixed to match the English captions: 14:07:09 on 5 March 2024 reads
    // "modified: Tuesday, March 5 2024, 02:07:09 PM".
    return QStringLiteral("modified: ") +
           QLocale(QLocale::English).toString(when, QStringLiteral("dddd, MMMM d yyyy, hh:mm:ss AP"));
}

QString SizeLine(const PaneItem* item) {
    if (item == nullptr) return QString();
    return QString::fromStdString(SizePromptText(item->SizeText));
}

} // namespace

ReplacePromptDialog::ReplacePromptDialog(const QString& name, const PaneItem* existing,
                                         const PaneItem* incoming, const FileTypeChoice& type,
                                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Confirm File Replace"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    top->addWidget(picture, 0, Qt::AlignTop);
    FileName = new QLabel(QStringLiteral("This folder already contains a file named '") + name + "'.");
    FileName->setWordWrap(true);
    top->addWidget(FileName, 1);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Would you like to replace the existing file")));
    const QIcon typeIcon = style()->standardIcon(type.Text ? QStyle::SP_FileIcon : QStyle::SP_DriveHDIcon);
    const std::array<const PaneItem*, 2> items{existing, incoming};
    for (size_t i = 0; i < 2; ++i) {
        if (i == 1) layout->addWidget(new QLabel(QStringLiteral("with this one?")));
        auto* row = new QGridLayout;
        auto* icon = new QLabel;
        icon->setPixmap(typeIcon.pixmap(35, 35));
        // The icon spans both grid rows, with the size beside its upper half and the date beside
        // its lower half.
        row->addWidget(icon, 0, 0, 2, 1);
        FileSize[i] = new QLabel(SizeLine(items[i]));
        FileDate[i] = new QLabel(DateLine(items[i]));
        row->addWidget(FileSize[i], 0, 1);
        row->addWidget(FileDate[i], 1, 1);
        row->setColumnStretch(1, 1);
        layout->addLayout(row);
    }
    auto* buttons = new QHBoxLayout;
    // The position of a caption is cast to ReplaceAnswer below, so this order must match the order
    // of the enum's values.
    const std::array<QString, 5> captions{QStringLiteral("Yes"), QStringLiteral("Yes to All"),
                                          QStringLiteral("No"), QStringLiteral("No to All"),
                                          QStringLiteral("Cancel")};
    for (size_t i = 0; i < captions.size(); ++i) {
        Command[i] = new QPushButton(captions[i]);
        buttons->addWidget(Command[i]);
        connect(Command[i], &QPushButton::clicked, this, [this, i] {
            answer_ = static_cast<ReplaceAnswer>(i);
            // Even No and Cancel accept the dialog, so its result code does not tell the answers
            // apart; a dialog closed without a button keeps the initial Cancel.
            accept();
        });
    }
    Command[0]->setDefault(true);
    layout->addLayout(buttons);
}
