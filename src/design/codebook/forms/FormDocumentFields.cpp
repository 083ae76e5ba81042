/*
 * Turns codebook texts and layout settings into RTF pieces, inserts them at the caret of the form
 * document and places input fields among them. In CopyVariableToForm each step starts where the
 * previous one left the caret, so the order of insertion is the layout. Horizontal measures are
 * twips, 1440 to the inch. The number held as a field's data ties it to the codebook:
 * FindVariableField searches by it, and the observer rewrites it as variables move.
 */
#include "design/codebook/forms/FormDocumentFields.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "base/RtfText.h"
#include "base/TextHelpers.h"
#include "design/codebook/CodebookText.h"
#include "design/codebook/FormFieldText.h"
#include "document/DocumentFields.h"
#include "document/QtText.h"
#include "document/RtfReader.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

// The lowest byte is red and the third is blue: 255 gives pure red, 16711680 pure blue.
QColor ColourOf(int32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QTextCharFormat FieldFormat() {
    const SettingsValues& settings = Settings();
    QTextCharFormat format;
    const FontSpec font = DataInputFontFromSettings();
    format.setFontFamilies({FromCp1252(std::string(font.name))});
    format.setFontPointSize(font.pointSize);
    format.setForeground(ColourOf(settings.CurrentFieldForeColor));
    if (settings.CurrentFieldBackColor != 0) format.setBackground(ColourOf(settings.CurrentFieldBackColor));
    return format;
}

QString FieldText(int n) {
    return FromCp1252(MakeFieldText(static_cast<int16_t>(n), DataInputFontFromSettings()));
}

int LineOf(const QTextDocument& document, int position) {
    const QTextBlock block = document.findBlock(position);
    const QTextLayout* layout = block.layout();
    if (layout == nullptr || layout->lineCount() == 0) return block.blockNumber();
    return block.blockNumber() * 1000 + layout->lineForTextPosition(position - block.position()).lineNumber();
}

// The header every RTF piece of the form starts with: the design font.
std::string FormRtfPrefix() {
    // The closing brace is cut off so that text can follow; the caller must append its own. The
    // \fs value counts half points, so 10.5 points becomes \fs21.
    const FontSpec font = DesignFontFromSettings();
    std::string rtf = EmptyRtfDocument(font.name, font.pointSize);
    if (!rtf.empty() && rtf.back() == '}') rtf.pop_back();
    return rtf + "\\plain \\f0\\fs" + IntegerText(std::lround(font.pointSize * 2)) + "\\pard ";
}

std::string TabStop(int32_t position, bool right) {
    return std::string(right ? "\\tqr" : "") + "\\tx" + IntegerText(position) + " ";
}

// Clearing the selection keeps the insertion from replacing selected text.
void InsertPiece(QTextEdit* form, const std::string& rtf) {
    QTextCursor cursor = form->textCursor();
    cursor.clearSelection();
    InsertRtf(rtf, cursor);
    form->setTextCursor(cursor);
}

void StepCaret(QTextEdit* form, int by) {
    QTextCursor cursor = form->textCursor();
    cursor.setPosition(std::clamp(cursor.position() + by, 0, form->document()->characterCount() - 1));
    form->setTextCursor(cursor);
}

} // namespace

int FindVariableField(const QTextDocument& document, int n) {
    const QString key = QString::number(n);
    for (int id = NextFieldId(document, 0); id > 0; id = NextFieldId(document, id)) {
        const std::optional<DocumentField> field = FindField(document, id);
        if (field && field->data == key) return id;
    }
    return 0;
}

void SelectVariableField(QTextEdit* form, int id) {
    if (id == 0) return;
    const std::optional<DocumentField> field = FindField(*form->document(), id);
    if (!field) return;
    QTextCursor cursor(form->document());
    cursor.setPosition(field->start);
    cursor.setPosition(std::min(field->end + 1, form->document()->characterCount() - 1),
                       QTextCursor::KeepAnchor);
    form->setTextCursor(cursor);
}

