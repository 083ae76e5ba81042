#pragma once
// The printer the program prints on is the one named by the PrinterName
// setting, selected on the program's own QPrinter. The system's default
// printer is never changed.

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// The printer to use for `setting` among the printers there are: the setting
// when such a printer exists, else nothing (the printer stays as it is).
QString PrinterToSelect(const QString& setting, const QStringList& available);

// Selects the PrinterName printer on `printer`; false (and the printer left
// as it was) when there is no printer of that name.
bool SelectDefaultPrinter(QPrinter& printer);

// No printer to print on: the printer has no name (none is installed) and
// no output file.
bool PrinterMissing(const QPrinter& printer);

// The file dialog that names the PDF file a print goes to when there is no
// printer, at `suggested` when one is given: a full path starts in its folder,
// a bare name (or none) in the project folder. An empty name when the user
// cancelled.
QString ChoosePdfFile(QWidget* parent, const QString& suggested = QString());

// The printer dialog on `printer`, starting at the PrinterName printer; the
// choice is kept in PrinterName. False when the user cancelled.
bool ChoosePrinter(QWidget* parent, QPrinter& printer);
