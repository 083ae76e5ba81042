#pragma once
// "System Fonts": the font of the procedure editor and of the results. OK
// stores the four settings; the analysis window applies the editor font.

#include <QDialog>

class QComboBox;
class QFontComboBox;
class QPushButton;

class SystemFontsDialog : public QDialog {
public:
    explicit SystemFontsDialog(QWidget* parent);

    QFontComboBox* PFont = nullptr;
    QComboBox* PSize = nullptr;
    QFontComboBox* RFont = nullptr;
    QComboBox* RSize = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void OKButton_Click();
};
