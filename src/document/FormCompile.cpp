#include "document/FormCompile.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "document/DocumentFields.h"
#include "document/QtText.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "document/TwipsDevice.h"
#include "study/CodebookTables.h"
#include "study/FormFile.h"

// The page laid out at 1440 dots per inch, so positions come out in twips.
std::string CompileFormPage(const std::string& pageRtf, const CodebookTables& codebook,
                            const FormPageLayout& layout, FormFieldTable& table) {
    const CodebookTables& cb = codebook;
    QTextDocument page;
    page.setDefaultFont(layout.pageFont);
    ReadRtf(pageRtf, page);
    page.documentLayout()->setPaintDevice(const_cast<TwipsDevice*>(&Twips1440()));
    page.setDocumentMargin(0);
    const int printable = layout.printableWidth;
    page.setTextWidth(printable);
    const QFont inputFont = layout.inputFont;
    const QFontMetricsF metrics(inputFont, &Twips1440());
    for (const DocumentField& f : DocumentFields(page)) {
        const int v = f.data.toInt();
        if (v < 1 || v > cb.VarCount) continue;
        const QString blank = FromCp1252(MakeFieldBlank(cb.VarFormats[static_cast<size_t>(v)]));
        SetFieldChangeable(page, f.id, true);
        ReplaceFieldText(page, f.id, blank);
        SetFieldChangeable(page, f.id, false);
        const auto now = FindField(page, f.id);
        if (!now) continue;
        QTextCursor cursor(&page);
        cursor.setPosition(now->start);
        cursor.setPosition(now->end, QTextCursor::KeepAnchor);
        // The compiled page shows the input areas without their field colours.
        QTextCharFormat colours = cursor.charFormat();
        colours.clearForeground();
        colours.clearBackground();
        cursor.setCharFormat(colours);
        page.documentLayout()->documentSize(); // lays the page out
        auto lineOf = [&](int position, QPointF* at) {
            const QTextBlock block = page.findBlock(position);
            int before = 0;
            for (QTextBlock b = page.begin(); b.isValid() && b != block; b = b.next())
                before += b.layout() ? b.layout()->lineCount() : 1;
            const QTextLayout* textLayout = block.layout();
            const QTextLine line =
                textLayout ? textLayout->lineForTextPosition(position - block.position()) : QTextLine();
            if (at && line.isValid()) {
                const QRectF blockRect = page.documentLayout()->blockBoundingRect(block);
                at->setX(blockRect.x() + line.cursorToX(position - block.position()));
                at->setY(blockRect.y() + line.y());
            }
            return before + (line.isValid() ? line.lineNumber() : 0);
        };
        QPointF at;
        const int firstLine = lineOf(now->start, &at);
        const int lastLine = lineOf(std::max(now->start, now->end - 1), nullptr);
        const double w = metrics.horizontalAdvance(blank) + 50;
        const double h = metrics.height() + 50;
        double x = at.x();
        double width = w;
        if (x + width > printable) width = std::max(0.0, printable - x);
        table.FormFieldIds[static_cast<size_t>(v)] = static_cast<int16_t>(f.id);
        table.FormFieldLines[static_cast<size_t>(v)] = static_cast<int16_t>(lastLine - firstLine + 1);
        table.FormFieldLefts[static_cast<size_t>(v)] = static_cast<int32_t>(std::lround(x));
        table.FormFieldTops[static_cast<size_t>(v)] = static_cast<int32_t>(std::lround(at.y()));
        table.FormFieldWidths[static_cast<size_t>(v)] = static_cast<int16_t>(std::lround(width));
        table.FormFieldHeights[static_cast<size_t>(v)] = static_cast<int16_t>(std::lround(h));
        table.FormFieldFontSizes[static_cast<size_t>(v)] =
            static_cast<int16_t>(std::lround(cursor.charFormat().font().pointSizeF()));
    }
    return WriteRtf(page, layout.page);
}
