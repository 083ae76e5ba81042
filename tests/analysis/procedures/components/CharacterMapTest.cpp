// Character maps: the order the points are taken in and the lines they land
// on, worked by hand from the placing rule (range 1.1 times the span, lines
// counted down from the top, tab stops across the printable width).

#include "analysis/procedures/components/CharacterMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Labels(const std::vector<MapPoint>& points) {
    std::vector<std::string> labels;
    for (const MapPoint& p : points)
        labels.push_back(p.Label);
    return labels;
}

// Lines as text: "empty|tab alignment label|..." for comparison.
std::vector<std::string> Text(const std::vector<MapLine>& lines) {
    std::vector<std::string> text;
    for (const MapLine& line : lines) {
        std::string t = std::to_string(line.EmptyLinesBefore);
        for (const MapMark& m : line.Marks)
            t += "|" + std::to_string(m.Tab) + m.Alignment + " " + m.Label;
        text.push_back(t);
    }
    return text;
}

TEST(CharacterMapTest, ThreeRowsAndTheOrigin) {
    // 9,360 twips wide, 14,400 high, lines of 240: 39 lines. x runs from
    // -0.55 to 0.55, y from -0.22 to 0.22. Yes: line trunc(39 * 0.42/0.44) = 37,
    // tab 9360 * 1.05/1.1 = 8934.5 -> 8935 (halves to even is 8934? no: 8934.545);
    // origin line 19 (19.5), tab 4680; Maybe and No on line 1, tabs 5531 and 425.
    std::vector<MapPoint> points = {
        {"Yes", 0.5, 0.2}, {"No", -0.5, -0.2}, {"Maybe", 0.1, -0.2}, {"0,0", 0, 0}};
    ASSERT_TRUE(SortMapPoints(points, {}));
    EXPECT_EQ(Labels(points), (std::vector<std::string>{"Yes", "0,0", "Maybe", "No"}));
    EXPECT_EQ(Text(CharacterMapLines(points, 9360, 14400, 240)),
              (std::vector<std::string>{"2|8935r Yes", "17|4680l 0,0", "17|5531r Maybe|425l No"}));
}

TEST(CharacterMapTest, SidesSpansAndCrowdedLines) {
    // The middle of the page is marker first; one twip right of it, label first.
    std::vector<MapPoint> sides = {{"R", 1, 1}, {"M", 0, 0.5}, {"J", 0.0022, 0}, {"L", -1, -1}};
    std::vector<std::string> text = Text(CharacterMapLines(sides, 1000, 1000, 100));
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[1].substr(text[1].find('|')), "|500l M");
    EXPECT_EQ(text[2].substr(text[2].find('|')), "|501r J");

    // Every point at one height: no span to divide by, all on the middle line.
    std::vector<MapPoint> flat = {{"A", -1, 2}, {"B", 1, 2}, {"0,0", 0, 2}};
    const std::vector<MapLine> one = CharacterMapLines(flat, 1000, 2000, 100);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].EmptyLinesBefore, 5);
    EXPECT_EQ(one[0].Marks.size(), 3u);

    // Sixteen points on one line: fourteen, then the rest on the next line.
    std::vector<MapPoint> crowd;
    for (int i = 0; i < 16; ++i)
        crowd.push_back({std::to_string(i), static_cast<double>(i), i == 0 ? 1.0 : 0.0});
    ASSERT_TRUE(SortMapPoints(crowd, {}));
    const std::vector<MapLine> lines = CharacterMapLines(crowd, 10000, 10000, 100);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].Marks.size(), kMarksPerLine);
    EXPECT_EQ(lines[2].Marks.size(), 1u);
    EXPECT_EQ(lines[2].EmptyLinesBefore, 0);
}

TEST(CharacterMapTest, PortraitAndLandscapePages) {
    // The map is no taller than the page is wide: on a portrait page (9,360
    // by 12,960) it takes 9360 / 240 = 39 lines, on a landscape page (12,960
    // by 9,360) 9360 / 240 = 39 as well, the page's own height.
    // The top point lies on line trunc(rows * 1.05 / 1.1), the bottom one on
    // trunc(rows * 0.05 / 1.1): 37 and 1 for 39 lines, 47 and 2 for 50.
    struct Case {
        int32_t width, height;
        int emptyAbove, emptyBetween;
    } cases[] = {{9360, 12960, 2, 35}, {12960, 9360, 2, 35}, {12000, 14400, 3, 44}};
    for (const Case& c : cases) {
        std::vector<MapPoint> points = {{"Top", 0, 1}, {"Bottom", 1, -1}};
        ASSERT_TRUE(SortMapPoints(points, {}));
        const std::vector<MapLine> lines = CharacterMapLines(points, c.width, c.height, 240);
        ASSERT_EQ(lines.size(), 2u) << c.width;
        EXPECT_EQ(lines[0].EmptyLinesBefore, c.emptyAbove) << c.width;
        EXPECT_EQ(lines[1].EmptyLinesBefore, c.emptyBetween) << c.width;
        // Across the page the stops follow the width: the top point on the left.
        EXPECT_EQ(lines[0].Marks[0].Tab, static_cast<int32_t>(std::lround(c.width * 0.05 / 1.1)));
        EXPECT_EQ(lines[1].Marks[0].Alignment, 'r');
    }
}

TEST(CharacterMapTest, StopDuringTheSort) {
    std::vector<MapPoint> points = {{"a", 0, 1}, {"b", 0, 2}, {"c", 0, 3}};
    int asked = 0;
    EXPECT_FALSE(SortMapPoints(points, [&] { return ++asked == 2; }));
    EXPECT_EQ(asked, 2);
}

} // namespace
