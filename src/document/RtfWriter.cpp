/*
 * Writes a QTextDocument as RTF. The body comes first, by a walk through frames, tables, cells,
 * paragraphs and runs of equal format that appends to one string and numbers the fonts and colours
 * it meets; the header that lists them is then built and put in front. The character formatting in
 * force, the open field and the current paragraph frame are running state, so pieces must be
 * appended in document order and a writer object serves for one Write. The progress callback can
 * end the walk, which drops the text. A range is copied into a temporary document and written from
 * there.
 */
#include "document/RtfWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "base/NumberText.h"
#include "base/RtfText.h"
#include "document/DocumentProperties.h"
#include "document/ParagraphFrames.h"
#include "document/ParagraphScale.h"
#include "document/QtText.h"

namespace {

constexpr double kTwipsPerPixel = 15.0; // 1440 twips / 96 pixels

// The value passes through a double, which holds whole numbers exactly up to 2^53, far beyond the
// twips, indexes and colour parts written here.
std::string Num(long long value) {
    return NumberToText(static_cast<double>(value));
}

// Rounds to the nearest twip: 7.2 pixels give 108, while 0.03 pixels (0.45 twips) give 0, which
// callers treat as no length.
long long Twips(qreal pixels) {
    return std::llround(pixels * kTwipsPerPixel);
}

// The character formatting in the terms of the RTF codes. Two runs that compare equal need no
// codes between them, so a property that is to be written must be a member here to take part in
// the comparison.
struct CharProps {
    int font = 0;
    // Unit of \fs: 24 is 12 points.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // Both colours are numbers in the colour table; 0 stands for automatic and writes no code.
    int foreground = 0;
    int background = 0;
    // 1 for superscript, -1 for subscript, 0 for the base line.
    int vertical = 0;
    bool operator==(const CharProps&) const = default;
};

// The first name of the family list wins over the single-family property. The result is empty when
// the format sets neither, and PropsOf then takes font 0.
QString FamilyOf(const QTextCharFormat& format) {
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.front().isEmpty()) return families.front();
    return format.stringProperty(QTextFormat::FontFamily);
}

// The signature has no zero byte, so the comparison with a C string covers all eight bytes of it.
bool IsPng(const QByteArray& data) {
    return data.startsWith("\x89PNG\r\n\x1a\n");
}
// Tests only the two bytes of the start-of-image marker; what follows is not looked at.
bool IsJpeg(const QByteArray& data) {
    return data.startsWith("\xFF\xD8");
}

// Holds the state of one writing. The tables and the formatting state are not reset, so each
// document needs a new object.
class RtfWriter {
public:
    // The page set-up is copied, but the document and the progress are only referred to and must
    // outlive the call of Write.
    RtfWriter(const QTextDocument& document, const PageSetup& page,
              const RtfWriteProgress* progress = nullptr)
        : document_(document), page_(page), progress_(progress) {}

    // Tells why Write returned an empty string: a finished text has at least its header.
    bool Stopped() const { return stopped_; }

    // The text (empty once the progress has answered false).
    std::string Write() {
        // The default font is registered before any text, so that it gets index 0. \deff0, the
        // header's \f0 and runs without a family all rely on that number.
        const QFont base = document_.defaultFont();
        QString baseFamily = base.families().value(0);
        if (baseFamily.isEmpty()) baseFamily = base.family();
        FontIndex(baseFamily.isEmpty() ? QStringLiteral("Arial") : baseFamily);
        // A font sized in pixels has a point size of -1 and gives 24 half points (12 points). A
        // size of 10.5 points gives 21.
        baseHalfPoints_ = base.pointSizeF() > 0 ? static_cast<int>(std::lround(base.pointSizeF() * 2)) : 24;

        // The body first: it numbers the fonts and colours the header lists.
        current_ = CharProps{0, baseHalfPoints_};
        // Fills out_, fonts_ and colours_. The state set just above equals what the header's
        // \plain codes establish, so text in the default font and size starts without codes.
        WriteFrame(document_.rootFrame());
        // A body that was cut short has open groups or rows, so none of it is returned.
        if (stopped_) return {};
        std::string body;
        // The swap leaves out_ empty for the header, since WriteText and WritePageCodes append
        // there.
        body.swap(out_);

        out_ = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
        for (size_t i = 0; i < fonts_.size(); ++i) {
            QString name = fonts_[i];
            name.remove(u';'); // a ";" would end the entry early
            out_ += "{\\f" + Num(static_cast<long long>(i)) + "\\fnil\\fcharset0 ";
            WriteText(name);
            out_ += ";}";
        }
        // The lone ";" is entry 0, the automatic colour, so the first colour of colours_ becomes
        // entry 1, as ColourIndex numbered it.
        out_ += "}{\\colortbl;";
        for (const QColor& colour : colours_)
            out_ += "\\red" + Num(colour.red()) + "\\green" + Num(colour.green()) + "\\blue" +
                    Num(colour.blue()) + ";";
        // Default tab stops lie half an inch apart (720 of 1440 twips).
        out_ += "}\\deftab720";
        WritePageCodes();
        // Must state the same font and size as the state the body was started with; otherwise the
        // first run, which may have left its codes out, would show in another format.
        out_ += "\\plain\\f0\\fs" + Num(baseHalfPoints_) + " ";
        // The header goes in front of the body where the body lies: the body
        // copied into a new string (megabytes, the memory all new) held the
        // window a tenth of a second.
        body.insert(0, out_);
        // Closes the group that {\rtf1 opened.
        body += "}\r\n";
        return body;
    }

private:
    // ------------------------------------------------------------ tables of the header

