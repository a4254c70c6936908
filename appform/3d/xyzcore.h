// The numeric core of the 3D engine. Its operations take no arguments: the caller sets the
// operand variables, calls the operation and reads the result variables.
#pragma once

#include <cstdint>

namespace boglenet {

extern double FromX, FromY, FromZ, AtX, AtY, AtZ;
extern double PCL, PCT, PCR, PCB;
extern double PointX, PointY, PointZ;
extern int32_t ResultX, ResultY;
extern double Point1X, Point1Y, Point1Z, Point2X, Point2Y, Point2Z;
extern double Dist, NewDist;
extern double Calc1X, Calc1Y, Calc1Z, Calc2X, Calc2Y, Calc2Z;
extern double VectorDiff;

extern const double UpVector[3];
extern double ViewField;  // radians
extern double ViewFocal;
extern double ViewDir[3], ViewRight[3], ViewUp[3];
extern double ViewOffset[3];
extern double ScreenScale[2], ScreenCentre[2];

// Degrees to radians, to the precision the engine has always used.
constexpr double kDegToRad = 0.017453293;

void XYZInit3D();          // PCL..PCB -> ScreenScale, ScreenCentre
void XYZSetEye();          // From, At -> ViewDir, ViewRight, ViewUp, ViewOffset, ViewFocal
void XYZtoXY();            // Point -> ResultX, ResultY
void XYZCalcDist();        // Point1, Point2 -> Dist
void XYZScaleToDist();     // Point1 scaled to NewDist; Point2 = 0
void XYZCalcVectorDiff();  // Calc1, Calc2 -> VectorDiff; Point1 = unit Calc2

// Rounds to the nearest integer, ties to even, as the coprocessor's integer store does: a
// value outside the 32-bit range (or not a number) gives the integer indefinite 80000000h.
int32_t RoundToInt32(double v);

}  // namespace boglenet
