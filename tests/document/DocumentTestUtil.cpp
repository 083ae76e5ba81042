#include "DocumentTestUtil.h"

#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <cmath>
#include <fstream>
#include <sstream>

#include "document/DocumentProperties.h"

namespace {

long long Tw(qreal pixels) {
    return std::llround(pixels * 15.0);
}

void DescribeBlock(const QTextBlock& block, std::ostringstream& out, const std::string& indent) {
    const QTextBlockFormat format = block.blockFormat();
    out << indent << "P";
    if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) out << "[page]";
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    out << (alignment & Qt::AlignHCenter   ? " c"
            : alignment & Qt::AlignRight   ? " r"
            : alignment & Qt::AlignJustify ? " j"
                                           : " l");
    out << " li" << Tw(format.leftMargin()) << " ri" << Tw(format.rightMargin()) << " fi"
        << Tw(format.textIndent()) << " sb" << Tw(format.topMargin()) << " sa" << Tw(format.bottomMargin());
    for (const QTextOption::Tab& tab : format.tabPositions())
        out << " tab" << int(tab.type) << "@" << Tw(tab.position);
    if (block.length() == 1) {
        const QTextCharFormat mark = block.charFormat();
        out << " mark(" << mark.fontPointSize() << ")";
    }
    out << "\n";
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat f = fragment.charFormat();
        out << indent << "  <" << f.fontFamilies().toStringList().value(0).toStdString() << " "
            << f.fontPointSize();
        if (f.fontWeight() >= QFont::DemiBold) out << " b";
        if (f.fontItalic()) out << " i";
        if (f.fontUnderline()) out << " u";
        if (f.foreground().style() != Qt::NoBrush)
            out << " fg" << f.foreground().color().name().toStdString();
        if (f.background().style() != Qt::NoBrush)
            out << " bg" << f.background().color().name().toStdString();
        if (f.intProperty(kFieldIdProperty) > 0)
            out << " field" << f.intProperty(kFieldIdProperty) << "["
                << f.stringProperty(kFieldDataProperty).toStdString() << "]"
                << f.boolProperty(kFieldDeletableProperty) << f.boolProperty(kFieldChangeableProperty);
        for (const QString& name : f.anchorNames())
            out << " #" << name.toStdString();
        if (f.isImageFormat()) {
            const QTextImageFormat image = f.toImageFormat();
            out << " image " << Tw(image.width()) << "x" << Tw(image.height());
        }
        out << "> " << fragment.text().toUtf8().toStdString() << "\n";
    }
}

// The paragraphs, frames and tables from `it` on (a frame's or a cell's).
void DescribeFrame(QTextFrame::iterator it, std::ostringstream& out, const std::string& indent) {
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            auto* table = qobject_cast<QTextTable*>(child);
            if (!table) {
                // Paragraph frames and floating pictures with their settings.
                const QTextFrameFormat f = child->frameFormat();
                out << indent << "F kind" << f.intProperty(kFrameKindProperty) << " style"
                    << f.intProperty(kFrameStyleProperty) << " line" << Tw(f.border()) << " pad"
                    << Tw(f.padding()) << " float" << static_cast<int>(f.position()) << " margins "
                    << Tw(f.leftMargin()) << "/" << Tw(f.topMargin()) << "/" << Tw(f.rightMargin()) << "/"
                    << Tw(f.bottomMargin()) << " width" << Tw(f.width().rawValue()) << "\n";
                DescribeFrame(child->begin(), out, indent + "  ");
                continue;
            }
            const QTextTableFormat format = table->format();
            out << indent << "T";
            if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) out << "[page]";
            out << " gap" << format.intProperty(kTableGapProperty) << " left"
                << format.intProperty(kTableLeftProperty) << " edges";
            for (int edge : format.property(kTableColumnEdgesProperty).value<QList<int>>())
                out << " " << edge;
            out << "\n";
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns();) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                    out << indent << " cell " << r << "," << c << " span" << cell.columnSpan();
                    if (cf.boolProperty(kCellFillerProperty)) out << " filler";
                    out << " borders " << Tw(cf.topBorder()) << "/" << Tw(cf.leftBorder()) << "/"
                        << Tw(cf.bottomBorder()) << "/" << Tw(cf.rightBorder()) << "\n";
                    // Its paragraphs, and the tables nested in it.
                    DescribeFrame(cell.begin(), out, indent + "   ");
                    c += std::max(1, cell.columnSpan());
                }
            }
        } else if (it.currentBlock().isValid()) {
            DescribeBlock(it.currentBlock(), out, indent);
        }
    }
}

} // namespace

std::string Describe(const QTextDocument& document) {
    std::ostringstream out;
    DescribeFrame(document.rootFrame()->begin(), out, "");
    return out.str();
}

std::vector<std::string> BlockTexts(const QTextDocument& document) {
    std::vector<std::string> texts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        texts.push_back(block.text().toUtf8().toStdString());
    return texts;
}

QString RawText(const QTextDocument& document) {
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks.append(block.text());
    return blocks.join(QLatin1Char('\n'));
}

std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(ORVALIS_FIXTURES) + "/rtf/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}
