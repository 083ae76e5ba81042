/*
 * Turns a chart into projected faces, grid lines and labels, listed so that painting the faces in
 * order lets near ones cover far ones. The world is about one unit across, with X to the right, Y
 * up and Z away from the eye. Each scene function scales its values to fractions, sets up a
 * Projection3D and sorts its pieces through AppendBackToFront. Bars and curves use the sheared
 * projection and put the walls first; pies are truly turned and have no walls.
 */
#include "results/Chart3D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

Vec3 Minus(Vec3 a, Vec3 b) {
    return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
double Dot(Vec3 a, Vec3 b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
// The list must not be empty, as its size is the divisor.
Vec3 Mean(const std::vector<Vec3>& points) {
    Vec3 m;
    for (const Vec3& p : points) {
        m.X += p.X;
        m.Y += p.Y;
        m.Z += p.Z;
    }
    const double n = static_cast<double>(points.size());
    return {m.X / n, m.Y / n, m.Z / n};
}

Face3D Flat(const Projection3D& eye, FaceKind kind, int point, int series, const std::vector<Vec3>& corners) {
    Face3D face;
    face.Kind = kind;
    face.Point = point;
    face.Series = series;
    for (const Vec3& c : corners)
        face.Corners.push_back(eye.Project(c));
    return face;
}

// The six faces of a box, with the ones turned away left out.
std::vector<Face3D> BoxFaces(const Projection3D& eye, int point, int series, Vec3 lo, Vec3 hi) {
    // Faces needs a point inside the box to tell outward from inward; with it, the corner lists
    // below need no common winding.
    const Vec3 centre{(lo.X + hi.X) / 2, (lo.Y + hi.Y) / 2, (lo.Z + hi.Z) / 2};
    const std::vector<std::pair<FaceKind, std::vector<Vec3>>> sides = {
        {FaceKind::Front, {{lo.X, lo.Y, lo.Z}, {hi.X, lo.Y, lo.Z}, {hi.X, hi.Y, lo.Z}, {lo.X, hi.Y, lo.Z}}},
        {FaceKind::Front, {{lo.X, lo.Y, hi.Z}, {hi.X, lo.Y, hi.Z}, {hi.X, hi.Y, hi.Z}, {lo.X, hi.Y, hi.Z}}},
        {FaceKind::Top, {{lo.X, hi.Y, lo.Z}, {hi.X, hi.Y, lo.Z}, {hi.X, hi.Y, hi.Z}, {lo.X, hi.Y, hi.Z}}},
        {FaceKind::Top, {{lo.X, lo.Y, lo.Z}, {hi.X, lo.Y, lo.Z}, {hi.X, lo.Y, hi.Z}, {lo.X, lo.Y, hi.Z}}},
        {FaceKind::Side, {{lo.X, lo.Y, lo.Z}, {lo.X, hi.Y, lo.Z}, {lo.X, hi.Y, hi.Z}, {lo.X, lo.Y, hi.Z}}},
        {FaceKind::Side, {{hi.X, lo.Y, lo.Z}, {hi.X, hi.Y, lo.Z}, {hi.X, hi.Y, hi.Z}, {hi.X, lo.Y, hi.Z}}},
    };
    std::vector<Face3D> out;
    for (const auto& [kind, corners] : sides)
        if (eye.Faces(corners, centre)) out.push_back(Flat(eye, kind, point, series, corners));
    return out;
}

// The floor, the back wall and the side wall nearer the eye's side: each
// drawn only when its inner side is towards the eye. Grid lines go across
// the back wall and the side wall at each value `u` of `ticks` (0 to 1);
// for horizontal bars they stand upright across the floor instead.
void Walls(const Projection3D& eye, double zBack, const std::vector<double>& ticks, bool horizontal,
           Scene3D& scene) {
    const double zc = zBack / 2;
    const std::vector<Vec3> floor = {{0, 0, 0}, {1, 0, 0}, {1, 0, zBack}, {0, 0, zBack}};
    const std::vector<Vec3> back = {{0, 0, zBack}, {1, 0, zBack}, {1, 1, zBack}, {0, 1, zBack}};
    const std::vector<Vec3> left = {{0, 0, 0}, {0, 1, 0}, {0, 1, zBack}, {0, 0, zBack}};
    const std::vector<Vec3> right = {{1, 0, 0}, {1, 1, 0}, {1, 1, zBack}, {1, 0, zBack}};
    // The reference point lies outside each wall, so the normal found is the inner one.
    if (eye.Faces(floor, {0.5, -1, zc})) scene.Faces.push_back(Flat(eye, FaceKind::Floor, -1, -1, floor));
    if (eye.Faces(back, {0.5, 0.5, zBack + 1}))
        scene.Faces.push_back(Flat(eye, FaceKind::Wall, -1, -1, back));
    // Without perspective, a positive rotation shows the left wall and a negative one the right.
    // At 0 both are seen edge on and neither is added.
    const bool leftShows = eye.Faces(left, {-1, 0.5, zc});
    if (leftShows)
        scene.Faces.push_back(Flat(eye, FaceKind::Wall, -1, -1, left));
    else if (eye.Faces(right, {2, 0.5, zc}))
        scene.Faces.push_back(Flat(eye, FaceKind::Wall, -1, -1, right));
    const double wallX = leftShows ? 0 : 1;
    for (double u : ticks) {
        if (horizontal) {
            scene.GridLines.push_back({eye.Project({u, 0, zBack}), eye.Project({u, 1, zBack})});
            scene.GridLines.push_back({eye.Project({u, 0, 0}), eye.Project({u, 0, zBack})});
        } else {
            scene.GridLines.push_back({eye.Project({0, u, zBack}), eye.Project({1, u, zBack})});
            scene.GridLines.push_back({eye.Project({wallX, u, 0}), eye.Project({wallX, u, zBack})});
        }
    }
}

// A group of faces that is sorted as one piece. Distance only has to rank the items of one list,
// so each caller may choose its own measure.
struct Ordered {
    double Distance;
    std::vector<Face3D> Faces;
};

// Far things first.
void AppendBackToFront(std::vector<Ordered>& items, Scene3D& scene) {
    // The sort is stable: pieces at equal distance keep the order in which they were added.
    std::stable_sort(items.begin(), items.end(),
                     [](const Ordered& a, const Ordered& b) { return a.Distance > b.Distance; });
    for (Ordered& item : items)
        for (Face3D& face : item.Faces)
            scene.Faces.push_back(std::move(face));
}

std::string NumberText(double v) {
    // Rounding can leave a tick that should be zero slightly off: -0.3 plus three steps of 0.1
    // gives about 5.6e-17, which would otherwise be printed as such.
    return DelimitedNumber(std::abs(v) < 1e-12 ? 0.0 : v);
}

std::string PointLabel(const ChartModel& chart, int p) {
    return ShownPointLabel(chart, p);
}

// The value axis of a chart, and the ticks on it as fractions of its length.
NiceAxis ValueAxisOf(const ChartModel& chart, double low, double high, std::vector<double>& ticks) {
    NiceAxis axis;
    // A fixed axis counts only when its maximum lies above its minimum; an equal or reversed pair
    // falls back to the computed axis, which keeps the span below from being zero.
    if (chart.FixedValueAxis && chart.AxisMaximum > chart.AxisMinimum) {
        axis.Minimum = chart.AxisMinimum;
        axis.Maximum = chart.AxisMaximum;
        axis.Step = (axis.Maximum - axis.Minimum) / std::max(1, chart.AxisTicks);
    } else {
        axis = NiceValueAxis(low, high);
    }
    const double span = axis.Maximum - axis.Minimum;
    // The half step of slack keeps the last tick when repeated adding overshoots the maximum a
    // little. An axis from 0 to 10 by 2 gives the fractions 0, 0.2, 0.4, 0.6, 0.8 and 1.
    for (double v = axis.Minimum; v <= axis.Maximum + axis.Step / 2; v += axis.Step)
        ticks.push_back((v - axis.Minimum) / span);
    return axis;
}

} // namespace

ChartView3D ChartView3DFrom(bool true3D, int depth, int elevation, int rotation, int perspective) {
    ChartView3D view;
    // A depth of zero or less means the default of 50, while a small positive one is raised: 0
    // gives 50, 5 gives 10.
    view.Depth = std::clamp(depth <= 0 ? 50 : depth, 10, 200);
    // Without true 3D the angles and the perspective passed in are ignored and the view keeps its
    // defaults; only the depth is taken over.
    if (!true3D) return view;
    view.Elevation = std::clamp(elevation, 0, 80);
    view.Rotation = std::clamp(rotation, -80, 80);
    view.Perspective = std::clamp(perspective, 0, 100);
    return view;
}

Projection3D::Projection3D(const ChartView3D& view, Vec3 centre, bool oblique)
    : centre_(centre), oblique_(oblique) {
    cosR_ = std::cos(view.Rotation * kDegree);
    sinR_ = std::sin(view.Rotation * kDegree);
    cosE_ = std::cos(view.Elevation * kDegree);
    sinE_ = std::sin(view.Elevation * kDegree);
    // The world is about one unit across: the eye stands from 11 units away
    // (barely any perspective) to 1.2 (a strong one).
    if (view.Perspective > 0) eye_ = 1.2 + 10.0 * (100 - view.Perspective) / 100.0;
    // The sheared projection shifts a point by these amounts per unit of depth: a rotation of 30
    // degrees moves it half a unit sideways for each unit it lies back.
    shearX_ = sinR_;
    shearY_ = sinE_;
}

// Gives the point relative to the centre, as the eye sees it. Project, Distance and Faces all
// start from this, so position, order and visibility agree.
Vec3 Projection3D::Turn(Vec3 p) const {
    const Vec3 q = Minus(p, centre_);
    // Shearing shifts all points of one depth alike, so the front of a bar stays an upright
    // rectangle at any angle.
    if (oblique_) return {q.X + q.Z * shearX_, q.Y + q.Z * shearY_, q.Z};
    // First a turn about the upright axis, then a tilt about the level one; with a positive
    // elevation, deeper points rise in the picture.
    const double x = q.X * cosR_ + q.Z * sinR_;
    const double z = -q.X * sinR_ + q.Z * cosR_;
    return {x, q.Y * cosE_ + z * sinE_, -q.Y * sinE_ + z * cosE_};
}

Vec2 Projection3D::Project(Vec3 p) const {
    const Vec3 t = Turn(p);
    // An eye_ of 0 stands for no perspective, so depth does not change the size.
    if (eye_ == 0) return {t.X, t.Y};
    // The lower bound keeps the divisor positive for a point at or behind the eye. With the eye at
    // 6.2, a point 0.5 behind the centre shrinks by 6.2 / 6.7, to about 0.93.
    const double scale = eye_ / std::max(0.05, eye_ + t.Z);
    return {t.X * scale, t.Y * scale};
}

double Projection3D::Distance(Vec3 p) const {
    const Vec3 t = Turn(p);
    // Sheared, a thing at one depth is a little farther the more it lies
    // away from the side the depth goes to.
    if (oblique_) {
        // Small enough to matter only between things at nearly the same depth. With a positive
        // shear the left one counts as farther and is painted first.
        const double side = shearX_ > 0 ? -1e-3 : shearX_ < 0 ? 1e-3 : 0;
        return (eye_ == 0 ? t.Z : std::sqrt(t.X * t.X + t.Y * t.Y + (t.Z + eye_) * (t.Z + eye_))) +
               side * (p.X - centre_.X);
    }
    if (eye_ == 0) return t.Z;
    return std::sqrt(t.X * t.X + t.Y * t.Y + (t.Z + eye_) * (t.Z + eye_));
}

// Tells whether the side turned away from `inside` is towards the eye. The first three corners set
// the plane, so they must not lie on one line.
bool Projection3D::Faces(const std::vector<Vec3>& corners, Vec3 inside) const {
    if (corners.size() < 3) return false;
    const Vec3 a = Turn(corners[0]);
    Vec3 normal = Cross(Minus(Turn(corners[1]), a), Minus(Turn(corners[2]), a));
    // The normal is flipped to point away from `inside`, whatever the order of the corners.
    if (Dot(normal, Minus(a, Turn(inside))) < 0) normal = {-normal.X, -normal.Y, -normal.Z};
    const Vec3 toEye = eye_ == 0 ? Vec3{0, 0, -1} : Minus(Vec3{0, 0, -eye_}, a);
    // A face seen edge on gives about 0 and counts as hidden.
    return Dot(normal, toEye) > 1e-12;
}

// Widens the range to multiples of a round step of 1, 2, 5 or 10 times a power of ten. For 0 to 87
// with 5 ticks, the rough step 17.4 is 1.74 times 10, so the step is 20 and the axis runs from 0
// to 100.
NiceAxis NiceValueAxis(double low, double high, int ticks) {
    NiceAxis axis;
    if (!std::isfinite(low) || !std::isfinite(high)) return axis;
    // An empty or reversed range becomes one unit long, since the logarithm below needs a positive
    // step.
    if (high - low <= 0) high = low + 1;
    const double rough = (high - low) / std::max(1, ticks);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // The round step nearest the rough one.
    const double f = rough / power;
    const double step = (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * power;
    axis.Step = step;
    // The small slack keeps a limit already on a step from moving out by a whole one: 0.3 / 0.1
    // comes out just under 3, and a plain floor would give 2.
    axis.Minimum = std::floor(low / step + 1e-9) * step;
    axis.Maximum = std::ceil(high / step - 1e-9) * step;
    return axis;
}

Scene3D BarScene3D(const ChartModel& chart, const ChartView3D& view, bool horizontal) {
    Scene3D scene;
    if (chart.Points <= 0 || chart.Series <= 0) return scene;
    // Starting both at 0 keeps zero within a computed axis, so the bars have a base to stand on.
    double low = 0, high = 0;
    for (int p = 0; p < chart.Points; ++p)
        for (int s = 0; s < chart.Series; ++s) {
            low = std::min(low, chart.Value(p, s));
            high = std::max(high, chart.Value(p, s));
        }
    std::vector<double> ticks;
    const NiceAxis axis = ValueAxisOf(chart, low, high, ticks);
    scene.AxisMinimum = axis.Minimum;
    scene.AxisMaximum = axis.Maximum;
    const double span = axis.Maximum - axis.Minimum;
    // Values beyond a fixed axis are cut off at its ends rather than drawn outside the walls.
    auto along = [&](double v) { return std::clamp((v - axis.Minimum) / span, 0.0, 1.0); };

    const double slot = 1.0 / chart.Points;
    const double fill = BarFill(chart);
    // The series of a point share the filled part of its slot. With 4 points, 2 series and a fill
    // of 0.8, a slot is 0.25 and a bar 0.1 wide; the second bar of the second point starts at 0.25
    // + 0.025 + 0.1 = 0.375.
    const double barWidth = fill * slot / chart.Series;
    const double depth = std::min(0.6, 0.8 * slot * view.Depth / 100.0);
    // The back wall stands a little behind the bars, leaving a gap.
    const double zBack = depth * 1.3;
    const Projection3D eye(view, {0.5, 0.5, zBack / 2}, true);
    Walls(eye, zBack, ticks, horizontal, scene);

    std::vector<Ordered> bars;
    // When a fixed axis starts above zero, this is clamped to 0 and the bars rise from the axis
    // minimum.
    const double base = along(0);
    for (int p = 0; p < chart.Points; ++p)
        for (int s = 0; s < chart.Series; ++s) {
            const double a = p * slot + (1 - fill) / 2 * slot + s * barWidth;
            const double u = along(chart.Value(p, s));
            // A negative value lies below the base, so the ends are ordered to keep lo under hi.
            const double from = std::min(base, u), to = std::max(base, u);
            Vec3 lo{a, from, 0}, hi{a + barWidth, to, depth};
            if (horizontal) lo = {from, a, 0}, hi = {to, a + barWidth, depth};
            const Vec3 centre{(lo.X + hi.X) / 2, (lo.Y + hi.Y) / 2, depth / 2};
            // All bars stand at one depth: the ones away from the side the
            // depth goes to are farther, and go first.
            const double away = horizontal ? (view.Elevation >= 0 ? -centre.Y : centre.Y)
                                           : (view.Rotation >= 0 ? -centre.X : centre.X);
            bars.push_back({away, BoxFaces(eye, p, s, lo, hi)});
        }
    AppendBackToFront(bars, scene);

    for (size_t t = 0; t < ticks.size(); ++t) {
        // The text is worked out from the tick's index, which relies on ticks holding one entry
        // per step from the minimum.
        const std::string text = NumberText(axis.Minimum + static_cast<double>(t) * axis.Step);
        // Turned to the left, the front left edge stands inside the picture:
        // the values go beside the back wall's left edge instead.
        const Vec3 at = horizontal ? Vec3{ticks[t], 0, 0} : Vec3{0, ticks[t], view.Rotation < 0 ? zBack : 0};
        scene.Labels.push_back({eye.Project(at), text, true});
    }
    for (int p = 0; p < chart.Points; ++p) {
        const double c = (p + 0.5) * slot;
        const Vec3 at = horizontal ? Vec3{0, c, 0} : Vec3{c, 0, 0};
        scene.Labels.push_back({eye.Project(at), PointLabel(chart, p), false});
    }
    return scene;
}

Scene3D PieScene3D(const ChartModel& chart, const ChartView3D& given) {
    Scene3D scene;
    if (chart.Points <= 0 || chart.Series <= 0) return scene;
    double total = 0;
    // Only the first series is shown, and negative values count as nothing. If no value is
    // positive there is no pie, and the scene stays empty.
    for (int p = 0; p < chart.Points; ++p)
        total += std::max(0.0, chart.Value(p, 0));
    if (!(total > 0)) return scene;
    // A pie seen edge on shows nothing of its slices.
    ChartView3D view = given;
    view.Elevation = std::max(view.Elevation, 25);
    const double thickness = std::min(0.4, 0.25 * view.Depth / 100.0);
    const Vec3 centre{0.5, 0, 0.5};
    const double radius = 0.5;
    const Projection3D eye(view, {0.5, thickness / 2, 0.5});
    // Angle 0 points to the back and angles grow towards the right, so seen from above the slices
    // follow each other clockwise.
    auto rim = [&](double angle, double y, double r) {
        return Vec3{centre.X + r * std::sin(angle), y, centre.Z + r * std::cos(angle)};
    };

    std::vector<Ordered> walls;
    std::vector<Face3D> tops;
    double start = 0;
    for (int p = 0; p < chart.Points; ++p) {
        const double sweep = 2 * std::numbers::pi * std::max(0.0, chart.Value(p, 0)) / total;
        // A slice without a share gets neither faces nor a label.
        if (sweep <= 0) continue;
        // A full circle has 96 pieces and a slice at least 2: a value of 30 in a total of 120
        // sweeps a quarter and gets 24.
        const int steps = std::max(2, static_cast<int>(std::ceil(sweep / (2 * std::numbers::pi) * 96)));
        // The centre comes first and the arc follows, which closes the slice into one polygon.
        std::vector<Vec3> top = {{centre.X, thickness, centre.Z}};
        for (int k = 0; k <= steps; ++k)
            top.push_back(rim(start + sweep * k / steps, thickness, radius));
        tops.push_back(Flat(eye, FaceKind::Top, p, 0, top));
        for (int k = 0; k < steps; ++k) {
            const double a0 = start + sweep * k / steps, a1 = start + sweep * (k + 1) / steps;
            const std::vector<Vec3> quad = {rim(a0, 0, radius), rim(a1, 0, radius),
                                            rim(a1, thickness, radius), rim(a0, thickness, radius)};
            // Rim pieces on the far side are dropped; the test point on the pie's axis makes the
            // outer side the one that counts.
            if (!eye.Faces(quad, {centre.X, thickness / 2, centre.Z})) continue;
            walls.push_back({eye.Distance(rim((a0 + a1) / 2, thickness / 2, radius)),
                             {Flat(eye, FaceKind::Side, p, 0, quad)}});
        }
        scene.Labels.push_back(
            {eye.Project(rim(start + sweep / 2, thickness, radius * 0.65)), PointLabel(chart, p), false});
        start += sweep;
    }
    // The rim hangs below the top, so every wall goes first.
    AppendBackToFront(walls, scene);
    for (Face3D& face : tops)
        scene.Faces.push_back(std::move(face));
    return scene;
}

Scene3D CurveScene3D(const ChartModel& chart, const ChartView3D& view) {
    Scene3D scene;
    if (chart.Points <= 0 || chart.Series <= 0) return scene;
    std::vector<std::pair<double, double>> points;
    for (int p = 0; p < chart.Points; ++p)
        points.emplace_back(chart.XY ? chart.XValue(p, 0) : p + 1, chart.Value(p, 0));
    // Sorted by X, the ribbon runs from left to right, and the first and last points give the X
    // range used below.
    std::sort(points.begin(), points.end());
    double low = 0, high = 0;
    for (const auto& pt : points) {
        low = std::min(low, pt.second);
        high = std::max(high, pt.second);
    }
    std::vector<double> ticks;
    const NiceAxis axis = ValueAxisOf(chart, low, high, ticks);
    scene.AxisMinimum = axis.Minimum;
    scene.AxisMaximum = axis.Maximum;
    const double span = axis.Maximum - axis.Minimum;
    const double xLow = points.front().first, xHigh = points.back().first;
    // When all points share one X, they go to the middle instead of dividing by zero.
    auto across = [&](double x) { return xHigh > xLow ? (x - xLow) / (xHigh - xLow) : 0.5; };
    auto up = [&](double v) { return std::clamp((v - axis.Minimum) / span, 0.0, 1.0); };

    const double depth = std::clamp(0.3 * view.Depth / 100.0, 0.03, 0.6);
    const double zBack = depth * 1.3;
    const Projection3D eye(view, {0.5, 0.5, zBack / 2}, true);
    Walls(eye, zBack, ticks, false, scene);

    std::vector<Ordered> ribbon;
    // A single point makes no ribbon. The piece number stored in the face counts sorted points,
    // not the chart's own order.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Vec3 a{across(points[i].first), up(points[i].second), 0};
        const Vec3 b{across(points[i + 1].first), up(points[i + 1].second), 0};
        const std::vector<Vec3> quad = {a, b, {b.X, b.Y, depth}, {a.X, a.Y, depth}};
        Face3D face = Flat(eye, FaceKind::Ribbon, static_cast<int>(i), 0, quad);
        // Both sides of the ribbon show; the upper one is lit.
        face.Lit = eye.Faces(quad, {(a.X + b.X) / 2, (a.Y + b.Y) / 2 - 1, depth / 2});
        // All pieces have the same mean depth, so without perspective the sideways part of
        // Distance decides their order.
        ribbon.push_back({eye.Distance(Mean(quad)), {std::move(face)}});
    }
    AppendBackToFront(ribbon, scene);

    for (size_t t = 0; t < ticks.size(); ++t)
        scene.Labels.push_back({eye.Project({0, ticks[t], view.Rotation < 0 ? zBack : 0}),
                                NumberText(axis.Minimum + static_cast<double>(t) * axis.Step), true});
    const NiceAxis xAxis = NiceValueAxis(xLow, xHigh);
    // Labels start at the first round step inside the data: for X from 3 to 17 with a step of 5
    // they stand at 5, 10 and 15.
    for (double x = std::ceil(xLow / xAxis.Step - 1e-9) * xAxis.Step; x <= xHigh + xAxis.Step * 1e-9;
         x += xAxis.Step)
        scene.Labels.push_back({eye.Project({across(x), 0, 0}), NumberText(x), false});
    return scene;
}
