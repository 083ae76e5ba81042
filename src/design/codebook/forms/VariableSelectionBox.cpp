/*
 * Builds the framed choice between all variables and a typed list, and switches the typed part on
 * and off. The builder connects no signals, so a dialog has to call ShowVariableSelection itself,
 * passing the widgets from the returned struct, whenever the choice changes.
 */
#include "design/codebook/forms/VariableSelectionBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <initializer_list>

VariableSelectionBox MakeVariableSelectionBox(QWidget* parent, const QString& allText,
                                              const QString& selectedText, const QString& labelText) {
    VariableSelectionBox box;
    box.frame = new QGroupBox(QStringLiteral("Variable Selection"), parent);
    auto* layout = new QVBoxLayout(box.frame);
    box.all = new QRadioButton(allText, box.frame);
    box.selected = new QRadioButton(selectedText, box.frame);
    box.all->setChecked(true);
    box.label = new QLabel(labelText, box.frame);
    box.variables = new QLineEdit(box.frame);
    box.variables->setObjectName(QStringLiteral("VariablesToPrint"));
    box.hint = new QLabel(QStringLiteral("Use spaces, commas, or dash to indicate a range."), box.frame);
    box.hint->setWordWrap(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{box.all, box.selected, box.label, box.variables, box.hint})
        layout->addWidget(w);
    // The selection's label and box keep their room while hidden, so that
    // showing them does not squeeze the frame.
    for (QWidget* w : std::initializer_list<QWidget*>{box.label, box.variables, box.hint}) {
        // sizePolicy() returns a copy, so the changed policy has to be set back on the widget to
        // take effect.
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    // The stretch takes up spare height, so the rows stay together at the top.
    layout->addStretch(1);
    return box;
}

void ShowVariableSelection(QLabel* label, QLineEdit* variables, QLabel* hint, bool selected,
                           int variableCount) {
    label->setVisible(selected);
    hint->setVisible(selected);
    variables->setVisible(selected);
    if (selected) {
        // This drops the "1-N" left from the other state, and also anything typed if the call is
        // repeated with `selected` true.
        variables->clear();
        variables->setFocus();
    } else {
        // The hidden box still carries a full range, for example "1-12" for 12 variables.
        variables->setText(QStringLiteral("1-") + QString::number(variableCount));
    }
}
