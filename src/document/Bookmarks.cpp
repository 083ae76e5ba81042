#include "document/Bookmarks.h"

#include <algorithm>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {

bool IsTextCharacter(QChar c) {
    return c != QChar::ParagraphSeparator && c != QChar(0xFDD0) && c != QChar(0xFDD1) && c != QChar::Null;
}

} // namespace

bool AddBookmark(QTextDocument& document, int position, const QString& name) {
    if (name.isEmpty() || position < 0 || position >= document.characterCount() - 1) return false;
    if (!IsTextCharacter(document.characterAt(position))) return false;
    QTextCursor cursor(&document);
    cursor.setPosition(position + 1);
    QStringList names = cursor.charFormat().anchorNames();
    if (!names.contains(name)) names.append(name);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorNames(names);
    cursor.mergeCharFormat(format);
    return true;
}

int BookmarkPosition(const QTextDocument& document, const QString& name, const BookmarkProgress& progress) {
    // Paragraphs looked at between two reports.
    constexpr int kStepBlocks = 20'000;
    const int total = document.characterCount();
    int looked = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (progress && ++looked % kStepBlocks == 0 && !progress(block.position(), total))
            return kBookmarkSearchStopped;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // (Most characters hold no bookmark: their list is not made.)
            if (format.hasProperty(QTextFormat::AnchorName) && format.anchorNames().contains(name))
                return it.fragment().position();
        }
    }
    return -1;
}

QStringList BookmarkNames(const QTextDocument& document) {
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            for (const QString& name : it.fragment().charFormat().anchorNames())
                if (!names.contains(name)) names.append(name);
    return names;
}

namespace {

bool Breaks(const QTextFormat& format, QTextFormat::PageBreakFlag flag) {
    return (format.intProperty(QTextFormat::PageBreakPolicy) & flag) != 0;
}

// Whether a page starts at `block`: a break before it or its table, or
// after the paragraph before it.
bool StartsPage(const QTextBlock& block) {
    if (Breaks(block.blockFormat(), QTextFormat::PageBreak_AlwaysBefore)) return true;
    if (const QTextTable* table = QTextCursor(block).currentTable();
        table != nullptr && table->firstPosition() == block.position() &&
        Breaks(table->format(), QTextFormat::PageBreak_AlwaysBefore))
        return true;
    const QTextBlock before = block.previous();
    return before.isValid() && Breaks(before.blockFormat(), QTextFormat::PageBreak_AlwaysAfter);
}

} // namespace

int PrintedPageStart(const QTextDocument& document, int page, const BookmarkProgress& progress) {
    const int marked = BookmarkPosition(document, QStringLiteral("p%1").arg(page), progress);
    if (marked < 0) return marked;
    // A page holds a few hundred paragraphs at most (a table row is one a cell).
    constexpr int kLongestPage = 5000;
    const QTextBlock holder = document.findBlock(marked);
    QTextBlock block = holder;
    for (int steps = 0; block.isValid() && steps < kLongestPage; ++steps) {
        if (StartsPage(block)) return block.position();
        if (!block.previous().isValid()) return 0;
        block = block.previous();
    }
    return holder.position();
}

int PageMarkNumber(const QString& name) {
    if (name.size() < 2 || name.front() != QLatin1Char('p') || !name.at(1).isDigit()) return 0;
    bool number = false;
    const int page = QStringView(name).mid(1).toInt(&number);
    return number && page > 0 ? page : 0;
}

int FirstPageMark(const QTextDocument& document, int& position) {
    position = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            for (const QString& name : it.fragment().charFormat().anchorNames())
                if (const int page = PageMarkNumber(name); page > 0) {
                    position = it.fragment().position();
                    return page;
                }
    return 0;
}

int LastPageMark(const QTextDocument& document) {
    for (QTextBlock block = document.lastBlock(); block.isValid(); block = block.previous()) {
        int found = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            for (const QString& name : it.fragment().charFormat().anchorNames())
                found = std::max(found, PageMarkNumber(name));
        if (found > 0) return found;
    }
    return 0;
}
