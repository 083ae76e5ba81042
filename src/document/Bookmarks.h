#pragma once
// Bookmarks: named positions, kept as anchor names on the character that
// follows the position (QTextCharFormat::anchorNames).

#include <QString>
#include <QStringList>
#include <functional>

class QTextDocument;

// Places bookmark `name` at `position`; false when no character follows it.
bool AddBookmark(QTextDocument& document, int position, const QString& name);
// Progress of a search through a document (characters looked at, of
// `total`); false stops it.
using BookmarkProgress = std::function<bool(int done, int total)>;
// What a search stopped by its progress answers.
constexpr int kBookmarkSearchStopped = -2;

// The position of the bookmark, -1 when the document has none of that name.
// A search reports to `progress` a part of the document at a time.
int BookmarkPosition(const QTextDocument& document, const QString& name,
                     const BookmarkProgress& progress = {});
// Every bookmark in document order.
QStringList BookmarkNames(const QTextDocument& document);

// Where page `page` as printed starts in a results document: the results
// writer marks each page's number with the bookmark "p" and the number; the
// page starts at the page break before the paragraph that holds it (the
// document's start on the first page). -1 when the document has no such
// bookmark; the search for it reports to `progress` (and answers
// kBookmarkSearchStopped when that stops it).
int PrintedPageStart(const QTextDocument& document, int page, const BookmarkProgress& progress = {});
// The first page mark of a results document (the bookmark "p" and a
// number): its number, and its position in `position`; 0 when the document
// has none.
int FirstPageMark(const QTextDocument& document, int& position);
// The number of the last page mark of a results document (0: none), looked
// for from its end.
int LastPageMark(const QTextDocument& document);
// The page number a page mark's name holds; 0 for another name.
int PageMarkNumber(const QString& name);
