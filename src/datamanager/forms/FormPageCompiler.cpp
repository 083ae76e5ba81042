#include "datamanager/forms/FormPageCompiler.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "datamanager/EntryRules.h"
#include "document/DocumentFields.h"
#include "document/PageSetup.h"
#include "document/QtText.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "document/ViewOffsets.h"
#include "startup/Settings.h"

namespace {

constexpr double kTwipsPerPixel = 15.0; // the document layer's 96 pixels per inch

// Line number (counted through the document) and place of a position.
struct Place {
    int line = 0;
    QPointF point;
};

Place PlaceOf(QTextDocument& document, int position) {
    Place place;
    const QTextBlock block = document.findBlock(position);
    int lines = 0;
    for (QTextBlock b = document.begin(); b.isValid() && b != block; b = b.next()) {
        lines += b.layout() != nullptr ? std::max(1, b.layout()->lineCount()) : 1;
    }
    const QRectF blockRect = document.documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const QTextLine line =
        layout != nullptr ? layout->lineForTextPosition(position - block.position()) : QTextLine();
    if (line.isValid()) {
        place.line = lines + line.lineNumber();
        place.point = QPointF(blockRect.left() + line.cursorToX(position - block.position()),
                              blockRect.top() + line.y());
    } else {
        place.line = lines;
        place.point = blockRect.topLeft();
    }
    return place;
}

} // namespace

std::string MakeFieldBlank(const CodebookTables& codebook, int variable) {
    const int width = FieldWidth(codebook.VarFormats[variable]);
    const double factor = IsNumericVariable(codebook, variable) ? 2.1 : 2.5;
    return std::string(static_cast<size_t>(1 + std::trunc(width * factor)), ' ');
}

bool FormPageCompiler::Compile(const CodebookTables& codebook, FormFileContent& content, std::string& error) {
    QTextDocument document;
    const RtfReadResult read = ReadRtf(content.page, document);
    if (!read.ok) {
        error = read.error;
        return false;
    }
    const FormHeaderValues header = ParseFormHeader(content.header);
    const int printable = header.pageWidth - header.leftMargin - header.rightMargin;
    document.setDocumentMargin(0);
    document.setTextWidth(std::max(printable, 1440) / kTwipsPerPixel);
    if (content.fields.size() < static_cast<size_t>(codebook.VarCount))
        content.fields.resize(codebook.VarCount);
    const QString fontName = QString::fromStdString(Settings().DataInputFontName);
    std::vector<std::pair<int, int>> placed; // variable and field id

    for (const DocumentField& field : DocumentFields(document)) {
        const int v = field.data.trimmed().toInt();
        if (v < 1 || v > codebook.VarCount) continue;
        const std::string blank = MakeFieldBlank(codebook, v);
        ReplaceFieldText(document, field.id, FromCp1252(blank));
        const std::optional<DocumentField> now = FindField(document, field.id);
        if (!now) continue;
        document.documentLayout(); // lays the document out
        const Place first = PlaceOf(document, now->start);
        const Place last = PlaceOf(document, now->end);
        QTextCursor cursor(&document);
        cursor.setPosition(now->end);
        const double pointSize =
            cursor.charFormat().fontPointSize() > 0 ? cursor.charFormat().fontPointSize() : 10.0;
        QFont font(fontName.isEmpty() ? QStringLiteral("Arial") : fontName);
        font.setPointSizeF(pointSize);
        const QFontMetricsF metrics(font);
        // Points to twips: 20 per point; the metrics are in pixels of the screen.
        const double width = metrics.horizontalAdvance(FromCp1252(blank)) * kTwipsPerPixel + 50;
        const double height = metrics.height() * kTwipsPerPixel + 50;
        FormField& entry = content.fields[static_cast<size_t>(v - 1)];
        entry.id = static_cast<int16_t>(field.id);
        entry.lines = static_cast<int16_t>(last.line - first.line + 1);
        entry.left = static_cast<int32_t>(std::lround(first.point.x() * kTwipsPerPixel)) + header.leftMargin;
        entry.top = static_cast<int32_t>(std::lround(first.point.y() * kTwipsPerPixel)) + header.topMargin;
        entry.fontSize = static_cast<int16_t>(pointSize);
        entry.height = static_cast<int16_t>(std::min(height, 32767.0));
        const int x = entry.left - header.leftMargin;
        int w = static_cast<int>(std::min(width, 32767.0));
        if (x + w > printable) w = std::max(printable - x, 0);
        entry.width = static_cast<int16_t>(w);
        entry.viewOffset = 0;
        placed.emplace_back(v, field.id);
    }
    if (header.viewMode != 0 && !placed.empty()) {
        // In page view each field is brought into view with the text of its line above it.
        std::vector<int> starts;
        for (const auto& [v, id] : placed) {
            const std::optional<DocumentField> now = FindField(document, id);
            starts.push_back(now ? now->start : -1);
        }
        const PageSetup layoutPage{header.pageWidth,
                                   header.pageHeight,
                                   header.leftMargin,
                                   header.topMargin,
                                   header.rightMargin,
                                   header.bottomMargin,
                                   false};
        const std::vector<int32_t> offsets =
            MeasureViewOffsets(document, layoutPage, starts, ViewOffsetBase::kLine, ViewHeight);
        for (size_t k = 0; k < placed.size(); ++k)
            content.fields[static_cast<size_t>(placed[k].first - 1)].viewOffset = offsets[k];
    }
    PageSetup page = read.page;
    content.page = WriteRtf(document, page);
    return true;
}
