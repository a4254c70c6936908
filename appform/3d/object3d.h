// 3D: object files, the eye, perspective projection and plane shading (the engine's outer
// layer, which copies its arguments into the numeric core and its results back out).
#pragma once

#include <cstdint>

namespace boglenet {

struct Point3D {
    double X, Y, Z;
};
static_assert(sizeof(Point3D) == 24);

#pragma pack(push, 1)
// A plane of an object: the triangle A, B, C; D orients the normal in shading mode 1; a colour
// section of 0 is never drawn.
struct PlaneRec {
    uint8_t Unused;
    int16_t A, B, C, D;
    uint8_t Section;
};
#pragma pack(pop)
static_assert(sizeof(PlaneRec) == 10);

constexpr uint16_t kVertexSize = 24;
constexpr uint16_t kPlaneSize = 10;
constexpr long kObjectHeaderBytes = 104;

extern Point3D From, At, Light;

int16_t Load3DObject(const char* path, int16_t n);
void SetView(int16_t left, int16_t top, int16_t right, int16_t bottom);
void SetEye();
void CalcPosition(double h, double v, double dist, Point3D* p);
void CalcCenter(const Point3D* p1, const Point3D* p2, const Point3D* p3, Point3D* c);
double CalcDist(const Point3D* p1, const Point3D* p2);
void CalcPlaneNormal(const Point3D* p1, const Point3D* p2, const Point3D* p3, Point3D* n);
void ScaleToDist(double newDist, Point3D* v);
double CalcVectorDiff(const Point3D* c1, const Point3D* c2);
double CalcPlaneColor(const Point3D* p1, const Point3D* p2, const Point3D* p3, const Point3D* r,
                      uint8_t section, uint8_t mode);

}  // namespace boglenet
