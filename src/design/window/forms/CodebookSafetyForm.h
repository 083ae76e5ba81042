#pragma once
// The "Codebook Safety" dialog: what saving a codebook whose layout changed
// does to the data files that use it. A choice takes effect when it is
// clicked (settings CodebookSafety and DataQuery); there is no Cancel.

#include <QDialog>
#include <array>

class QPushButton;
class QRadioButton;

class CodebookSafetyForm : public QDialog {
    Q_OBJECT
public:
    explicit CodebookSafetyForm(QWidget* parent = nullptr);

    std::array<QRadioButton*, 4> CodebookSafetySelection{};
    std::array<QRadioButton*, 2> DataQuerySelection{};
    QPushButton* OKButton = nullptr;

private:
    void Form_Load();
};
