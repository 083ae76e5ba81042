#pragma once
// The document's text with one character per cursor position, for searching
// and for positions counted in characters (Go To, find and replace): a
// position p of this text is QTextCursor position p. Paragraph ends, line
// breaks and the edges of tables and cells read as "\n".

#include <QString>

class QTextDocument;

QString PositionText(const QTextDocument& document);
