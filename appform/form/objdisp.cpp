// Object display: projection of the vertices, the draw order (an insertion into a list kept
// sorted by decreasing distance from the eye), the degenerate-plane skips, shading and fill.
#include "form/objdisp.h"

#include <cmath>

#include "3d/object3d.h"
#include "3d/tri.h"
#include "3d/xyzcore.h"
#include "form/buffer.h"

namespace boglenet {

namespace {

Point3D Vertex;
ScreenPoint VertexXY;
PlaneRec Plane;
OrderRec Order;

int16_t ColourIndex(double colour) {
    const double t = std::trunc(colour);
    if (!(t > -2147483648.0 && t < 2147483648.0)) return 0;
    return static_cast<int16_t>(static_cast<int32_t>(t));
}

bool SameXYZ(const Point3D& a, const Point3D& b) {
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

}  // namespace

int16_t DispObject(int16_t n, uint8_t mode) {
    const uint16_t vtype = static_cast<uint16_t>(4 * n), ptype = vtype + 1;
    const uint16_t stype = vtype + 2, otype = vtype + 3;
    const uint16_t nv = GetNumVals(vtype);
    if (nv == 0) return 0;

    FreeBufType(stype);
    AllocBufType(stype, sizeof(ScreenPoint));
    FreeBufType(otype);
    AllocBufType(otype, sizeof(OrderRec));

    SetEye();

    for (uint16_t i = 0; i < nv; ++i) {
        GetBufVal(vtype, i, &Vertex, sizeof Vertex);
        PointX = Vertex.X;
        PointY = Vertex.Y;
        PointZ = Vertex.Z;
        XYZtoXY();
        VertexXY.X = static_cast<int16_t>(ResultX);
        VertexXY.Y = static_cast<int16_t>(ResultY);
        AddBufVal(stype);
        SetBufVal(stype, i, &VertexXY, sizeof VertexXY);
    }

    // A plane naming a vertex the object does not have is left out like a plane of section 0.
    auto valid = [nv](int16_t v) { return v >= 0 && v < nv; };
    const uint16_t np = GetNumVals(ptype);
    bool ordered = true;
    for (uint16_t i = 0; i < np; ++i) {
        GetBufVal(ptype, i, &Plane, sizeof Plane);
        if (Plane.Section == 0) continue;
        if (!valid(Plane.A) || !valid(Plane.B) || !valid(Plane.C) || !valid(Plane.D)) continue;
        Point3D a, b, c, centre;
        GetBufVal(vtype, Plane.A, &a, sizeof a);
        GetBufVal(vtype, Plane.B, &b, sizeof b);
        GetBufVal(vtype, Plane.C, &c, sizeof c);
        CalcCenter(&a, &b, &c, &centre);
        const double d = CalcDist(&From, &centre);

        if (!AddBufVal(otype)) break;
        const uint16_t count = GetNumVals(otype);
        // The first entry nearer than d. The list is kept in decreasing order and the new slot
        // reads 0.0, so a binary search finds the same entry a walk from index 0 would; once a
        // distance that is not a number has entered, the list is walked.
        uint16_t j = count;
        if (ordered && !std::isnan(d)) {
            uint16_t lo = 0, hi = count;  // entries below lo are not nearer; hi is
            while (lo < hi) {
                const uint16_t mid = static_cast<uint16_t>(lo + (hi - lo) / 2);
                GetBufVal(otype, mid, &Order, sizeof Order);
                if (Order.Distance < d) {
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            j = lo;
        } else {
            for (uint16_t k = 0; k < count; ++k) {
                GetBufVal(otype, k, &Order, sizeof Order);
                if (Order.Distance < d) {
                    j = k;
                    break;
                }
            }
        }
        if (std::isnan(d)) ordered = false;
        // No entry nearer (a centre exactly at the eye): the plane goes last.
        if (j == count) j = static_cast<uint16_t>(count - 1);
        if (j + 1 < count) MoveBufValsUp(otype, j, sizeof Order);
        Order.Plane = static_cast<int16_t>(i);
        Order.Distance = d;
        SetBufVal(otype, j, &Order, sizeof Order);
    }

    const uint16_t count = GetNumVals(otype);
    for (uint16_t e = 0; e < count; ++e) {
        GetBufVal(otype, e, &Order, sizeof Order);
        GetBufVal(ptype, static_cast<uint16_t>(Order.Plane), &Plane, sizeof Plane);
        if (Plane.A == Plane.B || Plane.B == Plane.C || Plane.C == Plane.A) continue;
        Point3D a, b, c, d;
        GetBufVal(vtype, Plane.A, &a, sizeof a);
        GetBufVal(vtype, Plane.B, &b, sizeof b);
        GetBufVal(vtype, Plane.C, &c, sizeof c);
        GetBufVal(vtype, Plane.D, &d, sizeof d);
        if (SameXYZ(a, b) || SameXYZ(b, c) || SameXYZ(c, a)) continue;
        const bool sameX = a.X == b.X && b.X == c.X;
        const bool sameY = a.Y == b.Y && b.Y == c.Y;
        const bool sameZ = a.Z == b.Z && b.Z == c.Z;
        if ((sameX && sameY) || (sameX && sameZ) || (sameY && sameZ)) continue;
        ScreenPoint sa, sb, sc;
        GetBufVal(stype, Plane.A, &sa, sizeof sa);
        GetBufVal(stype, Plane.B, &sb, sizeof sb);
        GetBufVal(stype, Plane.C, &sc, sizeof sc);
        const int16_t colour = ColourIndex(CalcPlaneColor(&a, &b, &c, &d, Plane.Section, mode));
        if (colour != 0) GTri(sa.X, sa.Y, sb.X, sb.Y, sc.X, sc.Y, colour);
    }
    return static_cast<int16_t>(count);
}

}  // namespace boglenet