    int FontIndex(const QString& family) {
        // A font's number is its place in fonts_. It must not change once given, because body text
        // already written refers to it.
        const auto found = fontIndex_.find(family);
        if (found != fontIndex_.end()) return found->second;
        const int index = static_cast<int>(fonts_.size());
        fonts_.push_back(family);
        fontIndex_.emplace(family, index);
        return index;
    }

    // The alpha part is masked off, so colours that differ only in transparency share one entry.
    // The number is taken after the push, which makes the first colour 1.
    int ColourIndex(const QColor& colour) {
        const QRgb key = colour.rgb() & 0xFFFFFF;
        const auto found = colourIndex_.find(key);
        if (found != colourIndex_.end()) return found->second;
        colours_.push_back(colour);
        const int index = static_cast<int>(colours_.size()); // 0 is "automatic"
        colourIndex_.emplace(key, index);
        return index;
    }

    // Measures that are 0 or less are left out, so a set-up that gives no value for them stays
    // that way in the file.
    void WritePageCodes() {
        auto code = [this](const char* name, int32_t value) {
            if (value > 0) out_ += std::string(name) + Num(value);
        };
        code("\\paperw", page_.paperWidth);
        code("\\paperh", page_.paperHeight);
        code("\\margl", page_.leftMargin);
        code("\\margt", page_.topMargin);
        code("\\margr", page_.rightMargin);
        code("\\margb", page_.bottomMargin);
        // Paper wider than high counts as landscape even without the flag: 16838 by 11906 twips
        // writes the code.
        if (page_.landscape ||
            (page_.paperWidth > 0 && page_.paperHeight > 0 && page_.paperHeight < page_.paperWidth))
            out_ += "\\lndscpsxn";
    }

    // ------------------------------------------------------------ text

    void WriteText(const QString& text) {
        // Characters with a Windows-1252 byte are gathered and escaped together. The pending bytes
        // must be flushed before anything else goes to out_, or the text would change its order.
        std::string bytes;
        auto flush = [&] {
            if (bytes.empty()) return;
            out_ += EscapeRtfText(bytes);
            bytes.clear();
        };
        for (const QChar ch : text) {
            const char16_t unit = ch.unicode();
            if (unit == 0x2028) {
                flush();
                out_ += "\\line ";
                continue;
            }
            // Marks of the document's structure, not text: the picture placeholder, the paragraph
            // separator and Qt's begin and end of a frame. Pictures and tables are written by
            // their own methods.
            if (unit == 0xFFFC || unit == 0x2029 || unit == 0xFDD0 || unit == 0xFDD1) continue;
            if (const auto byte = Cp1252Byte(unit)) {
                bytes += static_cast<char>(*byte);
                continue;
            }
            flush();
            out_ += "\\u" + Num(static_cast<int16_t>(unit)) + "?";
        }
        flush();
    }

