#pragma once
// The About box: the program's name and version and two links to its makers,
// the web site and the e-mail address. The addresses are installation
// settings of the program folder's settings template; a link whose address
// is empty is not shown.

#include <QDialog>

class QLabel;
class QPushButton;

class HelpAbout : public QDialog {
    Q_OBJECT
public:
    explicit HelpAbout(QWidget* parent = nullptr);

    QLabel* VersionLabel() const { return version_; }
    QLabel* WebLink() const { return label10_; }
    QLabel* EmailLink() const { return label9_; }
    QPushButton* OKButton() const { return ok_; }

    // What the two links open (empty when the installation gives no address).
    static QUrl WebUrl();
    static QUrl EmailUrl();

private:
    QString webAddress_;
    QString emailAddress_;
    QLabel* version_ = nullptr;
    QLabel* label9_ = nullptr;
    QLabel* label10_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Shows a fresh About box, modal.
void ShowAboutBox(QWidget* parent);
