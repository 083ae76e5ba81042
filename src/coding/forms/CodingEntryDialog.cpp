/*
 * Asks whether a kept coding is to be started anew or continued, and runs the coding window, both
 * on the user-interface thread while the caller waits. Each button stores its answer before
 * accept() ends the modal loop, so a dialog closed in another way still holds the Closed it began
 * with. QtCoderDoor reads the answer once exec() has returned and hands it back through a local
 * variable.
 */
#include "coding/forms/CodingEntryDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "coding/forms/CodingWindow.h"
#include "forms/QtPlatform.h"

CodingEntryDialog::CodingEntryDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OECodingEntry"));
    setWindowTitle(QStringLiteral("Open-Ended Response Coding"));
    auto* label = new QLabel(QStringLiteral("A coded verbatim file has been found on disk. If you choose "
                                            "\"Start New Coding Session\", the contents of this file will be "
                                            "deleted."));
    label->setObjectName(QStringLiteral("Label1"));
    label->setWordWrap(true);
    StartNew = new QPushButton(QStringLiteral("Start New Coding Session"));
    StartNew->setObjectName(QStringLiteral("StartNew"));
    ContinuePrevious = new QPushButton(QStringLiteral("Continue Previous Session"));
    ContinuePrevious->setObjectName(QStringLiteral("ContinuePrevious"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StartNew);
    layout->addWidget(ContinuePrevious);
    layout->addWidget(label);
    connect(StartNew, &QPushButton::clicked, this, [this] {
        choice_ = CodingEntryChoice::StartNew;
        accept();
    });
    connect(ContinuePrevious, &QPushButton::clicked, this, [this] {
        choice_ = CodingEntryChoice::Continue;
        accept();
    });
    resize(300, 200);
}

CodingEntryChoice QtCoderDoor::AskEntry() {
    CodingEntryChoice choice = CodingEntryChoice::Closed;
    // The lambda writes to this function's local by reference, so RunOnUiThread must not return
    // before the lambda has finished.
    RunOnUiThread([&choice] {
        CodingEntryDialog dialog(QApplication::activeWindow());
        dialog.exec();
        choice = dialog.Choice();
    });
    return choice;
}

void QtCoderDoor::Code(CodingSession& session) {
    RunOnUiThread([&session] {
        CodingWindow window(session, QApplication::activeWindow());
        window.exec();
    });
}