// The run grows both ways from n while the question stays identical: if 4, 5 and 6 share one, a
// call with 5 inserts all three and returns 6. Without the test for empty, neighbours lacking a
// question would be joined.
int InsertVariableFields(QTextEdit* form, int n) {
    const CodebookTables& cb = Codebook();
    int first = n;
    int last = n;
    if (!cb.VarQuestions[n].empty()) {
        while (first > 1 && cb.VarQuestions[first - 1] == cb.VarQuestions[first])
            --first;
        while (last < cb.VarCount && cb.VarQuestions[last + 1] == cb.VarQuestions[last])
            ++last;
    }
    QTextDocument* document = form->document();
    QTextCursor cursor = form->textCursor();
    cursor.clearSelection();
    for (int v = first; v <= last; ++v) {
        int start = cursor.position();
        // At the document's start no blanks are added. Elsewhere a field gets one blank before it
        // and one behind it unless they are there already. The next field of the run starts after
        // that trailing blank and adds one more, which makes the gap two.
        if (start > 0) {
            const QString text = document->toPlainText();
            if (text.at(start - 1) != QLatin1Char(' ')) {
                cursor.insertText(QStringLiteral(" "));
                ++start;
            }
            if (v > first) {
                cursor.insertText(QStringLiteral(" "));
                ++start;
            }
            const QString now = document->toPlainText();
            if (start >= now.size() || now.at(start) != QLatin1Char(' ')) {
                cursor.insertText(QStringLiteral(" "));
                cursor.setPosition(start);
            }
        }
        cursor.setPosition(start);
        cursor.setCharFormat(FieldFormat());
        const int id = InsertField(cursor, FieldText(v), QString::number(v));
        if (id == 0) break;
        SetFieldChangeable(*document, id, true);
        std::optional<DocumentField> field = FindField(*document, id);
        if (!field) break;
        // A field that would break across lines starts the next line.
        if (LineOf(*document, field->start) != LineOf(*document, std::max(field->start, field->end - 1)) &&
            field->start > 0) {
            // The break goes in ahead of the blank before the field, so that blank moves down too.
            // The field's positions shift by one, hence the new lookup.
            QTextCursor breakAt(document);
            breakAt.setPosition(field->start - 1);
            breakAt.insertBlock();
            field = FindField(*document, id);
        }
        cursor.setPosition(std::min(field->end + 1, document->characterCount() - 1));
        cursor.setCharFormat(WithoutField(FieldFormat()));
    }
    if (last > first) cursor.insertBlock();
    form->setTextCursor(cursor);
    return last;
}