    // Also enters the format's font and colours in the header tables, which is why it has to run
    // for the whole body before the header is made.
    CharProps PropsOf(const QTextCharFormat& format) {
        CharProps props;
        const QString family = FamilyOf(format);
        props.font = family.isEmpty() ? 0 : FontIndex(family);
        // A run without a point size of its own takes the document's. Halves round up: 11.25
        // points are 22.5 half points and give 23.
        props.halfPoints = format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0
                               ? static_cast<int>(std::lround(format.fontPointSize() * 2))
                               : baseHalfPoints_;
        // RTF knows bold only as on or off, so weights from DemiBold upwards count as bold.
        props.bold = format.fontWeight() >= QFont::DemiBold;
        props.italic = format.fontItalic();
        props.underline = format.fontUnderline();
        props.strike = format.fontStrikeOut();
        if (format.foreground().style() != Qt::NoBrush)
            props.foreground = ColourIndex(format.foreground().color());
        if (format.background().style() != Qt::NoBrush)
            props.background = ColourIndex(format.background().color());
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript) props.vertical = 1;
        if (format.verticalAlignment() == QTextCharFormat::AlignSubScript) props.vertical = -1;
        return props;
    }

    // \plain first takes back all character formatting, so only the properties that are set need a
    // code and none has to be switched off. The comparison holds across paragraphs, because \pard
    // leaves character formatting alone.
    void WriteProps(const CharProps& props) {
        if (props == current_) return;
        out_ += "\\plain\\f" + Num(props.font) + "\\fs" + Num(props.halfPoints);
        if (props.bold) out_ += "\\b";
        if (props.italic) out_ += "\\i";
        if (props.underline) out_ += "\\ul";
        if (props.strike) out_ += "\\strike";
        if (props.foreground > 0) out_ += "\\cf" + Num(props.foreground);
        if (props.background > 0) out_ += "\\highlight" + Num(props.background);
        if (props.vertical > 0) out_ += "\\super";
        if (props.vertical < 0) out_ += "\\sub";
        // Ends the last control word and is no text itself; without it a following letter or digit
        // would be read as part of the code.
        out_ += " ";
        current_ = props;
    }

    // ------------------------------------------------------------ fields and pictures

    void OpenField(const QTextCharFormat& format) {
        // A field with id 7 that is deletable, not changeable and has the data abc gives the
        // instruction ORVFIELD 7 1 0 abc. The caller then writes the visible text into the
        // \fldrslt group, which stays open until CloseField.
        const int id = format.intProperty(kFieldIdProperty);
        out_ += "{\\field{\\*\\fldinst ";
        // ORVFIELD <id> <deletable> <changeable> <data>
        QString instruction =
            QStringLiteral("ORVFIELD ") + QString::fromStdString(Num(id)) +
            (format.boolProperty(kFieldDeletableProperty) ? QStringLiteral(" 1") : QStringLiteral(" 0")) +
            (format.boolProperty(kFieldChangeableProperty) ? QStringLiteral(" 1 ") : QStringLiteral(" 0 ")) +
            format.stringProperty(kFieldDataProperty);
        WriteText(instruction);
        out_ += "}{\\fldrslt ";
        openField_ = id;
        // Formatting set inside the result group ends at its brace. If plain text precedes a bold
        // field, the state has to be plain again after it, or bold text that follows would get no
        // codes.
        outsideField_ = current_;
    }

    // Does nothing when no field is open, so callers need not check. The two braces end the
    // \fldrslt group and the field itself.
    void CloseField() {
        if (openField_ == 0) return;
        out_ += "}}";
        openField_ = 0;
        current_ = outsideField_; // the group's formatting ends with it
    }

    // PNG and JPEG data held as bytes goes out unchanged; pictures held as QImage, QPixmap or
    // bytes of another format are encoded as PNG. A picture that cannot be loaded leaves no trace
    // in the text.
    void WriteImage(const QTextImageFormat& format) {
        const QVariant resource = document_.resource(QTextDocument::ImageResource, QUrl(format.name()));
        QByteArray data;
        const char* blip = "\\pngblip";
        if (resource.userType() == QMetaType::QByteArray) {
            data = resource.toByteArray();
            if (IsJpeg(data))
                blip = "\\jpegblip";
            else if (!IsPng(data))
                data = QByteArray(); // another format: re-encode below
        }
        QSize size;
        // Empty here means that the resource was no byte array or had neither signature.
        if (data.isEmpty()) {
            QImage image;
            if (resource.userType() == QMetaType::QImage)
                image = resource.value<QImage>();
            else if (resource.userType() == QMetaType::QPixmap)
                image = resource.value<QPixmap>().toImage();
            else if (resource.userType() == QMetaType::QByteArray)
                image.loadFromData(resource.toByteArray());
            if (image.isNull()) return; // nothing to show
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            blip = "\\pngblip";
            size = image.size();
        } else {
            // The stored bytes are only asked for their size, which the reader takes from the
            // picture's header.
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            size = QImageReader(&buffer).size();
        }
        if (!size.isValid()) return;
        // Without a size in the format, a picture pixel counts as 1/96 inch: 200 pixels wide gives
        // \picwgoal3000.
        const long long goalWidth = format.width() > 0 ? Twips(format.width()) : size.width() * 15LL;
        const long long goalHeight = format.height() > 0 ? Twips(format.height()) : size.height() * 15LL;
        out_ += "{\\pict";
        out_ += blip;
        out_ += "\\picw" + Num(size.width()) + "\\pich" + Num(size.height()) + "\\picwgoal" + Num(goalWidth) +
                "\\pichgoal" + Num(goalHeight) + "\r\n";
        static constexpr char kHex[] = "0123456789abcdef";
        // Two hex digits for each byte, high half first, with a line end after 64 bytes (128
        // digits). Line ends within the data mean nothing to RTF.
        for (qsizetype i = 0; i < data.size(); ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            out_ += kHex[byte >> 4];
            out_ += kHex[byte & 0x0F];
            if (i % 64 == 63) out_ += "\r\n";
        }
        out_ += "}";
    }

    // ------------------------------------------------------------ paragraphs

    // `depth`: 0 a paragraph of the text, 1 of a table's cell, 2 of a cell of
    // a table nested in one, ...
    void WriteParagraphProperties(const QTextBlockFormat& shown, int depth) {
        // A zoomed view's indents are at its zoom.
        const QTextBlockFormat format = UnscaledParagraph(shown);
        // \pard takes back the properties of the paragraph before, so only what differs from the
        // defaults follows. Left alignment, for one, has no code here.
        out_ += "\\pard";
        // Depth 1 needs \intbl alone; a cell of a nested table at depth 2 gets \intbl\itap2.
        if (depth > 0) out_ += "\\intbl";
        if (depth > 1) out_ += "\\itap" + Num(depth);
        const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            out_ += "\\qc";
        else if (alignment & Qt::AlignRight)
            out_ += "\\qr";
        else if (alignment & Qt::AlignJustify)
            out_ += "\\qj";
        // Lengths that round to 0 twips are left out. Negative ones are kept: a text indent of -24
        // pixels is the hanging indent \fi-360.
        auto length = [this](const char* code, qreal pixels) {
            const long long twips = Twips(pixels);
            if (twips != 0) out_ += std::string(code) + Num(twips);
        };
        length("\\li", format.leftMargin());
        length("\\ri", format.rightMargin());
        length("\\fi", format.textIndent());
        length("\\sb", format.topMargin());
        length("\\sa", format.bottomMargin());
        // With \slmult1 the number is a multiple of a single line, which is 240: 150 percent gives
        // \sl360, and 100 percent is left out as the default.
        switch (format.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            if (format.lineHeight() > 0 && std::lround(format.lineHeight() * 240.0 / 100.0) != 240)
                out_ += "\\sl" + Num(std::lround(format.lineHeight() * 240.0 / 100.0)) + "\\slmult1";
            break;
        // With \slmult0 the sign carries the meaning: 20 pixels as a minimum give \sl300, as a
        // fixed height \sl-300.
        case QTextBlockFormat::MinimumHeight:
            if (Twips(format.lineHeight()) > 0)
                out_ += "\\sl" + Num(Twips(format.lineHeight())) + "\\slmult0";
            break;
        case QTextBlockFormat::FixedHeight:
            if (Twips(format.lineHeight()) > 0)
                out_ += "\\sl-" + Num(Twips(format.lineHeight())) + "\\slmult0";
            break;
        default:
            break;
        }
        // The code for the kind of a tab stop has to precede the \tx it belongs to. A left tab is
        // the default and has none.
        for (const QTextOption::Tab& tab : format.tabPositions()) {
            switch (tab.type) {
            case QTextOption::RightTab:
                out_ += "\\tqr";
                break;
            case QTextOption::CenterTab:
                out_ += "\\tqc";
                break;
            case QTextOption::DelimiterTab:
                out_ += "\\tqdec";
                break;
            case QTextOption::LeftTab:
                break;
            }
            out_ += "\\tx" + Num(Twips(tab.position));
        }
        // In a table's cell only lines around paragraphs are kept.
        if (frame_ && (depth == 0 || ParagraphFrameOf(frame_)) && WriteFrameCodes())
            return; // its group ends the control words
        out_ += " ";
    }

    // The paragraph's frame: the standard codes (borders, or the position of a
    // floating picture) and this program's own group with what they cannot
    // say. False when the frame is neither kind.
    bool WriteFrameCodes() {
        // Tries the bordered paragraph frame first, then the floating picture. On false nothing
        // has been written, and the caller ends the control words itself.
        const QTextFrameFormat format = frame_->frameFormat();
        if (const std::optional<ParagraphFrame> settings = ParagraphFrameOf(frame_)) {
            const char* sides[4][2] = {
                {"\\brdrt", nullptr}, {"\\brdrl", nullptr}, {"\\brdrb", nullptr}, {"\\brdrr", nullptr}};
            // In the order of the codes in sides, as one index runs through both.
            const int bits[4] = {kFrameTop, kFrameLeft, kFrameBottom, kFrameRight};
            for (int i = 0; i < 4; ++i) {
                if (!(settings->style & bits[i])) continue;
                out_ += sides[i][0];
                out_ += (settings->style & kFrameDouble) ? "\\brdrdb" : "\\brdrs";
                out_ += "\\brdrw" + Num(settings->lineWidth) + "\\brsp" + Num(settings->distance);
            }
            // Kind 1: frame number, style bits, line width and distance. The \* lets readers that
            // do not know the group skip it and use the border codes alone.
            out_ += "{\\*\\orvframe 1 " + Num(frameNumber_) + " " + Num(settings->style) + " " +
                    Num(settings->lineWidth) + " " + Num(settings->distance) + "}";
            return true;
        }
        if (IsPictureFrame(frame_)) {
            const bool right = format.position() == QTextFrameFormat::FloatRight;
            const long long margins[4] = {Twips(format.leftMargin()), Twips(format.topMargin()),
                                          Twips(format.rightMargin()), Twips(format.bottomMargin())};
            out_ += right ? "\\posxr" : "\\posxl";
            // The standard codes have one distance for each direction, so the larger margin is
            // taken: 0 on the left and 12 pixels on the right give \dfrmtxtx180.
            out_ += "\\dfrmtxtx" + Num(std::max(margins[0], margins[2])) + "\\dfrmtxty" +
                    Num(std::max(margins[1], margins[3]));
            // Kind 2: frame number, side (1 left, 2 right) and all four margins in the order left,
            // top, right, bottom.
            out_ += "{\\*\\orvframe 2 " + Num(frameNumber_) + (right ? " 2" : " 1");
            for (long long margin : margins)
                out_ += " " + Num(margin);
            out_ += "}";
            return true;
        }
        return false;
    }

    // Writes the paragraph without its end. The callers add \par, \cell or \nestcell, since that
    // depends on what comes next.
    void WriteBlock(const QTextBlock& block, int depth) {
        WriteParagraphProperties(block.blockFormat(), depth);
        // A bookmark's name can sit on several neighbouring runs that differ in format; it is
        // written only where it first appears. The list starts afresh in each paragraph.
        QStringList previousAnchors;
        bool any = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            any = true;
            const QTextCharFormat format = fragment.charFormat();
            const int fieldId = format.intProperty(kFieldIdProperty);
            // Neighbouring runs with the same id stay in one field even if their formats differ.
            // This has to come before WriteProps: closing restores the formatting state, and the
            // codes of a new field's text belong inside its result group.
            if (fieldId != openField_) {
                CloseField();
                if (fieldId > 0) OpenField(format);
            }
            WriteProps(PropsOf(format));
            const QStringList anchors = format.anchorNames();
            for (const QString& name : anchors) {
                if (previousAnchors.contains(name)) continue;
                // Start and end stand together, so the bookmark marks the place before the run and
                // not a stretch of text.
                out_ += "{\\*\\bkmkstart ";
                WriteText(name);
                out_ += "}{\\*\\bkmkend ";
                WriteText(name);
                out_ += "}";
            }
            previousAnchors = anchors;
            if (format.isImageFormat()) {
                // Equal pictures in a row can share one run, which then has one placeholder
                // character for each of them.
                for (qsizetype i = 0; i < fragment.text().size(); ++i)
                    if (fragment.text()[i] == QChar::ObjectReplacementCharacter)
                        WriteImage(format.toImageFormat());
            } else {
                WriteText(fragment.text());
            }
        }
        // A field's group must not reach over the paragraph's end. If the next paragraph goes on
        // with the same id, it opens a field of its own.
        CloseField();
        if (!any) WriteProps(PropsOf(block.charFormat())); // an empty line keeps its font size
        // The position after the paragraph's separator, counted in characters of the document.
        Written(block.position() + block.length());
    }

    // The progress hears of the characters written after every paragraph;
    // the writing ends (at the next paragraph, row or cell) when it answers
    // false.
    void Written(int characters) {
        // Covers both no progress and an empty function. Once stopped, the callback is not asked
        // again.
        if (progress_ == nullptr || !*progress_ || stopped_) return;
        if (!(*progress_)(characters, document_.characterCount())) stopped_ = true;
    }

    // The policy is a set of flags, so a format can ask for a break before and after at once.
    static bool BreaksBefore(const QTextFormat& format) {
        return format.intProperty(QTextFormat::PageBreakPolicy) & QTextFormat::PageBreak_AlwaysBefore;
    }
    static bool BreaksAfter(const QTextFormat& format) {
        return format.intProperty(QTextFormat::PageBreakPolicy) & QTextFormat::PageBreak_AlwaysAfter;
    }

    // Blocks and tables of a frame, in order.
    struct Element {
        // Either the block is valid or the frame is set, never both; a null frame means a
        // paragraph.
        QTextBlock block;
        QTextFrame* frame = nullptr;
    };

    // Collected into a list because the callers must look ahead, to find out whether an element is
    // the last or has a table after it. A child frame is one element here; its own contents are
    // listed when it is written.
    static std::vector<Element> Elements(QTextFrame::iterator it) {
        std::vector<Element> elements;
        for (; !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame())
                elements.push_back(Element{QTextBlock(), child});
            else if (it.currentBlock().isValid())
                elements.push_back(Element{it.currentBlock(), nullptr});
        }
        return elements;
    }

    // Puts \par between elements and none after the last, so a nested call leaves its final
    // paragraph open for the caller. A break wanted after an element is written as \page in front
    // of the next one.
    void WriteFrame(QTextFrame* frame) {
        const std::vector<Element> elements = Elements(frame->begin());
        bool breakAfterPrevious = false;
        for (size_t i = 0; i < elements.size() && !stopped_; ++i) {
            const Element& element = elements[i];
            const bool last = i + 1 == elements.size();
            if (element.frame) {
                if (breakAfterPrevious || BreaksBefore(element.frame->frameFormat())) out_ += "\\page ";
                breakAfterPrevious = BreaksAfter(element.frame->frameFormat());
                if (auto* table = qobject_cast<QTextTable*>(element.frame)) {
                    WriteTable(table);
                } else {
                    // A plain frame: its paragraphs, each with the frame's codes.
                    QTextFrame* outer = frame_;
                    // While this is set, WriteParagraphProperties adds the frame's codes to each
                    // paragraph. The outer value is put back afterwards because frames can be
                    // nested.
                    frame_ = element.frame;
                    // A new number for each frame entered keeps neighbouring frames with the same
                    // settings apart.
                    ++frameNumber_;
                    WriteFrame(element.frame);
                    frame_ = outer;
                    // Ends the paragraph that the inner call left open.
                    if (!last) out_ += "\\par ";
                }
                continue;
            }
            // QTextDocument keeps an empty paragraph in front of every table.
            if (element.block.length() == 1 && !last && elements[i + 1].frame) continue;
            if (breakAfterPrevious || BreaksBefore(element.block.blockFormat())) out_ += "\\page ";
            breakAfterPrevious = BreaksAfter(element.block.blockFormat());
            WriteBlock(element.block, 0);
            if (!last) out_ += "\\par ";
        }
    }

    // The paragraphs, paragraph frames and nested tables of a cell; other
    // frames in it give their paragraphs. `open`: a paragraph was written that
    // is not ended yet.
    void WriteCellContent(QTextFrame::iterator it, int depth, bool& open) {
        // Here \par goes in front of the next paragraph, not after each, as the last one is ended
        // by the cell code: two paragraphs give a\par b\cell. The open flag is shared with the
        // calls for inner frames, so the rule holds across them.
        const std::vector<Element> elements = Elements(it);
        for (size_t i = 0; i < elements.size() && !stopped_; ++i) {
            const Element& element = elements[i];
            if (element.frame) {
                if (auto* table = qobject_cast<QTextTable*>(element.frame)) {
                    if (open) out_ += "\\par ";
                    WriteTable(table, depth + 1);
                    // A nested row ends its own paragraph. If the table is the last thing in the
                    // cell, WriteTable sees this and adds an empty paragraph before the cell code.
                    open = false;
                } else {
                    // A paragraph frame's paragraphs carry its codes.
                    QTextFrame* outer = frame_;
                    // Frames of another kind clear it, so that their paragraphs do not carry the
                    // codes of a frame around them.
                    frame_ = ParagraphFrameOf(element.frame) ? element.frame : nullptr;
                    if (frame_) ++frameNumber_;
                    WriteCellContent(element.frame->begin(), depth, open);
                    frame_ = outer;
                }
                continue;
            }
            // The paragraphs QTextDocument keeps beside a paragraph frame.
            if (IsFrameHolder(element.block)) continue;
            // QTextDocument keeps an empty paragraph in front of every table.
            if (element.block.length() == 1 && i + 1 < elements.size() &&
                qobject_cast<QTextTable*>(elements[i + 1].frame))
                continue;
            if (open) out_ += "\\par ";
            WriteBlock(element.block, depth);
            open = true;
        }
    }

    // Gives the right edge of each column in twips. Edges kept on the format win as long as their
    // count fits the columns; once columns were added or removed, they are worked out from the
    // widths.
    static std::vector<int> ColumnEdges(const QTextTable* table, int left) {
        const QTextTableFormat format = table->format();
        const QList<int> stored = format.property(kTableColumnEdgesProperty).value<QList<int>>();
        if (stored.size() == table->columns()) return std::vector<int>(stored.begin(), stored.end());
        std::vector<int> edges;
        const QList<QTextLength> widths = format.columnWidthConstraints();
        // (A view may show the columns stretched: ParagraphScale.h.)
        const double stretch = format.doubleProperty(kTableStretchProperty);
        // A missing stretch reads as 0 and counts as 1, as do negative and infinite values.
        const double shown = stretch > 0 && std::isfinite(stretch) ? stretch : 1.0;
        long long edge = left;
        for (int c = 0; c < table->columns(); ++c) {
            // One inch, for columns without a fixed width. From a left edge of -108, a column of
            // 192 pixels and one without a width end at 2772 and 4212; shown at a stretch of 2,
            // those 192 pixels count as 96.
            long long width = 1440;
            if (c < widths.size() && widths[c].type() == QTextLength::FixedLength && widths[c].rawValue() > 0)
                width = Twips(widths[c].rawValue() / shown);
            edge += width;
            edges.push_back(static_cast<int>(edge));
        }
        return edges;
    }

    void WriteBorder(const char* side, qreal width, QTextFrameFormat::BorderStyle style) {
        // A border that is not visible writes nothing, not even the side code, which would
        // otherwise stand without a line type.
        if (width <= 0 || style == QTextFrameFormat::BorderStyle_None) return;
        out_ += side;
        switch (style) {
        case QTextFrameFormat::BorderStyle_Double:
            out_ += "\\brdrdb";
            break;
        case QTextFrameFormat::BorderStyle_Dotted:
            out_ += "\\brdrdot";
            break;
        case QTextFrameFormat::BorderStyle_Dashed:
            out_ += "\\brdrdash";
            break;
        default:
            out_ += "\\brdrs";
        }
        out_ += "\\brdrw" + Num(Twips(width));
    }

    // A table whose cells' paragraphs stand `depth` deep: a table of the
    // text (1) has its row definition in front of each row, a nested one
    // after the row's cells, in \nesttableprops.
    void WriteTable(QTextTable* table, int depth = 1) {
        const QTextTableFormat format = table->format();
        // Without stored values the row starts as far left of the margin as the cell's inner gap
        // is wide, so the text of the first cell lines up with the margin (-108 + 108 = 0).
        const int gap = format.hasProperty(kTableGapProperty) ? format.intProperty(kTableGapProperty) : 108;
        const int left =
            format.hasProperty(kTableLeftProperty) ? format.intProperty(kTableLeftProperty) : -gap;
        const std::vector<int> edges = ColumnEdges(table, left);
        for (int r = 0; r < table->rows() && !stopped_; ++r) {
            std::vector<QTextTableCell> cells;
            std::vector<bool> continued; // a place covered by a cell of a row above
            // Goes from cell to cell: a cell at column 1 that spans two columns leads on to column
            // 3.
            for (int c = 0; c < table->columns();) {
                const QTextTableCell cell = table->cellAt(r, c);
                const int span = std::max(1, cell.columnSpan());
                if (!cell.format().boolProperty(kCellFillerProperty)) {
                    cells.push_back(cell);
                    // For a merged cell, cellAt gives the same cell in every row it covers, with
                    // the row where it starts.
                    continued.push_back(cell.row() != r);
                }
                // The step of at least one column makes sure the loop ends whatever place the cell
                // reports.
                c = cell.column() + span > c ? cell.column() + span : c + 1;
            }
            // Remembered so that a nested table's definition can be taken out again and placed
            // after the cells.
            const size_t definitionStart = out_.size();
            out_ += "\\trowd\\trgaph" + Num(gap) + "\\trleft" + Num(left);
            // The merge flag and borders describe the cell that the next \cellx closes, so \cellx
            // has to come last.
            for (size_t i = 0; i < cells.size(); ++i) {
                const QTextTableCell& cell = cells[i];
                const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                // A cell reaching down over the rows below.
                if (continued[i])
                    out_ += "\\clvmrg";
                else if (cell.rowSpan() > 1)
                    out_ += "\\clvmgf";
                WriteBorder("\\clbrdrt", cellFormat.topBorder(), cellFormat.topBorderStyle());
                WriteBorder("\\clbrdrl", cellFormat.leftBorder(), cellFormat.leftBorderStyle());
                WriteBorder("\\clbrdrb", cellFormat.bottomBorder(), cellFormat.bottomBorderStyle());
                WriteBorder("\\clbrdrr", cellFormat.rightBorder(), cellFormat.rightBorderStyle());
                // A merged cell ends at the right edge of its last column: column 1 with a span of
                // 2 uses edge 2. The limit keeps the index inside the edges.
                const int lastColumn =
                    std::min(cell.column() + std::max(1, cell.columnSpan()), table->columns()) - 1;
                out_ += "\\cellx" + Num(edges[static_cast<size_t>(lastColumn)]);
            }
            std::string definition;
            if (depth > 1) {
                definition = out_.substr(definitionStart);
                out_.resize(definitionStart);
            }
            // Each \cellx above needs one cell code here. A place continued from above gets an
            // empty paragraph, as its content was written in the row where the cell starts.
            for (size_t i = 0; i < cells.size(); ++i) {
                bool open = false;
                if (!continued[i]) WriteCellContent(cells[i].begin(), depth, open);
                // A cell ends with a paragraph of its own depth.
                if (!open) WriteParagraphProperties(QTextBlockFormat(), depth);
                out_ += depth > 1 ? "\\nestcell " : "\\cell ";
            }
            if (depth > 1)
                // Readers without nested tables show the row as a paragraph of its own.
                out_ += "{\\*\\nesttableprops" + definition + "\\nestrow}{\\nonesttables\\par }";
            else
                out_ += "\\row ";
        }
    }

    // Not owned; it must not change while Write runs.
    const QTextDocument& document_;
    PageSetup page_;
    const RtfWriteProgress* progress_ = nullptr;
    bool stopped_ = false;
    // Everything is appended here: first the body, then, after the swap, the header.
    std::string out_;
    std::vector<QString> fonts_;
    // Finds the number of a family in fonts_; the two grow together in FontIndex.
    std::map<QString, int> fontIndex_;
    // The colour at index i has number i + 1 in the text.
    std::vector<QColor> colours_;
    std::map<QRgb, int> colourIndex_;
    int baseHalfPoints_ = 24;
    // The formatting in force at the end of out_. Whoever writes codes or closes a group that held
    // some must keep it true.
    CharProps current_;
    CharProps outsideField_;
    // Id of the field whose group is open, or 0 for none.
    int openField_ = 0;
    QTextFrame* frame_ = nullptr; // the frame whose paragraphs are being written
    long long frameNumber_ = 0;
};

} // namespace

