/*
 * Points are sorted from the top down, then walked once while a row counter falls from the top of
 * the map. Points that land on the same row gather in one pending line, and rows passed without a
 * point are counted as the empty lines before the next one. The walk never goes back up, so the
 * sort must come first.
 */
#include "analysis/procedures/components/CharacterMap.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"

bool SortMapPoints(std::vector<MapPoint>& points, const std::function<bool()>& stop) {
    const std::size_t n = points.size();
    for (std::size_t gap = n / 2; gap > 0; gap /= 2)
        for (std::size_t j = 0; j + gap < n; ++j)
            for (std::size_t i = j + 1; i >= 1;) {
                const std::size_t a = i - 1, b = a + gap;
                if (stop && stop()) return false;
                if (points[b].Y <= points[a].Y) break;
                std::swap(points[a], points[b]);
                // The index is unsigned, so this test must come before the subtraction, which
                // would otherwise wrap around.
                if (i <= gap) break;
                i -= gap;
            }
    return true;
}

namespace {

// The range of the values with a twentieth of the span free at each side.
void Range(const std::vector<MapPoint>& points, double MapPoint::*axis, double& low, double& span) {
    double lo = 1e38, hi = -1e38;
    for (const MapPoint& p : points) {
        lo = std::min(lo, p.*axis);
        hi = std::max(hi, p.*axis);
    }
    if (!(hi > lo)) {
        // All at one place: drawn in the middle.
        lo -= 1;
        // A lone value 5 becomes 4 to 6, giving low 3.9 and span 2.2, so the point falls at 0.5.
        hi += 1;
    }
    const double s = hi - lo;
    low = lo - 0.05 * s;
    span = (hi + 0.05 * s) - low;
}

} // namespace

std::vector<MapLine> CharacterMapLines(const std::vector<MapPoint>& sorted, int32_t width, int32_t height,
                                       int32_t lineHeight) {
    std::vector<MapLine> lines;
    if (sorted.empty() || lineHeight <= 0) return lines;
    double xLow = 0, xSpan = 1, yLow = 0, ySpan = 1;
    Range(sorted, &MapPoint::X, xLow, xSpan);
    Range(sorted, &MapPoint::Y, yLow, ySpan);
    const int rows = std::min(height, width) / lineHeight;
    int r = rows;
    int empty = 0;
    MapLine pending;
    const auto flush = [&] {
        if (pending.Marks.empty()) return;
        pending.EmptyLinesBefore = empty;
        lines.push_back(std::move(pending));
        pending = MapLine{};
        empty = 0;
    };
    for (const MapPoint& p : sorted) {
        const double fx = (p.X - xLow) / xSpan;
        const double fy = (p.Y - yLow) / ySpan;
        const int line = static_cast<int>(std::trunc(rows * fy));
        // Leaving a row that holds points prints it and uses up that row, so going from 19 to 17
        // adds one empty line, not two.
        while (r > line) {
            if (!pending.Marks.empty())
                flush();
            else
                ++empty;
            --r;
        }
        // The row counter stays put here, so an overfull row pushes everything below it down by
        // one printed line.
        if (pending.Marks.size() == kMarksPerLine) flush();
        MapMark mark;
        mark.Tab = CLngClamped(width * fx);
        mark.Alignment = mark.Tab > width / 2.0 ? 'r' : 'l';
        mark.Label = p.Label;
        pending.Marks.push_back(std::move(mark));
    }
    flush();
    return lines;
}