// m keeps the variable asked for, because n may move on to the run's last one when fields are
// inserted; the value labels are read with m.
int CopyVariableToForm(QTextEdit* form, int n) {
    const SettingsValues& settings = Settings();
    const CodebookTables& cb = Codebook();
    const int m = n;
    // With no paper or margin settings this is 12240 - 1440 - 1440 - 100 = 9260.
    const int32_t printable = (settings.PaperWidth > 0 ? settings.PaperWidth : 12240) -
                              (settings.LeftMargin > 0 ? settings.LeftMargin : 1440) -
                              (settings.RightMargin > 0 ? settings.RightMargin : 1440) - 100;
    const int startCaret = form->textCursor().position();

    // The separator.
    std::string piece = FormRtfPrefix();
    // Separation 3 draws a rule as an underlined tab; other values are held to 0 to 2 and give one
    // to three paragraph ends. Variable 1 gets one.
    if (n == 1)
        piece += "\\par ";
    else if (settings.VTFVarSeparation == 3)
        piece += "\\pard " + TabStop(printable - 100, false) + "\\ul \\tab \\ulnone \\par ";
    else
        for (int k = 0; k <= std::clamp<int>(settings.VTFVarSeparation, 0, 2); ++k)
            piece += "\\par ";
    InsertPiece(form, piece + "}");

    int placement = settings.VTFFieldPlacement;
    const FontSpec dataFont = DataInputFontFromSettings();
    int32_t fieldWidth = MeasureFieldText(MakeFieldText(static_cast<int16_t>(n), dataFont), dataFont).Width;
    if ((placement == 1 || placement == 2 || placement == 5 || placement == 6) && fieldWidth > printable)
        placement = 4;
    // Here the fields go in ahead of the question, which then continues on their line if there is
    // room.
    if (placement == 1 || placement == 2) n = InsertVariableFields(form, n);

    // Inches become twips: 0.5 gives 720. Placement 2 tabs the question to this indent; placement
    // 4 ends it with a tab to a right-aligned stop, so the field ends at the right edge.
    const int32_t labelIndent = static_cast<int32_t>(std::lround(settings.VTFVarLabelIndent * 1440));
    std::string prefix;
    std::string suffix;
    std::string stops = "\\pard " + TabStop(labelIndent, false);
    if (placement == 2) prefix = "\\tab ";
    if (placement == 3) stops = "\\pard " + TabStop(printable, true);
    if (placement == 4) {
        suffix = "\\tab ";
        stops = "\\pard " + TabStop(printable, true);
    }
    // Measured again because n may now be the run's last variable, whose field can have another
    // width.
    fieldWidth = MeasureFieldText(MakeFieldText(static_cast<int16_t>(n), dataFont), dataFont).Width;

    std::string question = cb.VarQuestions[n].empty() ? cb.VarNames[n] : cb.VarQuestions[n];
    MarkersToLineBreaks(question);
    if (settings.VTFVarNumbers != 0) question = IntegerText(n) + ". " + question;
    piece = FormRtfPrefix();
    std::vector<std::string> lines{question};
    // Wrapping by hand makes each line a paragraph with its own tab stop; 9260 with an indent of
    // 720 wraps at 8540. The single blank keeps lines.back() valid when wrapping yields nothing.
    if (placement == 2 || placement == 4) {
        if (fieldWidth > labelIndent) piece += "\\par ";
        lines.clear();
        WrapText(question, printable - labelIndent, DesignFontFromSettings(), lines);
        if (lines.empty()) lines.push_back(" ");
    }
    for (size_t k = 0; k + 1 < lines.size(); ++k)
        piece += stops + prefix + EscapeRtfText(lines[k]) + "\\par ";
    piece += stops + prefix + EscapeRtfText(lines.back()) + suffix + "\\par }";
    InsertPiece(form, piece);

    // Puts the fields on their own line behind a tab that centres a single field: width 2000 in
    // 9260 gives a stop at 3630. The caret steps back over the paragraph end to reach that line,
    // then forward again.
    const auto fieldLine = [&] {
        const int32_t at = static_cast<int32_t>(std::lround((printable - fieldWidth) / 2.0));
        InsertPiece(form, FormRtfPrefix() + "\\pard " + TabStop(std::max(at, 0), false) + "\\tab \\par }");
        StepCaret(form, -1);
        InsertVariableFields(form, n);
        StepCaret(form, 1);
    };
    // The question piece closed with a paragraph end, so one step back lands at the end of its
    // last line.
    if (placement == 3 || placement == 4) {
        StepCaret(form, -1);
        n = InsertVariableFields(form, n);
        StepCaret(form, 1);
    }
    if (placement == 5) fieldLine();

    // The value labels in columns.
    std::string labels = cb.VarResponses[m];
    if (!labels.empty()) {
        MarkersToLineBreaks(labels);
        std::vector<std::string> items;
        int32_t widest = 0;
        SplitResponseLines(labels, ResponseLineOptionsFromSettings(), DesignFontFromSettings(), items,
                           widest);
        if (!items.empty()) {
            const int count = static_cast<int>(items.size());
            int32_t first = static_cast<int32_t>(std::lround(settings.VTFValueLabelsIndent * 1440)) +
                            (placement == 2 ? labelIndent : 0);
            const int32_t gap = static_cast<int32_t>(std::trunc(settings.VTFSpaceBetween * 1440));
            const int32_t available = printable - first - 100;
            // The last column needs no gap behind it, so one gap is added to the available width:
            // (8440 + 360) / (2000 + 360) gives 3 columns. Setting 1 forces a single column.
            int columns = 1;
            if (settings.VTFValueLabels != 1)
                columns = std::clamp(static_cast<int>((available + gap) / std::max(widest + gap, 1)), 1, 13);
            // Rounds up: 7 labels in 3 columns need 1 + 6 / 3 = 3 rows.
            const int rows = 1 + (count - 1) / columns;
            piece = FormRtfPrefix() + "\\par \\pard " + TabStop(first, false);
            int32_t stop = first;
            for (int c = 2; c <= columns; ++c) {
                stop += MeasureResponseColumn(items, rows, c - 1, DesignFontFromSettings()) + gap;
                piece += TabStop(stop, false);
            }
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    // Labels run down the columns: with 7 in 3 rows, the first row shows items 0,
                    // 3 and 6. Cells past the last item stay empty.
                    const int k = r + c * rows;
                    piece +=
                        "\\tab " + (k < count ? EscapeRtfText(items[static_cast<size_t>(k)]) : std::string());
                }
                piece += "\\par ";
            }
            if (placement == 6) piece += "\\par ";
            InsertPiece(form, piece + "}");
        }
    }
    if (placement == 6) fieldLine();

    // The page's paragraphs get their small indent; the fields their font.
    const int endCaret = form->textCursor().position();
    // Merging sets just the margin and first-line indent and keeps the paragraphs' tab stops,
    // which replacing the whole format would lose.
    QTextCursor span(form->document());
    span.setPosition(startCaret);
    span.setPosition(endCaret, QTextCursor::KeepAnchor);
    QTextBlockFormat block;
    block.setLeftMargin(100 / 15.0);
    block.setTextIndent(0);
    span.mergeBlockFormat(block);
    QTextCursor caret(form->document());
    caret.setPosition(endCaret);
    form->setTextCursor(caret);
    return placement == 0 ? m : n;
}