// Works without a progress, so the text is always complete.
std::string WriteRtf(const QTextDocument& document, const PageSetup& page) {
    return RtfWriter(document, page).Write();
}

// Gives nullopt only when the progress answered false; an empty function counts as none.
std::optional<std::string> WriteRtf(const QTextDocument& document, const PageSetup& page,
                                    const RtfWriteProgress& progress) {
    RtfWriter writer(document, page, &progress);
    std::string text = writer.Write();
    if (writer.Stopped()) return std::nullopt;
    return text;
}

// Uses the page set-up kept on the document itself.
std::string WriteRtf(const QTextDocument& document) {
    return WriteRtf(document, StoredPageSetup(document));
}

std::string WriteRtfRange(const QTextDocument& document, int from, int to, const PageSetup& page) {
    // QTextCursor wants a document it may change; here the cursor only selects and copies.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // The character count includes the final paragraph separator, so with 11 characters the last
    // cursor position is 10. Positions outside are moved to the nearest end, and from may lie
    // behind to.
    const int end = std::max(0, document.characterCount() - 1);
    cursor.setPosition(std::clamp(from, 0, end));
    cursor.setPosition(std::clamp(to, 0, end), QTextCursor::KeepAnchor);
    QTextDocument part;
    // Text without a font or size of its own falls back on the default font, so the copy needs the
    // same one to be written alike.
    part.setDefaultFont(document.defaultFont());
    QTextCursor target(&part);
    target.insertFragment(cursor.selection());
    // Pictures live in the source document's resources.
    for (QTextBlock block = part.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QUrl name(format.toImageFormat().name());
            part.addResource(QTextDocument::ImageResource, name,
                             document.resource(QTextDocument::ImageResource, name));
        }
    return WriteRtf(part, page);
}
