#pragma once
// The question before a coding whose files are kept: start a new coding
// (the kept one is then replaced) or continue it. Closed by its title bar,
// the answer is Closed and the run stops.

#include <QDialog>

#include "coding/CoderDoor.h"

class QPushButton;

class CodingEntryDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CodingEntryDialog(QWidget* parent = nullptr);
    CodingEntryChoice Choice() const { return choice_; }

    QPushButton* StartNew = nullptr;
    QPushButton* ContinuePrevious = nullptr;

private:
    CodingEntryChoice choice_ = CodingEntryChoice::Closed;
};

// The desktop's coder door: both windows modal over the active window, on
// the user-interface thread while the run waits.
class QtCoderDoor final : public CoderDoor {
public:
    CodingEntryChoice AskEntry() override;
    void Code(CodingSession& session) override;
};
