// The numeric core and the outer layer: projection, eye axes, positions, vectors and shading.
#include <gtest/gtest.h>

#include <cmath>

#include "3d/object3d.h"
#include "3d/tri.h"
#include "3d/xyzcore.h"
#include "form/gliblow.h"

namespace {

// From and At are set before SetEye, which turns them into the view axes that the projection
// depends on.
void StandardView() {
    boglenet::SetView(0, 0, 319, 199);
    boglenet::XYZInit3D();
    boglenet::From = {10, 0, 0};
    boglenet::At = {0, 0, 0};
    boglenet::SetEye();
}

// XYZtoXY takes its point from globals and leaves the result in ResultX and ResultY, so each call
// overwrites the one before. A view must be set up first.
void Project(double x, double y, double z) {
    boglenet::PointX = x;
    boglenet::PointY = y;
    boglenet::PointZ = z;
    boglenet::XYZtoXY();
}

TEST(Projection, OriginAndAxesFromTheStandardEye) {
    StandardView();
    // Scale and centre are both half the last column, 319 / 2. The vertical scale is negative
    // because rows count downward while z points up.
    EXPECT_DOUBLE_EQ(boglenet::ScreenScale[0], 159.5);
    EXPECT_DOUBLE_EQ(boglenet::ScreenCentre[0], 159.5);
    EXPECT_DOUBLE_EQ(boglenet::ScreenScale[1], -99.5);
    EXPECT_DOUBLE_EQ(boglenet::ScreenCentre[1], 99.5);
    EXPECT_EQ(boglenet::ClipRight, 319);
    EXPECT_EQ(boglenet::ClipBottom, 199);
    EXPECT_NEAR(boglenet::ViewRight[0], 0, 1e-12);
    // Looking along -x with z up, the viewer's right is -y, so positive y shows left of the
    // centre.
    EXPECT_NEAR(boglenet::ViewRight[1], -1, 1e-12);
    EXPECT_NEAR(boglenet::ViewUp[2], 1, 1e-12);
    EXPECT_NEAR(boglenet::ViewDir[0], -1, 1e-12);
    EXPECT_DOUBLE_EQ(boglenet::ViewFocal, std::cos(1.04719758 / 2) / std::sin(1.04719758 / 2));
    // 1.04719758 radians is about 60 degrees, and the cotangent of half of it is the square root
    // of 3. The constant is not exactly pi / 3, hence the wider tolerance.
    EXPECT_NEAR(boglenet::ViewFocal, std::sqrt(3.0), 1e-7);
    Project(0, 0, 0);  // 159.5 and 99.5, both rounded to even
    EXPECT_EQ(boglenet::ResultX, 160);
    EXPECT_EQ(boglenet::ResultY, 100);
    Project(0, 1, 0);  // left of the centre: 159.5 - 27.63
    EXPECT_EQ(boglenet::ResultX, 132);
    EXPECT_EQ(boglenet::ResultY, 100);
    Project(0, 0, 1);  // above it: 99.5 - 17.23
    EXPECT_EQ(boglenet::ResultY, 82);
}

TEST(Projection, NoDivisionForDepthsWithinHalfAUnit) {
    StandardView();
    struct Case {
        double x;  // the point (x, 0.01, 0): depth 10 - x
        bool divided;
    };
    // The limits themselves count as near. At 9.5 the undivided offset is -0.01 x 1.732 x 159.5 =
    // -2.76, giving column 157, while at 9.49 division by 0.51 gives -5.42 and column 154, so the
    // rounded results tell the two paths apart.
    const Case cases[] = {{9.5, false}, {10.5, false}, {10.0, false}, {9.49, true}, {10.51, true}};
    for (const auto& c : cases) {
        Project(c.x, 0.01, 0);
        const double xu = -0.01 * boglenet::ViewFocal, z = 10 - c.x;
        const double want = (c.divided ? xu / z : xu) * 159.5 + 159.5;
        EXPECT_EQ(boglenet::ResultX, static_cast<int32_t>(std::nearbyint(want))) << c.x;
    }
    // Behind the eye the picture is mirrored; nothing is clipped.
    Project(20, 1, 0);
    // The depth is -10, so the offset changes sign: 159.5 + 27.63 = 187.
    EXPECT_GT(boglenet::ResultX, 160);
}

TEST(Projection, RoundingAndOverflow) {
    EXPECT_EQ(boglenet::RoundToInt32(2.5), 2);
    EXPECT_EQ(boglenet::RoundToInt32(3.5), 4);
    EXPECT_EQ(boglenet::RoundToInt32(-2.5), -2);
    // Values that do not fit, and NaN, give the smallest int32, as the x86 conversion instructions
    // do.
    EXPECT_EQ(boglenet::RoundToInt32(1e12), INT32_MIN);
    EXPECT_EQ(boglenet::RoundToInt32(std::nan("")), INT32_MIN);
}

TEST(CalcPosition, AnglesInDegreesWithTheOldConstant) {
    boglenet::Point3D p;
    boglenet::CalcPosition(0, 0, 7, &p);
    EXPECT_DOUBLE_EQ(p.X, 7);
    EXPECT_DOUBLE_EQ(p.Y, 0);
    EXPECT_DOUBLE_EQ(p.Z, 0);
    boglenet::CalcPosition(90, 0, 2, &p);
    EXPECT_NEAR(p.X, 2 * std::cos(90 * 0.017453293), 1e-15);
    EXPECT_LT(p.X, 0);  // 90 x 0.017453293 is slightly more than a right angle
    EXPECT_NEAR(p.Y, 2, 1e-12);
    boglenet::CalcPosition(0, 90, 1, &p);
    // The constant exceeds pi / 180 by about 4.8e-10, which over 90 degrees adds up to 4.3e-8
    // radians past the right angle.
    EXPECT_NEAR(p.X, -4.3e-8, 0.1e-8);
    EXPECT_NEAR(p.Z, 1, 1e-12);
    boglenet::CalcPosition(30, 45, 10, &p);
    const double k = 0.017453293;
    EXPECT_DOUBLE_EQ(p.X, std::cos(45 * k) * (std::cos(30 * k) * 10));
    EXPECT_DOUBLE_EQ(p.Y, std::cos(45 * k) * (std::sin(30 * k) * 10));
    EXPECT_DOUBLE_EQ(p.Z, std::sin(45 * k) * 10);
}

TEST(Vectors, DistanceNormalScaleAndAngleMeasure) {
    const boglenet::Point3D a{1, 2, 3}, b{4, 6, 3};
    EXPECT_DOUBLE_EQ(boglenet::CalcDist(&a, &b), 5);
    boglenet::Point3D c;
    const boglenet::Point3D third{1, 1, 0};
    boglenet::CalcCenter(&a, &b, &third, &c);
    EXPECT_DOUBLE_EQ(c.X, 2);
    EXPECT_DOUBLE_EQ(c.Z, 2);
    boglenet::Point3D n;
    const boglenet::Point3D o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0};
    boglenet::CalcPlaneNormal(&o, &x, &y, &n);  // -(x cross y)
    EXPECT_DOUBLE_EQ(n.Z, -1);
    boglenet::Point3D v{3, 0, 4};
    boglenet::ScaleToDist(10, &v);
    EXPECT_DOUBLE_EQ(v.X, 6);
    EXPECT_DOUBLE_EQ(v.Z, 8);
    EXPECT_EQ(boglenet::Point2X, 0);
    const boglenet::Point3D ux{1, 0, 0};
    const boglenet::Point3D same{5, 0, 0}, perp{0, 3, 0}, opposite{-2, 0, 0}, diag{1, 1, 0};
    EXPECT_DOUBLE_EQ(boglenet::CalcVectorDiff(&ux, &same), 0);
    EXPECT_DOUBLE_EQ(boglenet::CalcVectorDiff(&ux, &perp), 90);
    EXPECT_DOUBLE_EQ(boglenet::CalcVectorDiff(&ux, &opposite), 180);
    // The measure is (1 - cos) x 90, not the angle itself. The two agree at 0, 90 and 180, but 45
    // degrees measures about 26.4.
    EXPECT_NEAR(boglenet::CalcVectorDiff(&ux, &diag), (1 - std::sqrt(0.5)) * 90, 1e-12);
    EXPECT_NEAR(boglenet::Point1X, std::sqrt(0.5), 1e-15);  // the unit vector is left in Point1
}

