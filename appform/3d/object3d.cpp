// 3D: loading objects into the buffer manager, the eye and view, and plane shading.
#include "3d/object3d.h"

#include <cmath>
#include <cstring>

#include "3d/tri.h"
#include "3d/xyzcore.h"
#include "form/buffer.h"
#include "form/gliblow.h"
#include "pc/pc.h"

namespace boglenet {

// Loads an object file into a vertex list and a plane list, holds the eye, its target and the
// light, and works out the colour of a triangle from them. SetEye, CalcDist, ScaleToDist and
// CalcVectorDiff copy their arguments into the global operands of the numeric core, so one call
// overwrites what another left there and results are copied out at once. CalcPlaneColor ties the
// helpers together: centre, directions, unit normal, then a shade within a palette section.
Point3D From{}, At{}, Light{};

int16_t Load3DObject(const char* path, int16_t n) {
    const int h = dos_open(path, O_RDONLY_);
    if (h < 0) return 0;
    // Object n owns two neighbouring buffer types: object 0 uses 0 and 1, object 1 uses 4 and 5.
    const uint16_t vtype = static_cast<uint16_t>(4 * n), ptype = static_cast<uint16_t>(4 * n + 1);
    FreeBufType(vtype);
    AllocBufType(vtype, kVertexSize);
    FreeBufType(ptype);
    AllocBufType(ptype, kPlaneSize);

    // The skips add up to 104 bytes, the value of kObjectHeaderBytes, and leave the file at the
    // two counts.
    static const int kSkips[] = {2, 24, 24, 24, 2, 8, 8, 8, 2, 2};
    for (int s : kSkips) dos_lseek(h, s, SEEK_CUR_);
    uint8_t counts[4] = {};
    dos_read(h, counts, 4);
    // Low byte first. A count of 0x8000 or more turns negative, passes both capacity tests and
    // loads nothing, as the loops below do not run.
    int16_t nv = static_cast<int16_t>(counts[0] | counts[1] << 8);
    int16_t np = static_cast<int16_t>(counts[2] | counts[3] << 8);

    // Counts beyond what the lists can hold are refused as a whole, not loaded part-way.
    if (nv > 0 && static_cast<uint32_t>(nv) > GetBufCapacity(vtype)) {
        Message("Load3DObject failed:", "too many vertices!");
        // Planes refer to vertices by index, so they go too. The function still returns 1; 0 means
        // that the file did not open.
        nv = 0;
        np = 0;
    }
    if (np > 0 && static_cast<uint32_t>(np) > GetBufCapacity(ptype)) {
        Message("Load3DObject failed:", "too many planes!");
        np = 0;
    }

    for (int16_t i = 0; i < nv; ++i) {
        uint8_t v[kVertexSize] = {};  // a short read leaves zero bytes
        dos_read(h, v, kVertexSize);
        AddBufVal(vtype);
        SetBufVal(vtype, static_cast<uint16_t>(i), v, kVertexSize);
    }
    for (int16_t i = 0; i < np; ++i) {
        uint8_t p[kPlaneSize] = {};
        dos_read(h, p, kPlaneSize);
        AddBufVal(ptype);
        SetBufVal(ptype, static_cast<uint16_t>(i), p, kPlaneSize);
    }
    dos_close(h);
    return 1;
}

// Sets the projection rectangle and the clip rectangle together. The projection keeps its old
// scale until XYZInit3D is called.
void SetView(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    PCL = left;
    PCT = top;
    PCR = right;
    PCB = bottom;
    ClipLeft = left;
    ClipTop = top;
    ClipRight = right;
    ClipBottom = bottom;
}

void SetEye() {
    FromX = From.X;
    FromY = From.Y;
    FromZ = From.Z;
    AtX = At.X;
    AtY = At.Y;
    AtZ = At.Z;
    XYZSetEye();
}

void CalcPosition(double h, double v, double dist, Point3D* p) {
    // X and Y first hold the horizontal direction at full distance, then shrink by the cosine of
    // v. With h = 0 and dist = 4, v = 0 gives (4, 0, 0) and v = 90 gives about (0, 0, 4).
    p->X = std::cos(h * kDegToRad) * dist;
    p->Y = std::sin(h * kDegToRad) * dist;
    p->Z = std::sin(v * kDegToRad) * dist;
    p->X = std::cos(v * kDegToRad) * p->X;
    p->Y = std::cos(v * kDegToRad) * p->Y;
}

void CalcCenter(const Point3D* p1, const Point3D* p2, const Point3D* p3, Point3D* c) {
    c->X = (p1->X + p2->X + p3->X) / 3;
    c->Y = (p1->Y + p2->Y + p3->Y) / 3;
    c->Z = (p1->Z + p2->Z + p3->Z) / 3;
}

double CalcDist(const Point3D* p1, const Point3D* p2) {
    Point1X = p1->X;
    Point1Y = p1->Y;
    Point1Z = p1->Z;
    Point2X = p2->X;
    Point2Y = p2->Y;
    Point2Z = p2->Z;
    XYZCalcDist();
    return Dist;
}

// v must not be the zero vector, since the core divides by its length.
void ScaleToDist(double newDist, Point3D* v) {
    Point1X = v->X;
    Point1Y = v->Y;
    Point1Z = v->Z;
    NewDist = newDist;
    XYZScaleToDist();
    v->X = Point1X;
    v->Y = Point1Y;
    v->Z = Point1Z;
}

void CalcPlaneNormal(const Point3D* p1, const Point3D* p2, const Point3D* p3, Point3D* n) {
    const Point3D e1{p2->X - p1->X, p2->Y - p1->Y, p2->Z - p1->Z};
    const Point3D e2{p3->X - p1->X, p3->Y - p1->Y, p3->Z - p1->Z};
    // The cross product is negated: corners (0,0,0), (1,0,0), (0,1,0) give a normal along -Z, so
    // corner order decides the side.
    n->X = -(e1.Y * e2.Z - e1.Z * e2.Y);
    n->Y = -(e1.Z * e2.X - e1.X * e2.Z);
    n->Z = -(e1.X * e2.Y - e1.Y * e2.X);
    ScaleToDist(1.0, n);
}

// c1 must already have length 1; the core normalises just c2. The result is (1 - cosine) * 90, not
// an angle: 0 for the same direction, 90 for a right angle, 180 for opposite, but 45 for 60
// degrees.
double CalcVectorDiff(const Point3D* c1, const Point3D* c2) {
    Calc1X = c1->X;
    Calc1Y = c1->Y;
    Calc1Z = c1->Z;
    Calc2X = c2->X;
    Calc2Y = c2->Y;
    Calc2Z = c2->Z;
    XYZCalcVectorDiff();
    return VectorDiff;
}

double CalcPlaneColor(const Point3D* p1, const Point3D* p2, const Point3D* p3, const Point3D* r,
                      uint8_t section, uint8_t mode) {
    // Only the 32 sections of the palette file exist.
    if (section >= kNumSections) return 0.0;
    Point3D c, n;
    CalcCenter(p1, p2, p3, &c);
    const Point3D l{Light.X - c.X, Light.Y - c.Y, Light.Z - c.Z};
    const Point3D f{From.X - c.X, From.Y - c.Y, From.Z - c.Z};
    const Point3D w{r->X - c.X, r->Y - c.Y, r->Z - c.Z};
    CalcPlaneNormal(p1, p2, p3, &n);
    if (mode == 1) {
        // Turns the normal to the side where r lies, whatever the corner order; the next test
        // drops the plane if that side faces away from the eye.
        if (CalcVectorDiff(&n, &w) > 90) n = Point3D{-n.X, -n.Y, -n.Z};
        if (180 - CalcVectorDiff(&n, &f) < 90) return 0.0;
    }
    // 180 when the normal points straight at the light, 90 edge-on, 0 when it points away. Mode 2
    // folds the lower half up, so 30 becomes 150 and both sides are lit alike.
    double val = 180 - CalcVectorDiff(&n, &l);
    if (mode == 2 && val < 90) val = 180 - val;
    const double start = static_cast<int16_t>(Sections[section]);
    const double size = static_cast<int16_t>(SectionSizes[section]);
    // With start 64 and size 4, val 180 gives 64 + 24 + 5 = 93 and val 90 gives 71.4. Below 80 the
    // middle term is negative.
    return start + ((size * (val - 80)) * 6) / 100 + 5;
}

}  // namespace boglenet
