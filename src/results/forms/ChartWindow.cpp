/*
 * Shows the graphs of a graph file in a dialog and saves, loads, copies and prints them. ShowGraph
 * or LoadChartFile fills model_, and Redraw then builds a new chart from model_, look_ and print_,
 * using Qt's own series or, for three graph types, a painted Chart3DItem. A change to any of these
 * three states is seen only after Redraw. Pictures and prints render the on-screen view itself,
 * resized for the moment, so they show the chart currently drawn. Delimited data and chart files
 * are written from model_ instead, through ReplaceFile.
 */
#include "results/forms/ChartWindow.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QScatterSeries>
#include <QSplineSeries>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>

#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "document/QtText.h"
#include "forms/AboutBox.h"
#include "forms/HelpTopics.h"
#include "forms/HelpWindow.h"
#include "forms/Printers.h"
#include "forms/QtPlatform.h"
#include "forms/WindowHelp.h"
#include "results/Chart3D.h"
#include "results/ResultsRules.h"
#include "results/forms/ChartDialogs.h"
#include "startup/Settings.h"

// The static index outlives the window: ShowGraph writes it and the constructor reads it, so a
// window opened later starts at the graph last shown. It may be too large for another file's list,
// hence the clamp in the constructor.
int& SelectedGraphIndex() {
    static int index = 0;
    return index;
}

namespace {

// The palette is used with indexes 0 to 15; a colour setting outside that range, such as 16 or -1,
// gives black instead of reading past the table.
QColor PaletteColour(int index) {
    if (index < 0 || index > 15) return Qt::black;
    return QColor::fromRgb(ChartPalette()[index]);
}

// A chart text with the line-break character made a line break.
QString ChartText(const std::string& text, char newLine) {
    QString out = FromCp1252(text);
    // A zero separator turns the replacement off and leaves the text as it is.
    if (newLine != 0) out.replace(QChar(static_cast<unsigned char>(newLine)), QChar('\n'));
    return out;
}

// An empty name falls back to Arial, and sizes below 4 points are raised to 4, because
// setPointSizeF accepts only sizes above zero.
QFont LookFont(const ChartLook::Font& f) {
    QFont font(FromCp1252(f.Name.empty() ? std::string("Arial") : f.Name));
    font.setPointSizeF(std::max(4, FontPointsFromSevenths(f.Size)));
    const FontStyleBits style = FontStyleOf(f.Style);
    font.setItalic(style.Italic);
    font.setBold(style.Bold);
    font.setUnderline(style.Underline);
    return font;
}

// Series colours: the palette chosen, or patterns in black for monochrome
// print styles.
QBrush SeriesBrush(int i, const GraphPrintValues& print) {
    // The index wraps at eight, so series 8 looks like series 0. It must not be negative, since
    // the remainder would then be negative too and point before the table.
    static const QColor solid[] = {QColor(0x1f, 0x5f, 0xbf), QColor(0xd9, 0x4f, 0x2b),
                                   QColor(0x3a, 0x9e, 0x4a), QColor(0xe8, 0xb0, 0x1c),
                                   QColor(0x7b, 0x4f, 0xb8), QColor(0x1c, 0xa3, 0xb0),
                                   QColor(0xb8, 0x3a, 0x7a), QColor(0x80, 0x80, 0x80)};
    // PrintStyle holds two choices at once. Styles 0 and 2 give patterns here, while Redraw draws
    // a border from 2 upwards, so 1 means colour without a border and 3 colour with one.
    const bool mono = print.PrintStyle == 0 || print.PrintStyle == 2;
    if (mono) {
        static const Qt::BrushStyle patterns[] = {Qt::SolidPattern,     Qt::BDiagPattern, Qt::Dense4Pattern,
                                                  Qt::CrossPattern,     Qt::FDiagPattern, Qt::HorPattern,
                                                  Qt::DiagCrossPattern, Qt::VerPattern};
        return QBrush(i % 8 == 0 ? QColor(0x40, 0x40, 0x40) : QColor(Qt::black), patterns[i % 8]);
    }
    QColor c = solid[i % 8];
    if (print.Palette == 1) c = c.lighter(150);
    if (print.Palette == 2) {
        // qGray weights red, green and blue by 11, 16 and 5 out of 32. The first colour (31, 95,
        // 191) gives 2816 / 32 = 88, so it becomes the grey (88, 88, 88).
        const int g = qGray(c.rgb());
        c = QColor(g, g, g);
    }
    return QBrush(c);
}

QString LabelOf(const ChartModel& m, int point, char newLine) {
    return ChartText(ShownPointLabel(m, point), newLine);
}

// Category axes take each text once: a repeated label (the empty labels of a
// histogram's inner classes) is made distinct with zero-width spaces, so that
// every point keeps its place on the axis.
QStringList DistinctCategories(const QStringList& labels) {
    QStringList out;
    for (const QString& label : labels) {
        QString text = label;
        // Three empty labels become an empty text, one zero-width space and two of them. The loop
        // ends because each round lengthens the text and the list is finite.
        while (out.contains(text))
            text += QChar(0x200B);
        out << text;
    }
    return out;
}

// An empty result means the series has no name; Redraw and Draw3D use that to leave out its legend
// entry or the whole legend.
QString SeriesName(const ChartModel& m, int series, char newLine) {
    // One series: its legend labels belong to the points, except in X-Y charts.
    if (m.Series == 1)
        return m.XY && !m.LegendLabels.empty() ? ChartText(m.LegendLabels[0], newLine) : QString();
    // The index is not checked, so a model with several series must hold a legend label for each
    // one.
    return ChartText(m.LegendLabels[series], newLine);
}

// Takes the same two fonts for flat axes that Draw3D hands to its item, so flat and
// three-dimensional charts are lettered alike.
void StyleAxis(QAbstractAxis* axis, const ChartLook& look) {
    axis->setLabelsFont(LookFont(look.Labels));
    axis->setLabelsColor(PaletteColour(look.Labels.Colour));
    axis->setTitleFont(LookFont(look.OtherTitles));
    axis->setTitleBrush(PaletteColour(look.OtherTitles.Colour));
}

// A three-dimensional chart painted into the chart's plot area: the scene's
// faces back to front, its grid and labels, the axis titles and a legend.
class Chart3DItem : public QGraphicsItem {
public:
    struct Entry {
        QBrush Brush;
        QString Text;
    };
    // The chart becomes the parent item, so it deletes this item with itself and chart_ cannot
    // outlive its target. The scene is taken by value, which leaves the window's own scene3D_
    // untouched.
    Chart3DItem(QChart* chart, Scene3D scene, std::function<QBrush(const Face3D&)> brush, bool pie)
        : QGraphicsItem(chart), chart_(chart), scene_(std::move(scene)), brush_(std::move(brush)), pie_(pie) {
        // Raises the item above its siblings in the chart, such as the background, which would
        // otherwise be able to cover it.
        setZValue(10);
    }
    // Draw3D fills these fields directly after construction. Setting one later does not repaint
    // the item by itself.
    QFont LabelFont, TitleFont, LegendFont;
    QColor LabelColour = Qt::black, TitleColour = Qt::black, LegendColour = Qt::black, LineColour = Qt::black;
    QString BottomTitle, LeftTitle;
    bool ShowCategoryLabels = true;
    bool Horizontal = false;
    std::vector<Entry> Legend;

