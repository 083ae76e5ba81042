#pragma once
// "System Fonts": the four fonts of the program (workspace, data input,
// procedure file editor, results), each a name and a size in points, kept in
// the settings. The design window applies the workspace font to its text
// views after an accepted dialog (DesignFontName, DesignFontSize); the other
// windows read their fonts from the settings.

#include <QDialog>

class QComboBox;
class QPushButton;

class DesignFont : public QDialog {
    Q_OBJECT
public:
    explicit DesignFont(QWidget* parent = nullptr);

    QComboBox* WFont = nullptr;
    QComboBox* WSize = nullptr;
    QComboBox* DFont = nullptr;
    QComboBox* DSize = nullptr;
    QComboBox* PFont = nullptr;
    QComboBox* PSize = nullptr;
    QComboBox* RFont = nullptr;
    QComboBox* RSize = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void OKButton_Click();
};
