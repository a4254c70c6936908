// The numeric core: view rectangle, eye axes, perspective projection and vector helpers, all
// in double precision.
#include "3d/xyzcore.h"

#include <cmath>

namespace boglenet {

// Turns a world point into a screen pixel and offers the vector arithmetic used for shading, with
// operands and results passed in global variables. XYZInit3D derives the screen scale from the
// view rectangle and XYZSetEye the three view axes from the eye and target; both must have run
// before XYZtoXY, and again after their inputs change. The vector helpers build on one another and
// share Point1, Point2, Dist and NewDist, so calling one destroys values left there by another.
double FromX, FromY, FromZ, AtX, AtY, AtZ;
double PCL, PCT, PCR, PCB;
double PointX, PointY, PointZ;
int32_t ResultX, ResultY;
double Point1X, Point1Y, Point1Z, Point2X, Point2Y, Point2Z;
double Dist, NewDist;
double Calc1X, Calc1Y, Calc1Z, Calc2X, Calc2Y, Calc2Z;
double VectorDiff;

const double UpVector[3] = {0.0, 0.0, 1.0};
// The full opening angle, 60 degrees; half of it gives a ViewFocal of about 1.732.
double ViewField = 1.04719758;
double ViewFocal;
double ViewDir[3], ViewRight[3], ViewUp[3];
double ViewOffset[3];
double ScreenScale[2], ScreenCentre[2];

int32_t RoundToInt32(double v) {
    const double r = std::nearbyint(v);
    // The test is negated so that a NaN, which fails both comparisons, also takes this branch.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

void XYZInit3D() {
    ScreenScale[0] = (PCR - PCL) / 2;
    ScreenCentre[0] = PCL + (PCR - PCL) / 2;
    // Negative when PCT is above PCB on the screen, which makes world up run towards lower rows:
    // rows 0 to 199 give scale -99.5 and centre 99.5.
    ScreenScale[1] = (PCT - PCB) / 2;
    ScreenCentre[1] = PCB + (PCT - PCB) / 2;
}

void XYZSetEye() {
    ViewFocal = std::cos(ViewField / 2) / std::sin(ViewField / 2);

    // The target must differ from the eye and must not lie straight above or below it; otherwise a
    // length here or below is 0 and the axes become NaN.
    const double d[3] = {AtX - FromX, AtY - FromY, AtZ - FromZ};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) ViewDir[i] = d[i] / len;

    // Right: the up vector crossed with the (unnormalised) line of sight.
    double w[3] = {UpVector[1] * d[2] - UpVector[2] * d[1], UpVector[2] * d[0] - UpVector[0] * d[2],
                   UpVector[0] * d[1] - UpVector[1] * d[0]};
    double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (int i = 0; i < 3; ++i) ViewRight[i] = w[i] / wl;

    w[0] = ViewDir[1] * ViewRight[2] - ViewDir[2] * ViewRight[1];
    w[1] = ViewDir[2] * ViewRight[0] - ViewDir[0] * ViewRight[2];
    w[2] = ViewDir[0] * ViewRight[1] - ViewDir[1] * ViewRight[0];
    wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (int i = 0; i < 3; ++i) ViewUp[i] = w[i] / wl;

    const double* axes[3] = {ViewRight, ViewUp, ViewDir};
    for (int a = 0; a < 3; ++a) {
        // Minus the eye's own coordinate along the axis, so that the eye itself lands on 0 in view
        // space.
        ViewOffset[a] =
            (axes[a][0] * -1) * FromX + (axes[a][1] * -1) * FromY + (axes[a][2] * -1) * FromZ;
    }
}

void XYZtoXY() {
    double yv =
        (ViewUp[0] * PointX + ViewUp[1] * PointY + ViewUp[2] * PointZ + ViewOffset[1]) * ViewFocal;
    double xu =
        (ViewRight[0] * PointX + ViewRight[1] * PointY + ViewRight[2] * PointZ + ViewOffset[0]) *
        ViewFocal;
    const double z =
        ViewDir[0] * PointX + ViewDir[1] * PointY + ViewDir[2] * PointZ + ViewOffset[2];
    // Depths from -0.5 to 0.5 round to 0 and are not divided by; a depth beyond the 16-bit
    // range rounds to the indefinite integer, which is not 0.
    if (std::nearbyint(z) != 0.0 || std::isnan(z)) {
        // A point behind the eye has a negative depth and is not rejected; the division mirrors it
        // in both directions.
        xu /= z;
        yv /= z;
    }
    ResultX = RoundToInt32(xu * ScreenScale[0] + ScreenCentre[0]);
    ResultY = RoundToInt32(yv * ScreenScale[1] + ScreenCentre[1]);
}

void XYZCalcDist() {
    const double dx = Point1X - Point2X, dy = Point1Y - Point2Y, dz = Point1Z - Point2Z;
    Dist = std::sqrt(dx * dx + dy * dy + dz * dz);
}

void XYZScaleToDist() {
    // Measuring from the origin makes Dist the length of Point1, at the cost of whatever Point2
    // held.
    Point2X = Point2Y = Point2Z = 0.0;
    XYZCalcDist();
    const double f = NewDist / Dist;
    Point1X *= f;
    Point1Y *= f;
    Point1Z *= f;
}

void XYZCalcVectorDiff() {
    Point1X = Calc2X;
    Point1Y = Calc2Y;
    Point1Z = Calc2Z;
    NewDist = 1.0;
    XYZScaleToDist();
    // Calc1 is used as it stands, so the dot product is a cosine only if the caller made it a unit
    // vector.
    VectorDiff = (1.0 - (Calc1X * Point1X + Calc1Y * Point1Y + Calc1Z * Point1Z)) * 90.0;
}

}  // namespace boglenet