    // The item has no size of its own: it covers the plot area, and paint asks for that area again
    // each time, so the drawing follows the chart's layout.
    QRectF boundingRect() const override { return chart_->plotArea(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF area = chart_->plotArea();
        // Below 40 pixels there is no room for labels and drawing. The test for empty faces is
        // also needed by LastWall, which takes the first face without checking.
        if (scene_.Faces.empty() || area.width() < 40 || area.height() < 40) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF labelMetrics(LabelFont), titleMetrics(TitleFont), legendMetrics(LegendFont);
        // Room around the drawing for the labels, the titles and the legend.
        double legendWidth = 0;
        for (const Entry& e : Legend)
            legendWidth = std::max(legendWidth, legendMetrics.horizontalAdvance(e.Text));
        // The extra width pays for the colour box and the gaps. With a widest text of 60 and a
        // font height of 15 the column is 60 + 15 + 24 = 99 pixels; the box takes 12 and the gaps
        // 14, leaving 73 for the text. The column may take a third of the area at most, and longer
        // texts are then shortened with dots.
        if (!Legend.empty())
            legendWidth = std::min(area.width() / 3, legendWidth + legendMetrics.height() + 24);
        // Labels beside the drawing (values, or the categories of horizontal
        // bars) and under it (the categories, or the values of horizontal bars).
        auto beside = [this](const Label3D& l) { return l.ValueLabel != Horizontal; };
        const double lineHeight = labelMetrics.height();
        double sideWidth = 0;
        for (const Label3D& l : scene_.Labels)
            if (beside(l))
                sideWidth = std::max(sideWidth, labelMetrics.horizontalAdvance(FromCp1252(l.Text)));
        // Category names can be long, so they get at most 28 percent of the width and wrap inside
        // it. Value labels at the side are not limited.
        if (Horizontal) sideWidth = std::min(sideWidth, area.width() * 0.28);
        // Categories under the drawing may wrap over up to four lines, whereas values under
        // horizontal bars need only one.
        const double underHeight = Horizontal ? 1.5 * lineHeight : 4 * lineHeight;
        // The left margin is the label width plus 12, and the title's height plus 6 if there is
        // one: labels of 40 and a title of 18 give 76 pixels. A pie has neither labels at the side
        // nor axis titles, so 8 pixels are enough.
        QRectF room = area.adjusted(
            pie_ ? 8 : sideWidth + 12 + (LeftTitle.isEmpty() ? 0 : titleMetrics.height() + 6), 8,
            -(legendWidth + 8),
            -(pie_ ? 8 : underHeight + 8 + (BottomTitle.isEmpty() ? 0 : titleMetrics.height() + 6)));
        // On a small chart the margins can use up the area or even turn the rectangle inside out.
        // Falling back to the whole area keeps both scale factors positive, at the price of labels
        // overlapping the drawing.
        if (room.width() < 20 || room.height() < 20) room = area;
        // Fit the drawing: a pie keeps its shape, the others fill the room.
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        // The limits start reversed, so the first corner replaces both the minimum and the
        // maximum.
        for (const Face3D& f : scene_.Faces)
            for (const Vec2& c : f.Corners) {
                minX = std::min(minX, c.X);
                maxX = std::max(maxX, c.X);
                minY = std::min(minY, c.Y);
                maxY = std::max(maxY, c.Y);
            }
        // The tiny lower limit avoids a division by zero when the corners have no extent in one
        // direction.
        double sx = room.width() / std::max(1e-9, maxX - minX),
               sy = room.height() / std::max(1e-9, maxY - minY);
        if (pie_) sx = sy = std::min(sx, sy);
        // Puts the middle of the scene in the middle of the room. The vertical sign is reversed
        // because scene heights grow upwards and painter coordinates downwards: with heights 0 to
        // 2, sy = 100 and a room centre at 150, the origin is 250, so height 0 lands at 250 and
        // height 2 at 50.
        const QPointF origin(room.center().x() - (minX + maxX) / 2 * sx,
                             room.center().y() + (minY + maxY) / 2 * sy);
        auto at = [&](Vec2 v) { return QPointF(origin.x() + v.X * sx, origin.y() - v.Y * sy); };

        const QPen edge(LineColour.isValid() ? LineColour : QColor(Qt::black), 0.8);
        // There is no depth test: a later face simply covers an earlier one, so the scene's order
        // must be kept.
        for (const Face3D& f : scene_.Faces) {
            QPolygonF polygon;
            for (const Vec2& c : f.Corners)
                polygon << at(c);
            QBrush b = brush_(f);
            // Only solid colours are shaded, lighter on top and darker on the sides and on unlit
            // ribbon faces. Pattern brushes keep their colour.
            if (b.style() == Qt::SolidPattern) {
                QColor c = b.color();
                if (f.Kind == FaceKind::Top) c = c.lighter(125);
                if (f.Kind == FaceKind::Side || (f.Kind == FaceKind::Ribbon && !f.Lit)) c = c.darker(135);
                b.setColor(c);
            }
            // The side faces of a pie are outlined in their own colour, so that no dark line shows
            // where two of them meet.
            painter->setPen(f.Kind == FaceKind::Side && pie_ ? QPen(b.color(), 0.8) : edge);
            painter->setBrush(b);
            painter->drawPolygon(polygon);
            // The grid lies on the walls, under the bars.
            if (f.Point < 0 && &f == &LastWall()) DrawGrid(painter, at);
        }
        // Labels are drawn after the last face, so no bar or slice can hide them.
        painter->setFont(LabelFont);
        painter->setPen(LabelColour);
        const double slot = CategorySlot(at);
        for (const Label3D& l : scene_.Labels) {
            const QString text = FromCp1252(l.Text);
            const QPointF p = at(l.At);
            // This switches off category labels alone; value labels are still drawn.
            if (!l.ValueLabel && !ShowCategoryLabels) continue;
            if (pie_) {
                // On a patterned slice a label stands on a plain box of its own.
                const QRectF box(p.x() - 60, p.y() - lineHeight / 2, 120, lineHeight);
                // The wide box only centres the text. The painter measures where the text will
                // really fall, and 3 pixels at the sides and 1 above and below are added as a
                // border.
                const QRectF tight = painter->boundingRect(box, Qt::AlignCenter, text).adjusted(-3, -1, 3, 1);
                // The plain box needs no pen and a white brush; restoring afterwards brings back
                // the label colour for the text.
                painter->save();
                painter->setPen(Qt::NoPen);
                painter->setBrush(QColor(255, 255, 255, 230));
                painter->drawRoundedRect(tight, 3, 3);
                painter->restore();
                painter->drawText(box, Qt::AlignCenter, text);
            } else if (beside(l)) {
                // Categories of horizontal bars take as many lines as their slot holds.
                const double h = l.ValueLabel
                                     ? lineHeight
                                     : std::max(lineHeight, std::floor(slot / lineHeight) * lineHeight);
                // A slot of 50 pixels and lines of 15 give a height of 45, room for three lines. A
                // slot smaller than one line still gets one line.
                painter->drawText(QRectF(p.x() - sideWidth - 8, p.y() - h / 2, sideWidth, h),
                                  Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap, text);
            } else {
                // Value labels get a fixed 80 pixels around their point, categories the distance
                // to their neighbour but never less than 30, so that wrapping still has some width
                // to work with.
                const double w = l.ValueLabel ? 80 : std::max(slot, 30.0);
                painter->drawText(QRectF(p.x() - w / 2, p.y() + 4, w, underHeight),
                                  Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
            }
        }
        painter->setFont(TitleFont);
        painter->setPen(TitleColour);
        if (!BottomTitle.isEmpty())
            painter->drawText(QRectF(room.left(), area.bottom() - titleMetrics.height() - 2, room.width(),
                                     titleMetrics.height()),
                              Qt::AlignCenter, BottomTitle);
        if (!LeftTitle.isEmpty()) {
            // The turn makes local x run up the screen and local y to the right. A rectangle from
            // minus the title height to 0 therefore fills the strip from the area's left edge to
            // one title height inside it, and its width is the height of the room.
            painter->save();
            painter->translate(area.left() + titleMetrics.height(), room.center().y());
            painter->rotate(-90);
            painter->drawText(
                QRectF(-room.height() / 2, -titleMetrics.height(), room.height(), titleMetrics.height()),
                Qt::AlignCenter, LeftTitle);
            painter->restore();
        }
        painter->setFont(LegendFont);
        double y = room.top();
        const double box = legendMetrics.height() * 0.8;
        for (const Entry& e : Legend) {
            // The column starts 8 pixels inside the strip that was kept free of the drawing by the
            // right margin of room.
            const double x = area.right() - legendWidth + 8;
            painter->setPen(edge);
            painter->setBrush(e.Brush);
            painter->drawRect(QRectF(x, y + (legendMetrics.height() - box) / 2, box, box));
            painter->setPen(LegendColour);
            // Width for the text is what the box, the 6 pixels after it and the 8 before it leave
            // of the column; the same figure is used for shortening, so the text cannot run past
            // its rectangle.
            painter->drawText(QRectF(x + box + 6, y, legendWidth - box - 14, legendMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              legendMetrics.elidedText(e.Text, Qt::ElideRight, legendWidth - box - 14));
            y += legendMetrics.height() + 4;
        }
        painter->restore();
    }

    const Scene3D& Scene() const { return scene_; }

private:
    // Faces with a negative Point are scenery and not data. paint compares addresses with the
    // result, so the grid is drawn exactly once, after the last such face and before the faces
    // that follow it. The list must not be empty.
    const Face3D& LastWall() const {
        const Face3D* last = &scene_.Faces.front();
        for (const Face3D& f : scene_.Faces)
            if (f.Point < 0) last = &f;
        return *last;
    }
    template <class At> void DrawGrid(QPainter* painter, At at) const {
        // Changes the painter's pen without restoring it, which works because paint sets the pen
        // again for each face and before the labels.
        painter->setPen(QPen(QColor(0x90, 0x90, 0x90), 0.6));
        for (const Line3D& l : scene_.GridLines)
            painter->drawLine(at(l.From), at(l.To));
    }
    // The distance between neighbouring category labels on the picture.
    template <class At> double CategorySlot(At at) const {
        // Measures only the first two category labels and so relies on even spacing. Labels at x =
        // 100 and x = 160 give 60 less a gap of 4, that is 56 pixels.
        std::vector<QPointF> points;
        for (const Label3D& l : scene_.Labels)
            if (!l.ValueLabel) points.push_back(at(l.At));
        // With one category there is no neighbour to measure against, so a wide fixed slot is
        // used.
        if (points.size() < 2) return 200;
        const QPointF d = points[1] - points[0];
        return std::abs(Horizontal ? d.y() : d.x()) - 4;
    }

    // Not owned: this is the parent item, kept with its own type so that plotArea can be asked.
    QChart* chart_;
    Scene3D scene_;
    std::function<QBrush(const Face3D&)> brush_;
    bool pie_;
};

} // namespace

// Reads the look of charts from the settings. Sizes of zero or less count as not set and get the
// defaults here, so a LegendSize of 0, which hides the legend in Redraw and Draw3D, cannot come
// from this function.
ChartLook ChartLookFromSettings() {
    const SettingsValues& s = Settings();
    ChartLook look;
    look.LegendPosition = s.GraphLegendPosition;
    look.LegendSize = s.GraphLegendSize > 0 ? s.GraphLegendSize : 100;
    look.LegendStyle = s.GraphBackgroundLegendStyle;
    look.Title = {s.GraphTitleFontName, s.GraphTitleFontSize > 0 ? s.GraphTitleFontSize : 98,
                  s.GraphTitleFontStyle, s.GraphTitleForeground};
    look.OtherTitles = {s.GraphOtherTitlesFontName,
                        s.GraphOtherTitlesFontSize > 0 ? s.GraphOtherTitlesFontSize : 70,
                        s.GraphOtherTitlesFontStyle, s.GraphOtherTitlesForeground};
    look.Labels = {s.GraphLabelsFontName, s.GraphLabelsFontSize > 0 ? s.GraphLabelsFontSize : 63,
                   s.GraphLabelsFontStyle, s.GraphLabelsForeground};
    look.Legend = {s.GraphLegendFontName, s.GraphLegendFontSize > 0 ? s.GraphLegendFontSize : 63,
                   s.GraphLegendFontStyle, s.GraphLegendForeground};
    // Only codes 1 to 255 fit a single character; 0, 300 or a negative number gives the bar
    // character. ChartText undoes the possible sign of codes above 127 with its cast.
    look.NewLine =
        s.GraphNewLineChar > 0 && s.GraphNewLineChar < 256 ? static_cast<char>(s.GraphNewLineChar) : '|';
    return look;
}

// Builds the widgets and menus first, then copies the print settings, then lists the graphs and
// shows one. That order is needed because ShowGraph and ClearGraph use the caption, the list and
// the view.
ChartWindow::ChartWindow(std::string graphFilePath, QWidget* parent, bool batchRun)
    : QDialog(parent), graphFilePath_(std::move(graphFilePath)) {
    setWindowTitle("Graphics");
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MenuBar = new QMenuBar(this);
    layout->setMenuBar(MenuBar);
    PanelControl = new QWidget(this);
    auto* panel = new QHBoxLayout(PanelControl);
    cboGraphType = new QComboBox(PanelControl);
    cboGraphType->setMinimumWidth(360);
    panel->addWidget(cboGraphType);
    panel->addStretch(1);
    layout->addWidget(PanelControl);
    mdiGraph = new QFrame(this);
    mdiGraph->setFrameShape(QFrame::StyledPanel);
    auto* graphLayout = new QVBoxLayout(mdiGraph);
    // The handle for dragging the chart panel: a caption strip with the
    // graph's name, in the window's own colours, not a bar of selection colour.
    mdiGraphMover = new QFrame(mdiGraph);
    mdiGraphMover->setFixedHeight(22);
    mdiGraphMover->setFrameShape(QFrame::StyledPanel);
    mdiGraphMover->setAutoFillBackground(true);
    mdiGraphMover->setBackgroundRole(QPalette::Button);
    moverCaption_ = new QLabel(mdiGraphMover);
    // Without this the label would take the mouse presses itself, and the event filter on the
    // strip around it would not see the start of a drag.
    moverCaption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* moverLayout = new QHBoxLayout(mdiGraphMover);
    moverLayout->setContentsMargins(6, 0, 6, 0);
    moverLayout->addWidget(moverCaption_, 1);
    mdiGraphMover->setToolTip("Drag to move the chart");
    graObject = new QChartView(mdiGraph);
    graObject->setRenderHint(QPainter::Antialiasing);
    // Keeps the view readable inside the panel, which ResizeGraphicsForm may make as small as 320
    // by 240.
    graObject->setMinimumSize(480, 360);
    graphLayout->addWidget(mdiGraphMover);
    graphLayout->addWidget(graObject, 1);
    // The chart panel is placed by hand (ResizeGraphicsForm) so that it can be dragged.
    layout->addStretch(1);
    // The strip is a plain QFrame, so the window watches its mouse events in eventFilter instead
    // of deriving a class for it.
    mdiGraphMover->installEventFilter(this);
    mdiGraphMover->setCursor(Qt::SizeAllCursor);

    QMenu* file = MenuBar->addMenu("&File");
    file->addAction("&Load", this, &ChartWindow::FileLoad);
    file->addAction("&Save", this, &ChartWindow::FileSave);
    file->addAction("Save &Delimited File", this, &ChartWindow::FileSaveDelimited);
    file->addAction("Save &Graph Image", this, &ChartWindow::FileSaveImage);
    file->addAction("Print Set&up...", this, &ChartWindow::EditPrintSetup);
    file->addAction("&Print", QKeySequence::Print, this, &ChartWindow::FilePrint);
    // Exit closes with the same accepted result as CopyGraphToReport. The dialog's result
    // therefore does not tell whether a graph was copied; copiedToReport_ does.
    file->addAction("E&xit", this, &QDialog::accept);
    QMenu* edit = MenuBar->addMenu("&Edit");
    edit->addAction("&Labels && Legend", this, &ChartWindow::EditLabels);
    edit->addAction("Creation &Settings", this, &ChartWindow::EditCreationSettings);
    edit->addAction("Copy Graph To &Report", this, &ChartWindow::CopyGraphToReport);
    edit->addAction("&Copy Graph To Clipboard", this, [this] {
        // Picture renders the view as drawn, so the copy includes the title and legend at the
        // current window size, or larger if the view is small.
        QApplication::clipboard()->setImage(Picture());
        ShowMessage("Graph was copied to the clipboard.", "", kStylePlain);
    });
    edit->addAction("Copy &Data To Clipboard", this, [this] {
        // The data comes from model_ and not from the drawing, with tabs as delimiters and the
        // same quoting setting that SaveDelimited uses.
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(
            FromCp1252(MakeDelimitedData(model_, '\t', Settings().QuoteAlphaFields != 0, false)));
        ShowMessage("Data was copied to the clipboard.", "", kStylePlain);
    });
    edit->addAction("C&lear Graph", this, &ChartWindow::ClearGraph);
    QMenu* help = MenuBar->addMenu("&Help");
    help->addAction("&Contents", QKeySequence(Qt::Key_F1), this, [] { ShowHelpContext(kChartWindowHelp); });
    SetWindowHelp(this, kChartWindowHelp);
    help->addAction("&Search for Help On...", this,
                    [] { HelpWindow::Instance()->ShowSearch(PathToQt(JoinPath(ProgramFolder(), "help"))); });
    help->addAction("&About Orvalis", this, [this] { ShowAboutBox(this); });

    // Opening: the working copies of the print settings, then the graphs.
    const SettingsValues& s = Settings();
    // print_ is filled from the settings at opening, whereas ShowGraph reads look_ again for each
    // graph.
    print_.PrinterName = s.PrinterName;
    // Orientation 2 makes PrintChart leave the printer's own orientation alone, so a batch run
    // ignores the saved choice.
    print_.Orientation = batchRun ? 2 : s.GraphOrientation;
    print_.FitToPage = s.GraphFitToPage != 0;
    print_.LeftMargin = s.GraphLeftMargin;
    print_.TopMargin = s.GraphTopMargin;
    // A width or height of zero or less would give an empty print, so 6 by 4 inches is used
    // instead.
    print_.Width = s.GraphWidth > 0 ? s.GraphWidth : 6;
    print_.Height = s.GraphHeight > 0 ? s.GraphHeight : 4;
    print_.ForegroundColor = s.GraphForegroundColor;
    print_.BackgroundColor = s.GraphBackgroundColor;
    print_.Palette = s.GraphPalette;
    print_.PrintStyle = s.GraphPrintStyle;
    look_ = ChartLookFromSettings();

    const GraphList list = ScanPredefinedGraphs(graphFilePath_);
    // A readable file without any graph counts as invalid too, because the clamp below needs at
    // least one entry in the list.
    graphFileValid_ = list.Valid && !list.Names.empty();
    if (!list.Error.empty()) ShowMessage(list.Error, "", kStylePlain);
    for (const std::string& name : list.Names)
        cboGraphType->addItem(FromCp1252(name));
    // Without graphs the list is hidden and an empty chart shown, but the window stays usable: a
    // chart file can still be loaded from the menu.
    if (!graphFileValid_) {
        PanelControl->hide();
        ClearGraph();
    } else {
        // A remembered index of 5 in a file with three graphs becomes 2, the last one.
        const int index = std::clamp(SelectedGraphIndex(), 0, cboGraphType->count() - 1);
        cboGraphType->setCurrentIndex(index);
        ShowGraph(index);
    }
    // The activated signal comes only from the user's choice and not from setCurrentIndex, so
    // ShowGraph can set the list itself without being called a second time.
    connect(cboGraphType, &QComboBox::activated, this, &ChartWindow::ShowGraph);
    resize(1100, 700);
}

// Places the panel by hand with 10 pixels at the sides. It runs on each resize and show, so
// resizing the window also brings a dragged panel back to its standard place.
void ChartWindow::ResizeGraphicsForm() {
    // The chart panel: below the list, across the window, down to the bottom.
    const int top =
        PanelControl->isVisible() ? PanelControl->geometry().bottom() + 12 : MenuBar->height() + 12;
    // A window 1100 pixels wide gives a panel of 1080. In a very small window the panel keeps 320
    // by 240 and runs past the edge instead of shrinking further.
    mdiGraph->setGeometry(10, top, std::max(320, width() - 20), std::max(240, height() - top - 10));
    mdiGraph->raise();
}

void ChartWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ResizeGraphicsForm();
}

void ChartWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Before the window is shown the list reports itself as not visible, and the panel would be
    // placed directly under the menu. By the time of this event the list is visible and its height
    // counts.
    ResizeGraphicsForm();
}

bool ChartWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mdiGraphMover) {
        // The cast is made for any event, but the pointer is read only after the type has been
        // found to be a mouse press or release.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            dragging_ = true;
            // Adding the strip's position turns the point into panel coordinates. A press at (30,
            // 10) on a strip at (9, 9) is remembered as (39, 19).
            grab_ = mouse->position().toPoint() + mdiGraphMover->pos();
            return true;
        }
        // The panel does not follow the pointer during the drag; it moves once, when the button is
        // let go. The flag ignores releases that had no press on the strip.
        if (event->type() == QEvent::MouseButtonRelease && dragging_) {
            dragging_ = false;
            // The grabbed point goes under the pointer, inside the window.
            const QPoint at = mdiGraphMover->mapTo(this, mouse->position().toPoint());
            // Both points are measured from a top-left corner, the window's and the panel's, so
            // their difference is the panel's new place: a release at (239, 119) with a grab at
            // (39, 19) puts it at (200, 100).
            QPoint place = at - grab_;
            // Sideways the whole panel stays in the window, so a panel of 1080 in a window of 1100
            // can move between 0 and 20. The inner maximum keeps the range valid when the panel is
            // wider than the window.
            place.setX(std::clamp(place.x(), 0, std::max(0, width() - mdiGraph->width())));
            // Downwards only the top 40 pixels have to stay inside, enough to leave the strip
            // within reach for the next drag.
            place.setY(std::clamp(place.y(), 0, std::max(0, height() - 40)));
            mdiGraph->move(place);
            mdiGraph->raise();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

ChartWindow::~ChartWindow() = default;

QChart* ChartWindow::Chart() const {
    return graObject->chart();
}

// Makes one graph of the file current: it remembers the index, brings the list into step, reads
// the data and draws. The constructor and the list both come through here.
void ChartWindow::ShowGraph(int index) {
    SelectedGraphIndex() = index;
    if (cboGraphType->currentIndex() != index) cboGraphType->setCurrentIndex(index);
    const GraphRead read = ReadPlotData(graphFilePath_, index, Settings().GraphBarTop100Pct != 0);
    if (!read.Error.empty()) ShowMessage(read.Error, "", kStylePlain);
    // The model is replaced even after an error message, so the earlier graph does not stay on
    // screen under the new graph's entry.
    model_ = read.Chart;
    // Reading the look again drops a legend position that LoadChartFile took from a chart file; it
    // applied to that chart only.
    look_ = ChartLookFromSettings();
    moverCaption_->setText(FromCp1252(model_.Name));
    Redraw();
}

// Empties the model as well as the view, so that saving or copying data afterwards does not write
// out a graph that is no longer shown.
void ChartWindow::ClearGraph() {
    model_ = ChartModel{};
    moverCaption_->clear();
    auto* chart = new QChart;
    chart->setTitle("Orvalis");
    graObject->setChart(chart);
}

// Builds a whole new chart instead of changing the old one: title and frame, then the series with
// their axes, then the legend. The view receives it at the end, by one of two exits. A model
// without points or series gives a chart with only its title and frame.
void ChartWindow::Redraw() {
    const ChartModel& m = model_;
    const char nl = look_.NewLine;
    auto* chart = new QChart;
    // Escaping comes before the tags are put in, or the tags would be escaped too. With the bar as
    // separator, A<B|C turns into A&lt;B<br>C. A title of one line is passed on without escaping.
    QString title = ChartText(m.Title, nl);
    // A title of several lines is drawn as rich text with its line breaks.
    if (title.contains('\n')) title = title.toHtmlEscaped().replace('\n', "<br>");
    // A pie has no axis to carry the bottom title: it becomes the title.
    if (title.isEmpty() && (m.GraphType == 1 || m.GraphType == 2)) title = ChartText(m.BottomTitle, nl);
    chart->setTitle(title);
    chart->setTitleFont(LookFont(look_.Title));
    chart->setTitleBrush(PaletteColour(look_.Title.Colour));
    chart->setBackgroundBrush(PaletteColour(print_.BackgroundColor));
    const bool border = print_.PrintStyle >= 2;
    chart->setBackgroundPen(border ? QPen(PaletteColour(print_.ForegroundColor), 2) : QPen(Qt::NoPen));
    // Picture and PrintChart may render straight after a redraw, and an animation could be caught
    // halfway.
    chart->setAnimationOptions(QChart::NoAnimation);

    // The legend code below tests scene3D_ to see whether Draw3D ran, so a scene from the graph
    // before must be gone first.
    scene3D_.reset();
    const bool threeD = m.GraphType == 2 || m.GraphType == 4 || m.GraphType == 14;
    if (threeD && m.Points > 0 && m.Series > 0) {
        Draw3D(chart);
    } else if (m.Points > 0 && m.Series > 0) {
        switch (m.GraphType) {
        case 1: { // pies
            auto* series = new QPieSeries;
            // A pie shows the first series only, one slice for each point, with the colour chosen
            // by the point and not by the series.
            for (int p = 0; p < m.Points; ++p) {
                QPieSlice* slice = series->append(LabelOf(m, p, nl), m.Value(p, 0));
                slice->setBrush(SeriesBrush(p, print_));
                slice->setLabelVisible(m.LabelMode == 1);
                slice->setLabelFont(LookFont(look_.Labels));
            }
            chart->addSeries(series);
            break;
        }
        case 8:
        case 9: { // curves and scatter: X-Y points
            const bool scatter = m.GraphType == 9;
            std::vector<QPointF> points;
            // Without X values the points are numbered from 1, so three points stand at 1, 2 and
            // 3. Only the first series is drawn.
            for (int p = 0; p < m.Points; ++p)
                points.emplace_back(m.XY ? m.XValue(p, 0) : p + 1, m.Value(p, 0));
            // A spline joins its points in the order they are added; unsorted X values would make
            // the curve run back on itself. Scattered points are not joined, so their order does
            // not matter.
            if (!scatter)
                std::sort(points.begin(), points.end(), [](auto a, auto b) { return a.x() < b.x(); });
            QXYSeries* series = scatter ? static_cast<QXYSeries*>(new QScatterSeries) : new QSplineSeries;
            for (const QPointF& point : points)
                series->append(point);
            series->setName(SeriesName(m, 0, nl));
            if (scatter) {
                static_cast<QScatterSeries*>(series)->setMarkerSize(8);
                series->setBrush(SeriesBrush(0, print_));
            } else {
                // Only the colour of the brush is used, so with a monochrome print style the curve
                // is dark grey and the fill pattern is lost.
                QPen pen(SeriesBrush(0, print_).color(), Settings().GraphThickLines != 0 ? 3 : 2);
                if (Settings().GraphPatternedLines != 0) pen.setStyle(Qt::DashLine);
                series->setPen(pen);
            }
            // The series and the axes have to belong to the chart before they can be attached to
            // each other, so attachAxis comes last here and in the other cases.
            chart->addSeries(series);
            auto* x = new QValueAxis;
            auto* y = new QValueAxis;
            x->setTitleText(ChartText(m.BottomTitle, nl));
            y->setTitleText(ChartText(m.LeftTitle, nl));
            chart->addAxis(x, Qt::AlignBottom);
            chart->addAxis(y, Qt::AlignLeft);
            series->attachAxis(x);
            series->attachAxis(y);
            StyleAxis(x, look_);
            StyleAxis(y, look_);
            break;
        }
        case 17: { // box and whisker: one box per point from its figures
            // The box takes the first five figures given (by default minimum,
            // quartiles, median and maximum) in order of size: the whiskers end
            // at the outer two, the box spans the next two, the median lies
            // between; figures beyond the fifth and cells no data line set are
            // left out.
            auto* series = new QBoxPlotSeries;
            QStringList labels;
            // Labels are collected for all points before any box is made, because
            // DistinctCategories has to compare each with those before it.
            for (int p = 0; p < m.Points; ++p)
                labels << LabelOf(m, p, nl);
            labels = DistinctCategories(labels);
            for (int p = 0; p < m.Points; ++p) {
                std::vector<double> v;
                for (int s = 0; s < m.Series && v.size() < 5; ++s)
                    if (m.IsGiven(p, s)) v.push_back(m.Value(p, s));
                // A point without figures gets a flat box at zero. This keeps boxes and categories
                // in step, and the reads of the first and last element below need at least one
                // value.
                if (v.empty()) v.push_back(0);
                std::sort(v.begin(), v.end());
                // Five sorted figures give the positions 0, 1, 2, 3 and 4. With fewer, some
                // coincide: three figures give 0, 0, 1, 2 and 2, so the box reaches both ends and
                // has no visible whiskers; a single figure gives a flat line.
                const size_t n = v.size();
                auto* box = new QBoxSet(v.front(), v[n / 4], v[(n - 1) / 2],
                                        v[(3 * n) / 4 < n ? (3 * n) / 4 : n - 1], v.back(), labels[p]);
                box->setBrush(SeriesBrush(p, print_));
                series->append(box);
            }
            chart->addSeries(series);
            auto* categoryAxis = new QBarCategoryAxis;
            categoryAxis->append(labels);
            auto* valueAxis = new QValueAxis;
            categoryAxis->setTitleText(ChartText(m.BottomTitle, nl));
            valueAxis->setTitleText(ChartText(m.LeftTitle, nl));
            chart->addAxis(categoryAxis, Qt::AlignBottom);
            chart->addAxis(valueAxis, Qt::AlignLeft);
            series->attachAxis(categoryAxis);
            series->attachAxis(valueAxis);
            // Rounds the range that the axis took over from the attached series, so it must come
            // after attachAxis.
            valueAxis->applyNiceNumbers();
            StyleAxis(categoryAxis, look_);
            StyleAxis(valueAxis, look_);
            break;
        }
        // Any type number without a case of its own is drawn as bars as well.
        default: { // bars
            const bool horizontal = m.GraphStyle == 1;
            QAbstractBarSeries* series =
                horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
            QStringList categories;
            for (int p = 0; p < m.Points; ++p)
                categories << LabelOf(m, p, nl);
            categories = DistinctCategories(categories);
            // Each set holds one value for each point in the order of the categories, since bars
            // are matched to categories by position alone.
            for (int s = 0; s < m.Series; ++s) {
                auto* set = new QBarSet(SeriesName(m, s, nl));
                for (int p = 0; p < m.Points; ++p)
                    *set << m.Value(p, s);
                set->setBrush(SeriesBrush(s, print_));
                set->setPen(QPen(PaletteColour(print_.ForegroundColor)));
                series->append(set);
            }
            // A histogram's classes touch; other bars stand apart.
            series->setBarWidth(BarFill(m));
            chart->addSeries(series);
            auto* categoryAxis = new QBarCategoryAxis;
            categoryAxis->append(categories);
            auto* valueAxis = new QValueAxis;
            // A fixed axis needs one tick more than it has steps: 0 to 10 in 5 steps takes 6
            // ticks, at 0, 2, 4, 6, 8 and 10. Nice numbers are skipped further down, as they would
            // change this range.
            if (m.FixedValueAxis) {
                valueAxis->setRange(m.AxisMinimum, m.AxisMaximum);
                valueAxis->setTickCount(m.AxisTicks + 1);
            }
            categoryAxis->setTitleText(ChartText(m.BottomTitle, nl));
            valueAxis->setTitleText(ChartText(m.LeftTitle, nl));
            // Horizontal bars swap the sides of the two axes, while the categories stay on the
            // same axis object.
            chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
            chart->addAxis(valueAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
            series->attachAxis(categoryAxis);
            series->attachAxis(valueAxis);
            if (!m.FixedValueAxis) valueAxis->applyNiceNumbers();
            StyleAxis(categoryAxis, look_);
            StyleAxis(valueAxis, look_);
            if (horizontal) {
                // The titles stay with their sides of the chart.
                categoryAxis->setTitleText(ChartText(m.LeftTitle, nl));
                valueAxis->setTitleText(ChartText(m.BottomTitle, nl));
            }
            break;
        }
        }
    }

    QLegend* legend = chart->legend();
    // The painted item draws its own legend, because Qt's legend knows only real series and a
    // painted chart has none.
    if (scene3D_) {
        legend->hide();
        graObject->setChart(chart);
        return;
    }
    legend->setFont(LookFont(look_.Legend));
    legend->setLabelColor(PaletteColour(look_.Legend.Colour));
    // A legend of one unnamed series says nothing.
    bool named = m.GraphType == 1 || m.GraphType == 2;
    for (int i = 0; i < m.Series && !named; ++i)
        named = !SeriesName(m, i, nl).isEmpty();
    // Needs points to show, a legend size above zero and at least one name; pies count as named
    // because their slices carry the labels.
    legend->setVisible(m.Points > 0 && look_.LegendSize > 0 && named);
    legend->setBackgroundVisible(look_.LegendStyle != 0);
    if (look_.LegendStyle != 0) {
        legend->setBrush(QBrush(Qt::white));
        legend->setPen(QPen(look_.LegendStyle == 4 ? QColor(Qt::gray) : QColor(Qt::black),
                            look_.LegendStyle == 2 || look_.LegendStyle == 3 ? 2 : 1));
    }
    // A copy is taken for the placing function below, which runs again later, when look_ may
    // already belong to another graph.
    const int position = look_.LegendPosition;
    // Positions run counter-clockwise from 0 at the right: 1 is the upper right corner, 2 the top,
    // 3 the upper left corner, and so on to 7 at the lower right. Even numbers are sides, odd ones
    // corners.
    switch (position) {
    case 2:
        legend->setAlignment(Qt::AlignTop);
        break;
    case 4:
        legend->setAlignment(Qt::AlignLeft);
        break;
    case 6:
        legend->setAlignment(Qt::AlignBottom);
        break;
    case 1:
    case 3:
    case 5:
    case 7: {
        // Corners: a legend of its own placed in the chart's corner.
        legend->detachFromChart();
        // A detached legend lies over the plot, so it gets a background even with style 0;
        // otherwise bars and grid lines would run through its text.
        legend->setBackgroundVisible(true);
        // Works out size and corner from the current plot area. It captures the chart and the
        // legend as pointers and the position as a copy, since it is called after Redraw has
        // returned.
        auto place = [chart, legend, position] {
            const QRectF area = chart->plotArea();
            // Room for every entry: the widest label beside its marker.
            const QFontMetricsF metrics(legend->font());
            double width = 0;
            const QList<QLegendMarker*> markers = legend->markers();
            for (const QLegendMarker* marker : markers)
                width = std::max(width, metrics.horizontalAdvance(marker->label()));
            // With a widest label of 80, a font height of 15 and three entries, the legend is 80 +
            // 45 + 12 = 137 wide and 3 * 21 + 16 = 79 high. It is cut to the plot area so that it
            // cannot reach outside.
            const QSizeF size =
                QSizeF(width + 3 * metrics.height() + 12, markers.size() * (metrics.height() + 6) + 16)
                    .boundedTo(area.size());
            const double x = position == 1 || position == 7 ? area.right() - size.width() : area.left();
            const double y = position == 1 || position == 3 ? area.top() : area.bottom() - size.height();
            legend->setGeometry(QRectF(QPointF(x, y), size));
            legend->update();
        };
        // The plot area is settled only when the chart is laid out, and changes with each new
        // size, also when a picture or print resizes the view. With the chart as context the
        // connection ends when the chart is deleted.
        QObject::connect(chart, &QChart::plotAreaChanged, chart, place);
        break;
    }
    // Position 0 and any unexpected number put the legend at the right.
    default:
        legend->setAlignment(Qt::AlignRight);
        break;
    }
    graObject->setChart(chart);
}

// Read from the settings at each drawing, so a changed view applies from the next Redraw.
ChartView3D ChartWindow::View3D() const {
    const SettingsValues& s = Settings();
    return ChartView3DFrom(s.GraphTrue3D != 0, s.GraphTrue3DDepth, s.GraphTrue3DElevation,
                           s.GraphTrue3DRotation, s.GraphTrue3DPerspective);
}

// Fills scene3D_ and adds an item that paints it. Redraw calls it only for types 2, 4 and 14 with
// at least one point and series; what is neither pie nor bars is treated as a curve.
void ChartWindow::Draw3D(QChart* chart) {
    const ChartModel& m = model_;
    const char nl = look_.NewLine;
    const ChartView3D view = View3D();
    const bool pie = m.GraphType == 2;
    const bool horizontal = m.GraphType == 4 && m.GraphStyle == 1;
    scene3D_ = pie                ? PieScene3D(m, view)
               : m.GraphType == 4 ? BarScene3D(m, view, horizontal)
                                  : CurveScene3D(m, view);
    // The item keeps the brush function and calls it at each paint, long after this method has
    // returned, so the function holds copies and no reference to the window's state.
    const GraphPrintValues print = print_;
    const int series = m.Series;
    auto brush = [print, pie, series](const Face3D& f) {
        // Faces without a point are floor and walls; they get neutral greys whatever palette or
        // print style is set.
        if (f.Point < 0)
            return QBrush(f.Kind == FaceKind::Floor ? QColor(0xe4, 0xe4, 0xe4) : QColor(0xf2, 0xf2, 0xf2));
        // Pies colour their slices, bars of one series share one colour.
        return SeriesBrush(pie ? f.Point : series == 1 ? 0 : f.Series, print);
    };
    // The item receives a copy of the scene, while scene3D_ stays filled as the sign for Redraw to
    // skip Qt's legend.
    auto* item = new Chart3DItem(chart, *scene3D_, brush, pie);
    item->LabelFont = LookFont(look_.Labels);
    item->LabelColour = PaletteColour(look_.Labels.Colour);
    item->TitleFont = LookFont(look_.OtherTitles);
    item->TitleColour = PaletteColour(look_.OtherTitles.Colour);
    item->LegendFont = LookFont(look_.Legend);
    item->LegendColour = PaletteColour(look_.Legend.Colour);
    item->LineColour = PaletteColour(print_.ForegroundColor);
    // Bars and curves need their category labels as an axis; on a pie they follow the label mode,
    // as on the flat pie.
    item->ShowCategoryLabels = !pie || m.LabelMode == 1;
    item->Horizontal = horizontal;
    if (!pie) {
        // The titles stay with their sides of the chart, as on flat bars.
        item->BottomTitle = ChartText(m.BottomTitle, nl);
        item->LeftTitle = ChartText(m.LeftTitle, nl);
    }
    // The colours here must be chosen by the same rule as in the brush function above, by point
    // for pies and by series otherwise, or the legend would not match the drawing. Series without
    // a name get no entry.
    if (look_.LegendSize > 0) {
        if (pie)
            for (int p = 0; p < m.Points; ++p)
                item->Legend.push_back({SeriesBrush(p, print_), LabelOf(m, p, nl)});
        else
            for (int s = 0; s < m.Series; ++s)
                if (!SeriesName(m, s, nl).isEmpty())
                    item->Legend.push_back(
                        {SeriesBrush(m.Series == 1 ? 0 : s, print_), SeriesName(m, s, nl)});
    }
}

// Renders the view into an image. A width or height of zero or less means the view's own size, but
// at least 640 by 480, so a view of 500 by 400 still gives 640 by 480.
QImage ChartWindow::Picture(int width, int height) {
    const QSize size(width > 0 ? width : std::max(graObject->width(), 640),
                     height > 0 ? height : std::max(graObject->height(), 480));
    QImage image(size, QImage::Format_ARGB32);
    // A new image holds undefined pixels, so it is filled before anything is painted on it.
    image.fill(Qt::white);
    const QSize old = graObject->size();
    // The view is resized instead of scaling its picture, so the chart is laid out afresh and
    // fonts keep their proportions. The old size is put back below.
    graObject->resize(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    graObject->render(&painter);
    painter.end();
    graObject->resize(old);
    return image;
}

// Writes the model's data, not the drawing. The error text is changed only on failure, and the
// last argument is true only for commas.
bool ChartWindow::SaveDelimited(const std::string& path, char delimiter, std::string& error) const {
    const std::string text =
        MakeDelimitedData(model_, delimiter, Settings().QuoteAlphaFields != 0, delimiter == ',');
    const FileResult saved = ReplaceFile(path, text);
    if (!saved) error = saved.Message;
    return static_cast<bool>(saved);
}

bool ChartWindow::SaveImage(const std::string& path, std::string& error) {
    // The picture is made in memory and written through the safe writer: a
    // failed write leaves an earlier picture of that name as it was.
    const QString file = PathToQt(path);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // SVG has a branch of its own because it is painted as a drawing, while the other formats are
    // saved from the pixels of Picture.
    if (file.endsWith(".svg", Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        // The same lower limits as in Picture, so both kinds of file have the same size.
        const QSize size(std::max(graObject->width(), 640), std::max(graObject->height(), 480));
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(cboGraphType->currentText());
        QPainter painter;
        if (!painter.begin(&svg)) {
            error = "The picture file cannot be written.";
            return false;
        }
        const QSize old = graObject->size();
        graObject->resize(size);
        graObject->render(&painter);
        // The generator completes its document when painting ends, so the buffer may be read only
        // after this.
        painter.end();
        graObject->resize(old);
    } else {
        // The format follows the name's ending, as saving by name chooses it.
        const QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
        if (format.isEmpty() || !Picture().save(&buffer, format.constData())) {
            error = "The picture file cannot be written.";
            return false;
        }
    }
    const QByteArray& bytes = buffer.data();
    const FileResult saved =
        ReplaceFile(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!saved) {
        error = "The picture file cannot be written.\r\n\r\n" + saved.Message;
        return false;
    }
    return true;
}

// Writes the model as JSON. LoadChartFile reads the same keys back and compares the array lengths
// with the two counts, so a key changed here must be changed there too. Of the look only the
// legend position is stored; fonts and colours stay with the settings.
bool ChartWindow::SaveChartFile(const std::string& path, std::string& error) const {
    const ChartModel& m = model_;
    QJsonObject o;
    o["format"] = "orvalis-chart";
    o["version"] = 1;
    o["name"] = FromCp1252(m.Name);
    o["type"] = m.GraphType;
    o["style"] = m.GraphStyle;
    o["valueKind"] = m.ValueKind;
    o["grid"] = m.GridStyle;
    o["title"] = FromCp1252(m.Title);
    o["bottomTitle"] = FromCp1252(m.BottomTitle);
    o["leftTitle"] = FromCp1252(m.LeftTitle);
    o["rightTitle"] = FromCp1252(m.RightTitle);
    o["points"] = m.Points;
    o["series"] = m.Series;
    QJsonArray axis, legend, values, xs;
    for (const auto& l : m.AxisLabels)
        axis.append(FromCp1252(l));
    for (const auto& l : m.LegendLabels)
        legend.append(FromCp1252(l));
    for (double v : m.Values)
        values.append(v);
    for (double v : m.XValues)
        xs.append(v);
    o["axisLabels"] = axis;
    o["legendLabels"] = legend;
    o["values"] = values;
    o["xValues"] = xs;
    // Cells that no data line set are also written among the values, as plain numbers. These marks
    // are what lets a loaded box chart leave them out again.
    QJsonArray given;
    for (char g : m.Given)
        given.append(g != 0);
    o["given"] = given;
    o["xy"] = m.XY;
    o["fixedValueAxis"] = m.FixedValueAxis;
    o["axisMinimum"] = m.AxisMinimum;
    o["axisMaximum"] = m.AxisMaximum;
    o["axisTicks"] = m.AxisTicks;
    o["labelMode"] = m.LabelMode;
    o["legendPosition"] = look_.LegendPosition;
    const QByteArray json = QJsonDocument(o).toJson();
    const FileResult saved = ReplaceFile(path, std::string_view(json.constData(), json.size()));
    if (!saved) error = saved.Message;
    return static_cast<bool>(saved);
}

// Reads into a model of its own and replaces model_ only after the last check, so a file that is
// refused leaves the current chart as it was.
bool ChartWindow::LoadChartFile(const std::string& path, std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, &error)) return false;
    QJsonParseError parse;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &parse);
    const QJsonObject o = doc.object();
    // Text that is not JSON gives a null document; JSON that is not an object gives an empty one,
    // whose missing format mark fails the second test.
    if (doc.isNull() || o["format"].toString() != "orvalis-chart") {
        error = "The file is no Orvalis chart file.";
        return false;
    }
    ChartModel m;
    // Must come before the arrays are read: the loops below write by index without resizing, so
    // the model needs its final sizes first. Missing counts are read as 0.
    if (!m.SetCounts(o["points"].toInt(), o["series"].toInt())) {
        error = "The chart file holds no chart.";
        return false;
    }
    const QJsonArray axis = o["axisLabels"].toArray(), legend = o["legendLabels"].toArray();
    const QJsonArray values = o["values"].toArray(), xs = o["xValues"].toArray();
    // Equal lengths are what keeps the loops below inside the model's arrays, so no loop may be
    // moved ahead of this test.
    if (axis.size() != m.Points || legend.size() != m.LegendCount() ||
        values.size() != static_cast<qsizetype>(m.Values.size()) ||
        xs.size() != static_cast<qsizetype>(m.XValues.size())) {
        error = "The chart file is damaged.";
        return false;
    }
    m.Name = ToCp1252(o["name"].toString());
    m.GraphType = static_cast<int16_t>(o["type"].toInt());
    m.GraphStyle = static_cast<int16_t>(o["style"].toInt());
    m.ValueKind = static_cast<int16_t>(o["valueKind"].toInt());
    m.GridStyle = static_cast<int16_t>(o["grid"].toInt());
    m.Title = ToCp1252(o["title"].toString());
    m.BottomTitle = ToCp1252(o["bottomTitle"].toString());
    m.LeftTitle = ToCp1252(o["leftTitle"].toString());
    m.RightTitle = ToCp1252(o["rightTitle"].toString());
    for (qsizetype i = 0; i < axis.size(); ++i)
        m.AxisLabels[i] = ToCp1252(axis[i].toString());
    for (qsizetype i = 0; i < legend.size(); ++i)
        m.LegendLabels[i] = ToCp1252(legend[i].toString());
    for (qsizetype i = 0; i < values.size(); ++i)
        m.Values[i] = values[i].toDouble();
    for (qsizetype i = 0; i < xs.size(); ++i)
        m.XValues[i] = xs[i].toDouble();
    // A file without the marks has every value given.
    const QJsonArray given = o["given"].toArray();
    // Marks of the wrong length are treated like missing ones, since they could not be matched to
    // their cells.
    for (qsizetype i = 0; i < static_cast<qsizetype>(m.Given.size()); ++i)
        m.Given[i] = given.size() == static_cast<qsizetype>(m.Given.size()) ? given[i].toBool() : 1;
    m.XY = o["xy"].toBool();
    m.FixedValueAxis = o["fixedValueAxis"].toBool();
    m.AxisMinimum = o["axisMinimum"].toDouble();
    m.AxisMaximum = o["axisMaximum"].toDouble();
    m.AxisTicks = o["axisTicks"].toInt();
    m.LabelMode = o["labelMode"].toInt();
    LabelHistogramClasses(m);
    // A missing position becomes 0, the right side, and 12 becomes 7. The rest of look_ stays as
    // it is.
    look_.LegendPosition = std::clamp(o["legendPosition"].toInt(), 0, 7);
    model_ = m;
    Redraw();
    return true;
}

// Draws the view on one page, with lengths in inches times the printer's resolution. Orientations
// other than 0 and 1 leave the printer's own; the choice is made before the page size is read
// below, since it swaps width and height.
void ChartWindow::PrintChart(QPrinter& printer) {
    if (print_.Orientation == 0) printer.setPageOrientation(QPageLayout::Portrait);
    if (print_.Orientation == 1) printer.setPageOrientation(QPageLayout::Landscape);
    // Puts the origin at the corner of the paper, so the margins count from the paper's edge and
    // not from the printable area.
    printer.setFullPage(true);
    QPainter painter;
    // If the printer cannot be started the method returns without printing and without a message.
    if (!painter.begin(&printer)) return;
    const double dpi = printer.resolution();
    QRectF target;
    const QRectF page = printer.pageLayout().fullRectPixels(printer.resolution());
    if (print_.FitToPage) {
        // The left margin is used at the right as well and the top margin at the bottom. At 600
        // dots per inch a margin of 0.5 takes 300 dots off each side.
        target = page.adjusted(print_.LeftMargin * dpi, print_.TopMargin * dpi, -print_.LeftMargin * dpi,
                               -print_.TopMargin * dpi);
    } else {
        // The geometry exactly as set, in inches.
        target =
            QRectF(print_.LeftMargin * dpi, print_.TopMargin * dpi, print_.Width * dpi, print_.Height * dpi);
    }
    // The chart is laid out at 96 pixels for each inch, so 6 by 4 inches become 576 by 384, and at
    // least 320 by 240. Rendering keeps these proportions, so with FitToPage the chart may not
    // fill the page in both directions.
    const QSize size(static_cast<int>(print_.Width * 96), static_cast<int>(print_.Height * 96));
    const QSize old = graObject->size();
    graObject->resize(size.expandedTo(QSize(320, 240)));
    graObject->render(&painter, target);
    graObject->resize(old);
    painter.end();
}

// The picture and the flag are set before accept, because closing the dialog hands control back to
// its caller, who can then find both ready.
void ChartWindow::CopyGraphToReport() {
    copied_ = Picture();
    QApplication::clipboard()->setImage(copied_);
    copiedToReport_ = true;
    accept();
}

void ChartWindow::FileSaveDelimited() {
    QString filter;
    const QString path =
        QFileDialog::getSaveFileName(this, "Save", PathToQt(Settings().ProjectPath),
                                     "Tab Delimited (*.txt);;Comma Delimited (*.csv)", &filter);
    if (path.isEmpty()) return;
    // The delimiter follows the kind chosen.
    const char delimiter = filter.startsWith("Comma") ? ',' : '\t';
    std::string error;
    if (!SaveDelimited(PathFromQt(path), delimiter, error)) ShowMessage(error, "Error", kStyleError);
}

void ChartWindow::FileSaveImage() {
    // The chosen filter is not asked for, because SaveImage goes by the ending of the name.
    const QString path =
        QFileDialog::getSaveFileName(this, "Save", PathToQt(Settings().ProjectPath),
                                     "PNG Image (*.png);;JPEG Compliant (*.jpg);;SVG Drawing (*.svg)");
    if (path.isEmpty()) return;
    std::string error;
    if (!SaveImage(PathFromQt(path), error)) ShowMessage(error, "Error", kStyleError);
}

void ChartWindow::FileLoad() {
    const QString path = QFileDialog::getOpenFileName(this, "Load", PathToQt(Settings().ProjectPath),
                                                      "Orvalis Chart (*.orvchart)");
    if (path.isEmpty()) return;
    std::string error;
    // On failure the chart on screen stays, as LoadChartFile changes nothing before its checks
    // have passed.
    if (!LoadChartFile(PathFromQt(path), error)) ShowMessage(error, "Error", kStyleError);
}

void ChartWindow::FileSave() {
    const QString path = QFileDialog::getSaveFileName(this, "Save", PathToQt(Settings().ProjectPath),
                                                      "Orvalis Chart (*.orvchart)");
    if (path.isEmpty()) return;
    std::string error;
    if (!SaveChartFile(PathFromQt(path), error)) ShowMessage(error, "Error", kStyleError);
}

void ChartWindow::FilePrint() {
    // High resolution sets the dots per inch that PrintChart uses for its margins and sizes. No
    // print dialog is shown; the default printer is chosen before the page is laid out.
    QPrinter printer(QPrinter::HighResolution);
    SelectDefaultPrinter(printer);
    PrintChart(printer);
}

void ChartWindow::EditLabels() {
    // The window is passed twice, as the chart to work on and as the parent that the dialog stays
    // in front of.
    GraphText dialog(this, this);
    dialog.exec();
}

void ChartWindow::EditCreationSettings() {
    // No redraw follows here; ShowGraph reads the bar setting when a graph is next chosen.
    GraphLayout dialog(this);
    dialog.exec();
}

void ChartWindow::EditPrintSetup() {
    GraphPrintSetup dialog(this, this);
    dialog.exec();
}
