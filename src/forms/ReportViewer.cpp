/*
 * Shows a text file read-only in a modal dialog. ShowReportFile builds the viewer, has Load fill
 * the text box, and runs the dialog until it is closed.
 */
#include "forms/ReportViewer.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/SafeFile.h"
#include "document/QtText.h"
#include "forms/QtPlatform.h"

ReportViewer::ReportViewer(QWidget* parent) : QDialog(parent) {
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    // With the fixed-pitch font, unwrapped lines keep columns aligned.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addWidget(buttons);
    resize(720, 520);
}

bool ReportViewer::Load(const std::string& path) {
    setWindowTitle(QFileInfo(PathToQt(path)).fileName());
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, &error)) {
        text_->setPlainText(tr("The report cannot be read: %1").arg(FromCp1252(error)));
        return false;
    }
    QString text = FromCp1252(bytes);
    // Only CR LF pairs are changed: "a\r\nb" becomes "a\nb", and a lone CR stays.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_->setPlainText(text);
    return true;
}

void ShowReportFile(QWidget* parent, const std::string& path) {
    ReportViewer viewer(parent);
    // The result can be ignored, because on failure the text box holds the error message and the
    // window is shown all the same.
    viewer.Load(path);
    viewer.exec();
}
