#pragma once
// The About box: the program's name and version and two links to its makers,
// the web site and the e-mail address.

#include <QDialog>

class QLabel;
class QPushButton;

inline constexpr const char* kMakerWebAddress = "https://orvalis.example/";
inline constexpr const char* kMakerEmailAddress = "support@orvalis.example";

class HelpAbout : public QDialog {
    Q_OBJECT
public:
    explicit HelpAbout(QWidget* parent = nullptr);

    QLabel* VersionLabel() const { return version_; }
    QLabel* WebLink() const { return label10_; }
    QLabel* EmailLink() const { return label9_; }
    QPushButton* OKButton() const { return ok_; }

    // What the two links open.
    static QUrl WebUrl();
    static QUrl EmailUrl();

private:
    QLabel* version_ = nullptr;
    QLabel* label9_ = nullptr;
    QLabel* label10_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Shows a fresh About box, modal.
void ShowAboutBox(QWidget* parent);