TEST(CalcPlaneColor, ModesOneAndTwo) {
    boglenet::Sections[2] = 64;
    boglenet::SectionSizes[2] = 4;
    boglenet::From = {10, 0, 0};
    // The plane x = 0 through (0,0,0), (0,-1,0), (0,0,1); its normal is +x.
    const boglenet::Point3D a{0, 0, 0}, b{0, -1, 0}, c{0, 0, 1};
    const boglenet::Point3D front{1, 0, 0}, back{-1, 0, 0};
    struct Case {
        boglenet::Point3D light, ref;
        uint8_t mode;
        double want;
    };
    // val = 180 - angle measure of the normal against the light; colour = 64 + 4 x 6 x (val -
    // 80) / 100 + 5.
    const Case cases[] = {
        {{1e9, 0, 0}, front, 1, 64 + 24.0 * 100 / 100 + 5},   // straight on
        {{0, 1e9, 0}, front, 1, 64 + 24.0 * 10 / 100 + 5},    // grazing: 90
        {{-1e9, 0, 0}, front, 1, 64 + 24.0 * -80 / 100 + 5},  // from behind
        {{-1e9, 0, 0}, front, 2, 64 + 24.0 * 100 / 100 + 5},  // mirrored
        {{1e9, 0, 0}, back, 1, 0},  // turned toward the reference vertex: faces away from eye
        {{1e9, 0, 0}, back, 2, 64 + 24.0 * 100 / 100 + 5},
        {{1e9, 0, 0}, back, 3, 64 + 24.0 * 100 / 100 + 5},  // other modes: no turning
    };
    // The colour is linear in val and not clamped to its section: light from behind measures 180,
    // so val is 0 and the result 64 - 19.2 + 5 = 49.8, below the section's start.
    for (const auto& k : cases) {
        boglenet::Light = k.light;
        EXPECT_NEAR(boglenet::CalcPlaneColor(&a, &b, &c, &k.ref, 2, k.mode), k.want, 1e-6)
            << int(k.mode) << " light " << k.light.X << "," << k.light.Y;
    }
    // Section values are signed.
    boglenet::Sections[3] = 0xFFF0;
    // Size 0 removes the lighting term, so only the start, 0xFFF0 read as -16, and the fixed 5
    // remain: -11.
    boglenet::SectionSizes[3] = 0;
    boglenet::Light = {1e9, 0, 0};
    EXPECT_NEAR(boglenet::CalcPlaneColor(&a, &b, &c, &front, 3, 1), -16 + 5, 1e-9);
    EXPECT_EQ(boglenet::CalcPlaneColor(&a, &b, &c, &front, 40, 1), 0);  // no such section
}

}  // namespace
