#pragma once
// Typing a value into a prediction window's grid as a user does: the value
// cell made current opens its editor, the text is typed over what it held
// and a key (Enter unless told) stores it.

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

// The editor open over row `row`'s value, or null.
inline QLineEdit* ValueEditor(QTableWidget* sheet, int row) {
    return qobject_cast<QLineEdit*>(sheet->indexWidget(sheet->model()->index(row, 1)));
}

inline void Type(QTableWidget* sheet, int row, const QString& text, Qt::Key key = Qt::Key_Return) {
    sheet->setCurrentCell(row, 1);
    QLineEdit* editor = ValueEditor(sheet, row);
    if (editor == nullptr) {
        sheet->editItem(sheet->item(row, 1));
        editor = ValueEditor(sheet, row);
    }
    if (editor == nullptr) {
        ADD_FAILURE() << "no editor over row " << row;
        return;
    }
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key);
    // Enter stores the value once the editor has seen the key.
    QCoreApplication::processEvents();
}
