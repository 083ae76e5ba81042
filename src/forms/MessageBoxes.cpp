/*
 * Turns a style number into a message box and the user's click into an answer code. ShowMessageBox
 * has MessageBoxLayoutFor split the style into buttons, default, escape button and icon, fills the
 * box from that layout, runs it modally and passes the clicked button through MessageAnswerFor.
 * Both mappings are plain functions without state, so they work without a box on the screen.
 */
#include "forms/MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

#include "base/MessageText.h"
#include "base/Platform.h"
#include "document/QtText.h"
#include "startup/StartupRules.h"

// Style 292 is 256 + 32 + 4: the low three bits give Yes/No, 32 the question icon, and bits 8 and
// 9 the index 1, so No is the default. Low values 6 and 7 fall to the OK box like 0.
MessageBoxLayout MessageBoxLayoutFor(int style) {
    using B = QMessageBox::StandardButton;
    MessageBoxLayout layout;
    QList<B> order;
    switch (style & 7) {
    case 1:
        order = {B::Ok, B::Cancel};
        layout.escapeButton = B::Cancel;
        break;
    case 2:
        order = {B::Abort, B::Retry, B::Ignore};
        break;
    case 3:
        order = {B::Yes, B::No, B::Cancel};
        layout.escapeButton = B::Cancel;
        break;
    case 4:
        order = {B::Yes, B::No};
        break;
    case 5:
        order = {B::Retry, B::Cancel};
        layout.escapeButton = B::Cancel;
        break;
    default:
        order = {B::Ok};
        layout.escapeButton = B::Ok;
        break;
    }
    for (B button : order)
        layout.buttons |= button;
    // The index counts in `order`, because the button flags keep no sequence. One past the end
    // falls back to the first button: style 513 asks for the third of OK and Cancel and gets OK.
    const int defaultIndex = (style >> 8) & 3;
    layout.defaultButton = order.value(defaultIndex < order.size() ? defaultIndex : 0);
    switch (style & 0x70) {
    case 16:
        layout.icon = QMessageBox::Critical;
        break;
    case 32:
        layout.icon = QMessageBox::Question;
        break;
    case 48:
        layout.icon = QMessageBox::Warning;
        break;
    case 64:
        layout.icon = QMessageBox::Information;
        break;
    default:
        layout.icon = QMessageBox::NoIcon;
        break;
    }
    return layout;
}

int MessageAnswerFor(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return kAnswerOk;
    case QMessageBox::Cancel:
        return kAnswerCancel;
    case QMessageBox::Abort:
        return 3;
    case QMessageBox::Retry:
        return 4;
    case QMessageBox::Ignore:
        return 5;
    case QMessageBox::Yes:
        return kAnswerYes;
    case QMessageBox::No:
        return kAnswerNo;
    default:
        return kAnswerCancel;
    }
}

int TitleRoomWidth(const QString& title, const QFont& font) {
    QFont titleFont = font;
    titleFont.setBold(true); // title bars commonly use a bold face
    // Room for the window icon and the title bar's buttons on either side.
    constexpr int kTitleBarButtons = 140;
    return QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarButtons;
}

int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& title, int style) {
    // A modal dialog is tried before the active window so that the box stacks above the dialog
    // that blocks the others.
    if (!parent) parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    const MessageBoxLayout layout = MessageBoxLayoutFor(style);
    QMessageBox box(parent);
    box.setWindowTitle(FromCp1252(title.empty() ? std::string(kProductTitle) : title));
    // A path in the message is the file system's UTF-8.
    QString shown = QString::fromStdString(MessageTextToUtf8(text));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    box.setIcon(layout.icon);
    box.setStandardButtons(layout.buttons);
    box.setDefaultButton(layout.defaultButton);
    // Abort/Retry/Ignore and Yes/No name no escape button; for them the choice stays with
    // QMessageBox.
    if (layout.escapeButton != QMessageBox::NoButton) box.setEscapeButton(layout.escapeButton);
    // A short message makes a narrow box, and the window manager then cuts
    // its title: keep the box wide enough for the whole title.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // The spacer has no height and spans all columns of a new last row, so it widens the box
        // without moving its contents. The grid takes ownership of it.
        grid->addItem(new QSpacerItem(TitleRoomWidth(box.windowTitle(), box.font()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // Without a clicked button the escape button's answer counts, or the style's default answer
    // where the layout names none.
    if (!clicked)
        return layout.escapeButton != QMessageBox::NoButton ? MessageAnswerFor(layout.escapeButton)
                                                            : DefaultMessageAnswer(style);
    return MessageAnswerFor(box.standardButton(clicked));
}
