/*
 * Matches the saved printer name against the installed printers and runs the dialogs that pick a
 * printer or a PDF file. ChoosePrinter first puts the saved printer on the QPrinter through
 * SelectDefaultPrinter, so that its dialog opens there, and writes an accepted choice back to the
 * settings, where the next SelectDefaultPrinter finds it. Names are converted from and to
 * Windows-1252 at the settings.
 */
#include "forms/Printers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "document/QtText.h"
#include "forms/QtPlatform.h"
#include "startup/Settings.h"

QString PrinterToSelect(const QString& setting, const QStringList& available) {
    if (setting.isEmpty()) return {};
    return available.contains(setting) ? setting : QString();
}

bool SelectDefaultPrinter(QPrinter& printer) {
    const QString name =
        PrinterToSelect(FromCp1252(Settings().PrinterName), QPrinterInfo::availablePrinterNames());
    // Stop here, because QPrinter takes an empty name as a request for PDF output.
    if (name.isEmpty()) return false;
    printer.setPrinterName(name);
    // Read back, because QPrinter ignores a name it finds no valid printer for.
    return printer.printerName() == name;
}

bool PrinterMissing(const QPrinter& printer) {
    return printer.printerName().isEmpty() && printer.outputFileName().isEmpty();
}

bool ChoosePrinter(QWidget* parent, QPrinter& printer) {
    SelectDefaultPrinter(printer);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // A choice with another output format, such as PDF, leaves the stored name alone.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty()) {
        Settings().PrinterName = ToCp1252(printer.printerName());
        Settings().SettingsChanged = -1;
    }
    return true;
}

QString ChoosePdfFile(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, QStringLiteral("Print to PDF File"));
    dialog.setObjectName(QStringLiteral("PrintPdfDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF Files (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // A suggested path starts the dialog in its folder; a bare name in the project folder.
    const QFileInfo file(suggested);
    if (!suggested.isEmpty() && file.isAbsolute() && file.dir().exists())
        dialog.setDirectory(file.absolutePath());
    else if (!Settings().ProjectPath.empty())
        dialog.setDirectory(PathToQt(Settings().ProjectPath));
    // Only the name part is selected, so a suggestion whose folder is gone keeps its name in the
    // project folder.
    if (!suggested.isEmpty()) dialog.selectFile(file.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}
