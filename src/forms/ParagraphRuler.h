#pragma once
// The ruler over a rich-text page (the form page, the results document):
// inches (or centimetres) from the text's left edge, with the current
// paragraph's first-line, left and right indents as markers that can be
// dragged (in steps of a sixteenth of an inch), and its tab stops: a click on
// the ruler sets a left tab there, a tab dragged off the ruler is removed.

#include <QTextBlockFormat>
#include <QWidget>
#include <functional>
#include <vector>

class QTextEdit;

class ParagraphRuler : public QWidget {
    Q_OBJECT
public:
    // `zoom` gives the page's scale (1 at 100 %) for a page laid out at 96
    // units an inch and shown zoomed, whose paragraphs keep their indents at
    // the zoom and their tab stops from the first line's start
    // (document/ParagraphScale.h); without it a unit is a screen pixel.
    // `centimetres` asks for centimetre marks.
    explicit ParagraphRuler(QTextEdit* page, QWidget* parent = nullptr, std::function<double()> zoom = {},
                            std::function<bool()> centimetres = {});

    enum Marker { FirstLine, LeftIndent, RightIndent };
    // Where a marker stands, in the ruler's pixels; where the text's left
    // edge (an indent of 0) is.
    int MarkerX(Marker marker) const;
    int OriginX() const;
    // The right edge of the text (where a right indent of 0 stands).
    int TextRightX() const;
    // The paragraph's tab stops, in the ruler's pixels.
    std::vector<int> TabXs() const;
    double PixelsPerInch() const;
    // The ruler's pixels for one unit of the page's paragraph formats.
    double PixelsPerUnit() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetMarker(Marker marker, int x);
    // Merges a change of the paragraph's own indents or tab stops.
    void Apply(const QTextBlockFormat& change);
    // Moves tab `index` to x; off the ruler (y outside it) it is removed.
    void SetTab(int index, int x, int y);
    // A ruler position snapped to the sixteenth of an inch, in page units.
    double Snapped(int x) const;
    // The page's left edge on the ruler (the text's edge less its margin).
    int PaperX() const;
    QTextEdit* page_;
    std::function<double()> zoom_;
    std::function<bool()> centimetres_;
    int dragging_ = -1;
    int draggingTab_ = -1;
};
