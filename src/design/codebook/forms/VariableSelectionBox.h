#pragma once
// The "Variable Selection" frame that the codebook printout and the copy of
// variables to the form share: all variables or the ones typed in a box
// (whose label, box and hint the dialogs show only while the second choice
// is on).

#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

struct VariableSelectionBox {
    QGroupBox* frame = nullptr;
    QRadioButton* all = nullptr;
    QRadioButton* selected = nullptr;
    QLabel* label = nullptr;        // "Variables to ...:"
    QLineEdit* variables = nullptr; // the numbers typed ("1-3 7")
    QLabel* hint = nullptr;         // how to type them
};

// The frame with its two choices (`allText` checked) and the box below them.
VariableSelectionBox MakeVariableSelectionBox(QWidget* parent, const QString& allText,
                                              const QString& selectedText, const QString& labelText);

// The second choice on: the box, its label and hint shown, the box empty and
// focused. Off: they are hidden and the box holds every variable ("1-N").
void ShowVariableSelection(QLabel* label, QLineEdit* variables, QLabel* hint, bool selected,
                           int variableCount);
