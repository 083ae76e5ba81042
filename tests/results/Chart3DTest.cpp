#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "results/Chart3D.h"

namespace {

ChartModel Chart(int points, int series, const std::vector<double>& values) {
    ChartModel m;
    EXPECT_TRUE(m.SetCounts(points, series));
    for (int p = 0; p < points; ++p)
        for (int s = 0; s < series; ++s)
            m.SetValue(p, s, values[static_cast<size_t>(p * series + s)]);
    return m;
}

double Area(const Face3D& f) {
    double a = 0;
    for (size_t i = 0; i < f.Corners.size(); ++i) {
        const Vec2& p = f.Corners[i];
        const Vec2& q = f.Corners[(i + 1) % f.Corners.size()];
        a += p.X * q.Y - q.X * p.Y;
    }
    return std::abs(a) / 2;
}

std::vector<const Face3D*> Faces(const Scene3D& scene, FaceKind kind) {
    std::vector<const Face3D*> out;
    for (const Face3D& f : scene.Faces)
        if (f.Kind == kind && f.Point >= 0) out.push_back(&f);
    return out;
}

TEST(Chart3D, ProjectionTurnsTheWorldAsTheViewSays) {
    const Vec3 centre{0.5, 0.5, 0.5};
    const struct {
        ChartView3D view;
        Vec3 point;
        Vec2 expected;
    } cases[] = {
        // Straight on: depth does not show.
        {{50, 0, 0, 0}, {1, 1, 0}, {0.5, 0.5}},
        {{50, 0, 0, 0}, {1, 1, 1}, {0.5, 0.5}},
        // From above: a far point stands higher.
        {{50, 90, 0, 0}, {0.5, 0.5, 1}, {0, 0.5}},
        {{50, 30, 0, 0}, {0.5, 0.5, 1}, {0, 0.5 * std::sin(30 * M_PI / 180)}},
        // Turned to the right: a far point moves right, the right side shows.
        {{50, 0, 90, 0}, {0.5, 0.5, 1}, {0.5, 0}},
        {{50, 0, 30, 0}, {1, 0.5, 0.5}, {0.5 * std::cos(30 * M_PI / 180), 0}},
    };
    for (const auto& c : cases) {
        const Projection3D eye(c.view, centre);
        const Vec2 p = eye.Project(c.point);
        EXPECT_NEAR(p.X, c.expected.X, 1e-12) << c.view.Elevation << " " << c.view.Rotation;
        EXPECT_NEAR(p.Y, c.expected.Y, 1e-12) << c.view.Elevation << " " << c.view.Rotation;
    }
}

TEST(Chart3D, PerspectiveShrinksWhatIsFar) {
    for (int perspective : {0, 30, 100}) {
        const Projection3D eye({50, 0, 0, perspective}, {0, 0, 0});
        const double nearWidth = eye.Project({1, 0, -0.5}).X - eye.Project({-1, 0, -0.5}).X;
        const double farWidth = eye.Project({1, 0, 0.5}).X - eye.Project({-1, 0, 0.5}).X;
        if (perspective == 0)
            EXPECT_DOUBLE_EQ(nearWidth, farWidth);
        else
            EXPECT_GT(nearWidth, farWidth * 1.01) << perspective;
    }
    const Projection3D mild({50, 0, 0, 10}, {0, 0, 0}), strong({50, 0, 0, 90}, {0, 0, 0});
    auto ratio = [](const Projection3D& e) { return e.Project({1, 0, 0.5}).X / e.Project({1, 0, -0.5}).X; };
    EXPECT_LT(ratio(strong), ratio(mild));
}

TEST(Chart3D, ViewFromSettings) {
    const struct {
        bool true3D;
        int depth, elevation, rotation, perspective;
        ChartView3D expected;
    } cases[] = {
        // Switch off: the fixed oblique view, with the depth asked for.
        {false, 80, 60, -45, 50, {80, 20, 20, 0}},     {false, 0, 60, -45, 50, {50, 20, 20, 0}},
        {true, 50, 30, 30, 0, {50, 30, 30, 0}},        {true, 50, -10, -45, 40, {50, 0, -45, 40}},
        {true, 500, 95, 120, 300, {200, 80, 80, 100}}, {true, 3, 10, -120, -5, {10, 10, -80, 0}},
    };
    for (const auto& c : cases) {
        const ChartView3D v = ChartView3DFrom(c.true3D, c.depth, c.elevation, c.rotation, c.perspective);
        EXPECT_EQ(v.Depth, c.expected.Depth);
        EXPECT_EQ(v.Elevation, c.expected.Elevation);
        EXPECT_EQ(v.Rotation, c.expected.Rotation);
        EXPECT_EQ(v.Perspective, c.expected.Perspective);
    }
}

TEST(Chart3D, NiceValueAxis) {
    const struct {
        double low, high;
        NiceAxis expected;
    } cases[] = {
        {0, 43, {0, 50, 10}}, {0, 40, {0, 40, 10}},   {0, 1, {0, 1, 0.2}},    {-7, 12, {-10, 15, 5}},
        {0, 0, {0, 1, 0.2}},  {0, 101, {0, 120, 20}}, {18, 84, {10, 90, 10}}, {0, 12, {0, 12, 2}},
    };
    for (const auto& c : cases) {
        const NiceAxis a = NiceValueAxis(c.low, c.high);
        EXPECT_NEAR(a.Minimum, c.expected.Minimum, 1e-12) << c.low << ".." << c.high;
        EXPECT_NEAR(a.Maximum, c.expected.Maximum, 1e-12) << c.low << ".." << c.high;
        EXPECT_NEAR(a.Step, c.expected.Step, 1e-12) << c.low << ".." << c.high;
    }
}

// Parallel projection keeps ratios of areas in a plane: the bars' fronts
// stand in the ratio of their values, the pie's tops in that of the shares.
TEST(Chart3D, BarFrontsAreTheValues) {
    const ChartModel m = Chart(3, 1, {10, 20, 40});
    for (bool horizontal : {false, true}) {
        const Scene3D scene = BarScene3D(m, {50, 20, 20, 0}, horizontal);
        EXPECT_DOUBLE_EQ(scene.AxisMinimum, 0);
        EXPECT_DOUBLE_EQ(scene.AxisMaximum, 40);
        std::vector<double> front(3, 0);
        for (const Face3D* f : Faces(scene, FaceKind::Front))
            front[static_cast<size_t>(f->Point)] = Area(*f);
        EXPECT_NEAR(front[1] / front[0], 2, 1e-9) << horizontal;
        EXPECT_NEAR(front[2] / front[0], 4, 1e-9) << horizontal;
        // Depth shows: each bar has its top and one side in view.
        EXPECT_EQ(Faces(scene, FaceKind::Top).size(), 3u);
        EXPECT_EQ(Faces(scene, FaceKind::Side).size(), 3u);
        for (const Face3D* f : Faces(scene, FaceKind::Side))
            EXPECT_GT(Area(*f), 0);
    }
    // Straight on and level, a bar is only its front.
    const Scene3D flat = BarScene3D(m, {50, 0, 0, 0}, false);
    EXPECT_EQ(Faces(flat, FaceKind::Front).size(), 3u);
    EXPECT_TRUE(Faces(flat, FaceKind::Top).empty());
    EXPECT_TRUE(Faces(flat, FaceKind::Side).empty());
}

// Heights are read against the floor: its front edge, and so the foot of
// every bar, lies level across the picture however the chart is turned, and
// equal values stand equally high.
TEST(Chart3D, TheFloorIsLevelAndEqualBarsEquallyHigh) {
    const ChartModel m = Chart(4, 1, {27, 28, 27, 28});
    for (const ChartView3D& view : {ChartView3DFrom(false, 50, 0, 0, 0), ChartView3DFrom(true, 60, 30, 35, 0),
                                    ChartView3DFrom(true, 60, 25, -30, 0)}) {
        const Scene3D scene = BarScene3D(m, view, false);
        std::vector<double> feet(4, 1e9), tops(4, -1e9);
        const auto fronts = Faces(scene, FaceKind::Front);
        ASSERT_EQ(fronts.size(), 4u) << view.Rotation;
        for (const Face3D* f : fronts) {
            const size_t p = static_cast<size_t>(f->Point);
            for (const Vec2& c : f->Corners) {
                feet[p] = std::min(feet[p], c.Y);
                tops[p] = std::max(tops[p], c.Y);
            }
        }
        for (size_t i = 1; i < feet.size(); ++i)
            EXPECT_NEAR(feet[i], feet[0], 1e-12) << view.Rotation;
        EXPECT_NEAR(tops[2], tops[0], 1e-12) << view.Rotation;
        EXPECT_NEAR(tops[3], tops[1], 1e-12) << view.Rotation;
        EXPECT_GT(tops[1], tops[0]) << view.Rotation;
    }
}

// A histogram's bars touch in three dimensions too.
TEST(Chart3D, HistogramBarsTouch) {
    ChartModel m = Chart(3, 1, {4, 9, 2});
    m.Name = "Histogram: Age";
    m.GraphType = 4;
    m.AxisLabels = {"18", "", "84"};
    LabelHistogramClasses(m);
    ASSERT_TRUE(m.Histogram);
    const Scene3D scene = BarScene3D(m, ChartView3DFrom(false, 50, 0, 0, 0), false);
    std::vector<std::pair<double, double>> spans(3);
    for (const Face3D* f : Faces(scene, FaceKind::Front)) {
        double left = 1e9, right = -1e9;
        for (const Vec2& c : f->Corners) {
            left = std::min(left, c.X);
            right = std::max(right, c.X);
        }
        spans[static_cast<size_t>(f->Point)] = {left, right};
    }
    EXPECT_NEAR(spans[1].first, spans[0].second, 1e-12);
    EXPECT_NEAR(spans[2].first, spans[1].second, 1e-12);
    int categories = 0;
    for (const Label3D& l : scene.Labels) {
        if (!l.ValueLabel) {
            EXPECT_EQ(l.Text, m.ClassLabels[static_cast<size_t>(categories++)]);
        }
    }
    EXPECT_EQ(categories, 3);
}

TEST(Chart3D, BarsArePaintedFarthestFirst) {
    // Two series of four points: the eye on the right sees the left bars as
    // farther, the eye on the left the right ones.
    const ChartModel m = Chart(4, 2, {5, 6, 7, 8, 9, 10, 11, 12});
    for (int rotation : {30, -30}) {
        const Scene3D scene = BarScene3D(m, {60, 25, rotation, 40}, false);
        std::vector<int> order;
        bool wallsFirst = true, barSeen = false;
        for (const Face3D& f : scene.Faces) {
            if (f.Point < 0) {
                wallsFirst = wallsFirst && !barSeen;
                continue;
            }
            barSeen = true;
            const int bar = f.Point * 2 + f.Series;
            if (order.empty() || order.back() != bar) order.push_back(bar);
        }
        EXPECT_TRUE(wallsFirst);
        ASSERT_EQ(order.size(), 8u);
        for (size_t i = 1; i < order.size(); ++i)
            if (rotation > 0)
                EXPECT_LT(order[i - 1], order[i]);
            else
                EXPECT_GT(order[i - 1], order[i]);
        // The side seen is the one towards the eye.
        const Face3D* side = Faces(scene, FaceKind::Side).front();
        const Face3D* front = nullptr;
        for (const Face3D* f : Faces(scene, FaceKind::Front))
            if (f->Point == side->Point && f->Series == side->Series) front = f;
        ASSERT_NE(front, nullptr);
        double sideX = 0, frontX = 0;
        for (const Vec2& c : side->Corners)
            sideX += c.X / static_cast<double>(side->Corners.size());
        for (const Vec2& c : front->Corners)
            frontX += c.X / static_cast<double>(front->Corners.size());
        if (rotation > 0)
            EXPECT_GT(sideX, frontX);
        else
            EXPECT_LT(sideX, frontX);
    }
}

TEST(Chart3D, NegativeBarsHangBelowZeroAndFixedAxesStay) {
    const Scene3D scene = BarScene3D(Chart(2, 1, {-5, 10}), {50, 0, 0, 0}, false);
    EXPECT_DOUBLE_EQ(scene.AxisMinimum, -5);
    EXPECT_DOUBLE_EQ(scene.AxisMaximum, 10);
    const auto fronts = Faces(scene, FaceKind::Front);
    ASSERT_EQ(fronts.size(), 2u);
    EXPECT_NEAR(Area(*fronts[1]) / Area(*fronts[0]), 2, 1e-9);

    ChartModel percent = Chart(2, 1, {25, 50});
    percent.FixedValueAxis = true;
    percent.AxisMinimum = 0;
    percent.AxisMaximum = 100;
    percent.AxisTicks = 10;
    const Scene3D fixed = BarScene3D(percent, {50, 0, 0, 0}, false);
    EXPECT_DOUBLE_EQ(fixed.AxisMaximum, 100);
    int valueLabels = 0;
    for (const Label3D& l : fixed.Labels)
        valueLabels += l.ValueLabel;
    EXPECT_EQ(valueLabels, 11);
    // A bar of 50 reaches half way up the walls.
    double top = -1e9, bottom = 1e9;
    for (const Vec2& c : Faces(fixed, FaceKind::Front)[1]->Corners) {
        top = std::max(top, c.Y);
        bottom = std::min(bottom, c.Y);
    }
    EXPECT_NEAR(top - bottom, 0.5, 1e-12);
}

TEST(Chart3D, PieTopsAreTheShares) {
    // A zero and a negative slice take no room.
    const ChartModel m = Chart(5, 1, {1, 2, 3, 0, -1});
    const Scene3D scene = PieScene3D(m, {50, 30, 10, 0});
    const auto tops = Faces(scene, FaceKind::Top);
    ASSERT_EQ(tops.size(), 3u);
    double total = 0;
    for (const Face3D* f : tops)
        total += Area(*f);
    const double shares[] = {1.0 / 6, 2.0 / 6, 3.0 / 6};
    for (const Face3D* f : tops)
        EXPECT_NEAR(Area(*f) / total, shares[f->Point], 2e-3) << f->Point;
    // The rim shows, and only its near half: every wall comes before the tops.
    const auto walls = Faces(scene, FaceKind::Side);
    EXPECT_FALSE(walls.empty());
    EXPECT_LT(walls.size(), 96u);
    bool topSeen = false;
    for (const Face3D& f : scene.Faces) {
        if (f.Kind == FaceKind::Top) topSeen = true;
        if (f.Kind == FaceKind::Side) {
            EXPECT_FALSE(topSeen);
        }
    }
    EXPECT_TRUE(PieScene3D(Chart(2, 1, {0, 0}), {}).Faces.empty());
}

TEST(Chart3D, CurveIsARibbonInOrderOfX) {
    ChartModel m = Chart(4, 1, {3, 1, 4, 2});
    m.XY = true;
    const double xs[] = {30, 10, 40, 20};
    for (int p = 0; p < 4; ++p)
        m.SetXValue(p, 0, xs[p]);
    const Scene3D scene = CurveScene3D(m, {50, 30, 25, 0});
    const auto ribbon = Faces(scene, FaceKind::Ribbon);
    ASSERT_EQ(ribbon.size(), 3u);
    // Sorted by X: the segments run 10-20, 20-30, 30-40 left to right, and
    // seen from the right the leftmost is farthest, so painted first.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ribbon[i]->Point, static_cast<int>(i));
    // Seen from above, the rising segment shows its upper side.
    EXPECT_TRUE(ribbon[0]->Lit);
    int xLabels = 0;
    for (const Label3D& l : scene.Labels)
        if (!l.ValueLabel) ++xLabels;
    EXPECT_EQ(xLabels, 7); // 10, 15, ... 40
    EXPECT_DOUBLE_EQ(scene.AxisMaximum, 4);
}

} // namespace