// The document is not owned and is used in the callbacks, so it must outlive this object.
FormDocumentObserver::FormDocumentObserver(QTextDocument* document) : document_(document) {
    RegisterCodebookObserver(this);
}

FormDocumentObserver::~FormDocumentObserver() {
    UnregisterCodebookObserver(this);
}

void FormDocumentObserver::Renumber(int id, int number) {
    SetFieldData(*document_, id, QString::number(number));
    ReplaceFieldText(*document_, id, FieldText(number));
}

// The count already includes the new variable, so the highest old number is VarCount - 1. With 6
// variables after an insertion at 3, fields 5, 4 and 3 become 6, 5 and 4.
void FormDocumentObserver::VariableInserted(const CodebookTables& tables, int n, const std::string&) {
    // From the top down, so that no two fields share a number on the way.
    for (int v = tables.VarCount - 1; v >= n; --v)
        if (const int id = FindVariableField(*document_, v)) Renumber(id, v + 1);
}

// The count is already reduced, so the highest old number is VarCount + 1. Deleting field n first
// frees its number, and going upwards fills each gap in turn: after deleting 3 of 6, fields 4, 5
// and 6 become 3, 4 and 5.
void FormDocumentObserver::VariableDeleted(const CodebookTables& tables, int n) {
    if (const int id = FindVariableField(*document_, n)) {
        SetFieldDeletable(*document_, id, true);
        DeleteField(*document_, id);
    }
    for (int v = n + 1; v <= tables.VarCount + 1; ++v)
        if (const int id = FindVariableField(*document_, v)) Renumber(id, v - 1);
}

// Both ids are looked up before either changes; otherwise the field just renumbered to o could be
// found as the second one. An id of 0 means no field on the page.
void FormDocumentObserver::VariablesExchanged(const CodebookTables&, int r, int o) {
    const int first = FindVariableField(*document_, r);
    const int second = FindVariableField(*document_, o);
    if (first != 0) Renumber(first, o);
    if (second != 0) Renumber(second, r);
}

void FormDocumentObserver::VariablesChanged(const CodebookTables&, int first, int last) {
    for (int v = first; v <= last; ++v)
        if (const int id = FindVariableField(*document_, v)) ReplaceFieldText(*document_, id, FieldText(v));
}
