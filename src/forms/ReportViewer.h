#pragma once
// Report files (warning lists and listings written to Report.Txt) shown in a
// window of the program, modal: the call returns when the user closes it.

#include <QDialog>
#include <string>

class QPlainTextEdit;

class ReportViewer : public QDialog {
    Q_OBJECT
public:
    explicit ReportViewer(QWidget* parent = nullptr);
    // Loads the file (Windows-1252 text); false with a message in the window when it cannot be read.
    bool Load(const std::string& path);
    QPlainTextEdit* TextBox() const { return text_; }

private:
    QPlainTextEdit* text_ = nullptr;
};

// Shows the report file and waits until the window is closed.
void ShowReportFile(QWidget* parent, const std::string& path);
