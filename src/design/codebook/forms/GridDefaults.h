#pragma once
// "Data Input Defaults": the three data-entry flags a new variable starts
// with (settings DefaultMissingAllowed, DefaultAutoAdvance, DefaultCapsLock).
// OK stores them; Cancel leaves them as they were.

#include <QDialog>

class QCheckBox;
class QPushButton;

class GridDefaults : public QDialog {
    Q_OBJECT
public:
    explicit GridDefaults(QWidget* parent = nullptr);

    QCheckBox* SSCheck1 = nullptr;   // "Missing OK"
    QCheckBox* SSCheck2 = nullptr;   // "Auto Advance"
    QCheckBox* SSCheck3 = nullptr;   // "Caps Lock"
    QPushButton* Command1 = nullptr; // OK
    QPushButton* Command2 = nullptr; // Cancel

    void Command1_Click();
};
