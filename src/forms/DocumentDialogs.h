#pragma once
// What the dialogs that work on a document share: lengths shown and typed in
// the user's measurement unit with the user's own decimal separator, and
// putting a picture into a document.

#include <QString>
#include <cstdint>
#include <string_view>

class QTextEdit;
class QWidget;

// Twips as the dialog shows them ("1.50", or "1,50" where the locale writes
// a decimal comma).
QString Twips2DlgText(float twips);
// What the user typed, in twips: the locale's decimal separator and a "."
// or a "," are all read as the decimal point.
int32_t DlgText2Twips(const QString& text);

// Asks for a picture file and puts it into the document: as a character at
// the caret, or fixed: in a paragraph of its own that stands y twips below
// the top of the visible part, x twips from the left. A cancelled choice does
// nothing; a picture that cannot be read is reported and changes nothing.
void InsertImageFile(bool asCharacter, QTextEdit* control, int x, int y);
// The same for a file already chosen; false (after the message) when it
// cannot be inserted.
bool InsertImageFromFile(bool asCharacter, QTextEdit* control, const QString& path, int x, int y);

// The object the document takes from other programs: the picture on the
// clipboard (a copied picture, or a picture file copied in a file manager),
// placed as InsertImageFromFile places a file's. False with `error` (for the
// caller to show) when there is none or it cannot be read; the document is
// unchanged then.
bool InsertImageObject(bool asCharacter, QTextEdit* control, int x, int y, QString& error);
inline constexpr std::string_view kNoPictureOnClipboard =
    "There is no picture on the clipboard to insert. Copy a picture in another program, "
    "or use Insert > Image.";
