#pragma once
// Three-dimensional pies, bars and curves (graph types 2, 4 and 14) as flat
// polygons: the chart is built in a small world (x to the right, y up, z away
// from the viewer), turned by the view's rotation and elevation, projected
// with or without perspective, and listed back to front with the faces that
// look away left out, so that painting the list in order hides what lies
// behind.

#include <string>
#include <vector>

#include "results/GraphFile.h"

// How a three-dimensional chart is looked at. Depth is the extent of a bar
// (or a pie's thickness) in per cent of its width; elevation and rotation
// are degrees; perspective 0 draws parallel lines parallel, up to 100 for a
// close eye.
struct ChartView3D {
    int Depth = 50;
    int Elevation = 20;
    int Rotation = 20;
    int Perspective = 0;
};

// With the true three-dimensional switch off a chart gets a fixed oblique
// view with the depth asked for; with it on, the angles and perspective
// given, each held to a range that keeps the chart readable.
ChartView3D ChartView3DFrom(bool true3D, int depth, int elevation, int rotation, int perspective);

struct Vec2 {
    double X = 0, Y = 0;
};
struct Vec3 {
    double X = 0, Y = 0, Z = 0;
};

class Projection3D {
public:
    // `centre` is the world point that stays in the middle. `oblique`: the
    // world is not turned but sheared, depth going up and to the side as the
    // elevation and rotation say, so that the floor's front edge stays level
    // and heights read true across the picture (bars and curves); otherwise
    // it is turned by the rotation and then the elevation (pies).
    Projection3D(const ChartView3D& view, Vec3 centre, bool oblique = false);
    // The point on the picture, y up, in world units.
    Vec2 Project(Vec3 p) const;
    // The point turned into the eye's frame (z grows away from the eye).
    Vec3 Turn(Vec3 p) const;
    // Distance from the eye, for ordering.
    double Distance(Vec3 p) const;
    // Whether a face with these corners, whose inside lies towards `inside`,
    // shows its outer side to the eye.
    bool Faces(const std::vector<Vec3>& corners, Vec3 inside) const;

private:
    Vec3 centre_;
    double cosR_ = 1, sinR_ = 0, cosE_ = 1, sinE_ = 0;
    double eye_ = 0; // 0: parallel projection
    bool oblique_ = false;
    double shearX_ = 0, shearY_ = 0; // oblique: how far a unit of depth goes right and up
};

enum class FaceKind { Front, Side, Top, Floor, Wall, Ribbon };

struct Face3D {
    FaceKind Kind = FaceKind::Front;
    int Point = -1; // -1: the floor or walls
    int Series = -1;
    std::vector<Vec2> Corners;
    bool Lit = true; // the side the light falls on (ribbons show both sides)
};

struct Line3D {
    Vec2 From, To;
};

struct Label3D {
    Vec2 At;
    std::string Text;
    bool ValueLabel = false; // on the value axis (else a category)
};

struct Scene3D {
    std::vector<Face3D> Faces; // back to front
    std::vector<Line3D> GridLines;
    std::vector<Label3D> Labels;
    double AxisMinimum = 0, AxisMaximum = 0;
};

// An axis from a round number at or below `low` to one at or above `high`,
// with about `ticks` steps: the step nearest (range / ticks) among 1, 2 and 5
// times a power of ten.
struct NiceAxis {
    double Minimum = 0, Maximum = 1, Step = 1;
};
NiceAxis NiceValueAxis(double low, double high, int ticks = 5);

// Bars of every series side by side in each point's slot; horizontal bars
// run to the right. A fixed value axis (percentage bars topped at 100) is kept.
Scene3D BarScene3D(const ChartModel& chart, const ChartView3D& view, bool horizontal);
// The slices of series 0 as a disc; negative values count as 0.
Scene3D PieScene3D(const ChartModel& chart, const ChartView3D& view);
// Series 0 as a ribbon through its points in order of X.
Scene3D CurveScene3D(const ChartModel& chart, const ChartView3D& view);
