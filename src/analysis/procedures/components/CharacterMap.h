#pragma once
// A map of points drawn as text: every point a "+" on the text line of its
// vertical place and at a tab stop of its horizontal place, its label on the
// side that faces the middle of the page.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MapPoint {
    std::string Label;
    double X = 0, Y = 0;
};

// One point on a printed line: its tab stop (twips from the left margin),
// 'l' (marker first, the label after it) or 'r' (label first, the marker
// ending at the stop), and the label.
struct MapMark {
    int32_t Tab = 0;
    char Alignment = 'l';
    std::string Label;
};

// A printed line of the map, after the empty lines above it.
struct MapLine {
    int EmptyLinesBefore = 0;
    std::vector<MapMark> Marks;
};

// At most this many points on one printed line (the results writer's tab
// stops); more go on to the line below.
inline constexpr std::size_t kMarksPerLine = 14;

// Orders the points by descending Y the way the map takes them (a Shell sort
// with halving gaps: equal values keep the order it leaves). `stop` is asked
// before every comparison; false when it said to stop.
bool SortMapPoints(std::vector<MapPoint>& points, const std::function<bool()>& stop);

// The lines of the map of sorted points on a page `width` twips wide and
// `height` twips high (the map takes no more lines than the width allows),
// lines `lineHeight` apart. The drawn range is 1.1 times the span of the
// points; a span of 0 is drawn as 2 around its value.
std::vector<MapLine> CharacterMapLines(const std::vector<MapPoint>& sorted, int32_t width, int32_t height,
                                       int32_t lineHeight);
