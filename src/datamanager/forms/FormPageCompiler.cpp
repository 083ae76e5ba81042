#include "datamanager/forms/FormPageCompiler.h"

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "datamanager/EntryRules.h"
#include "document/DocumentFields.h"
#include "document/PageLayout.h"
#include "document/PageSetup.h"
#include "document/QtText.h"
#include "document/QtTextMeasurer.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "document/ViewOffsets.h"
#include "startup/Settings.h"

std::string MakeFieldBlank(const CodebookTables& codebook, int variable) {
    const int width = FieldWidth(codebook.VarFormats[variable]);
    const double factor = IsNumericVariable(codebook, variable) ? 2.1 : 2.5;
    return std::string(static_cast<size_t>(1 + std::trunc(width * factor)), ' ');
}

bool FormPageCompiler::Compile(const CodebookTables& codebook, FormFileContent& content, std::string& error) {
    QTextDocument document;
    const RtfReadResult read = ReadRtf(content.page, document);
    if (!read.Ok) {
        error = read.Message;
        return false;
    }
    const FormHeaderValues header = ParseFormHeader(content.header);
    const int printable = header.pageWidth - header.leftMargin - header.rightMargin;
    if (content.fields.size() < static_cast<size_t>(codebook.VarCount))
        content.fields.resize(codebook.VarCount);

    // Every field of a variable gets its blanks first; then the page is laid out once.
    struct Placed {
        int variable;
        int id;
        std::string blank;
    };
    std::vector<Placed> placed;
    for (const DocumentField& field : DocumentFields(document)) {
        const int v = field.data.trimmed().toInt();
        if (v < 1 || v > codebook.VarCount) continue;
        const std::string blank = MakeFieldBlank(codebook, v);
        // Non-breaking blanks: a field longer than the rest of its line goes on
        // over the next lines as text does (plain blanks would hang past the margin).
        ReplaceFieldText(document, field.id, QString(static_cast<qsizetype>(blank.size()), QChar(0xA0)));
        placed.push_back({v, field.id, blank});
    }
    const PageSetup layoutPage{header.pageWidth,
                               header.pageHeight,
                               header.leftMargin,
                               header.topMargin,
                               header.rightMargin,
                               header.bottomMargin,
                               false};
    const PagedLayout layout(document, layoutPage);
    const std::string fontName =
        Settings().DataInputFontName.empty() ? std::string("Arial") : Settings().DataInputFontName;
    QtTextMeasurer measurer;
    std::vector<int> starts;
    for (const Placed& p : placed) {
        const std::optional<DocumentField> now = FindField(document, p.id);
        starts.push_back(now ? now->start : -1);
        if (!now) continue;
        QTextCursor cursor(&document);
        cursor.setPosition(now->end);
        const double pointSize =
            cursor.charFormat().fontPointSize() > 0 ? cursor.charFormat().fontPointSize() : 10.0;
        // The blank text in the data input font at the field's size, plus 50 twips each way.
        const FontSpec font{fontName, pointSize};
        const double width = measurer.TextWidth(p.blank, font) + 50;
        const double height = measurer.LineHeight(font) + 50;
        const QPointF place = layout.PlaceOf(now->start);
        FormField& entry = content.fields[static_cast<size_t>(p.variable - 1)];
        entry.id = static_cast<int16_t>(p.id);
        entry.lines = static_cast<int16_t>(layout.LineAt(std::max(now->end - 1, now->start)) -
                                           layout.LineAt(now->start) + 1);
        entry.left = static_cast<int32_t>(std::lround(place.x())) + header.leftMargin;
        entry.top = static_cast<int32_t>(std::lround(place.y())) + header.topMargin;
        entry.fontSize = static_cast<int16_t>(pointSize);
        entry.height = static_cast<int16_t>(std::min(height, 32767.0));
        const int x = entry.left - header.leftMargin;
        int w = static_cast<int>(std::min(width, 32767.0));
        if (x + w > printable) w = std::max(printable - x, 0);
        entry.width = static_cast<int16_t>(w);
        entry.viewOffset = 0;
    }
    if (header.viewMode != 0 && !placed.empty()) {
        // In page view each field is brought into view with the text of its line above it.
        const std::vector<int32_t> offsets =
            MeasureViewOffsets(document, layoutPage, starts, ViewOffsetBase::kLine, ViewHeight);
        for (size_t k = 0; k < placed.size(); ++k) {
            if (starts[k] >= 0)
                content.fields[static_cast<size_t>(placed[k].variable - 1)].viewOffset = offsets[k];
        }
    }
    PageSetup page = read.page;
    content.page = WriteRtf(document, page);
    return true;
}
