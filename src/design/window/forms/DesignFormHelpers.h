#pragma once
// Small helpers the design window's source files share: text conversion at
// the Qt boundary, file-dialog filters, the page set-up from the settings,
// the toolbar pictures and the key and field tests of the form page.

#include <QFont>
#include <QIcon>
#include <QString>
#include <string>

#include "document/PageSetup.h"

class QKeyEvent;
class QTextCursor;

namespace design_form_detail {

QString Q(const std::string& cp1252);
std::string S(const QString& text);
// "A (*.a)|*.a|B (*.b)|*.b" as Qt writes filters: the descriptions.
QString QtFilter(const std::string& filter);
QString PlainTextOf(const std::string& storedWithMarkers);
std::string WindowsLines(const QString& text);
PageSetup PageFromSettings();
QFont DataInputFont();
int FieldIdAt(const QTextCursor& cursor);
// Toolbar pictures the style has none of: printer, scissors, two pages,
// clipboard and magnifier.
QIcon DrawnIcon(char kind);
// The text pasted last by our own cut: only that paste keeps its fields.
QString& OwnCutText();
// Ctrl+F or Ctrl+H.
bool IsSearchKey(const QKeyEvent* key);

} // namespace design_form_detail
