// DispObject of an object of 1000 planes: projection, draw order, shading and fill.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "3d/object3d.h"
#include "3d/xyzcore.h"
#include "form/buffer.h"
#include "form/gliblow.h"
#include "form/objdisp.h"
#include "pc/pc.h"

namespace {

benchmark::State* state_ptr;

// A sphere-like mesh of 1000 triangles: 25 rings of 20 segments, two triangles a quad.
void BuildObject() {
    const int rings = 25, segs = 20;
    AllocBufType(0, 24);
    AllocBufType(1, 10);
    AllocBufType(2, 4);
    AllocBufType(3, 10);
    for (int r = 0; r <= rings; ++r) {
        for (int s = 0; s < segs; ++s) {
            const double th = M_PI * r / rings, ph = 2 * M_PI * s / segs;
            Point3D v{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
            AddBufVal(0);
            SetBufVal(0, GetNumVals(0) - 1, &v, 24);
        }
    }
    AddBufVal(0);
    Point3D centre{0, 0, 0};
    SetBufVal(0, GetNumVals(0) - 1, &centre, 24);
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segs; ++s) {
            const int16_t a = r * segs + s, b = r * segs + (s + 1) % segs;
            const int16_t c = a + segs, d = b + segs;
            PlaneRec p1{0, a, b, c, static_cast<int16_t>(GetNumVals(0) - 1), 2};
            PlaneRec p2{0, b, d, c, static_cast<int16_t>(GetNumVals(0) - 1), 2};
            AddBufVal(1);
            SetBufVal(1, GetNumVals(1) - 1, &p1, 10);
            AddBufVal(1);
            SetBufVal(1, GetNumVals(1) - 1, &p2, 10);
        }
    }
}

int Prog(int, char**) {
    benchmark::State& state = *state_ptr;
    AllocGraphicsBuf();
    InitBufs(50, 8, 5000);
    BuildObject();
    Sections[2] = 64;
    SectionSizes[2] = 4;
    SetView(0, 0, 319, 199);
    XYZInit3D();
    Light = {5, 5, 5};
    double angle = 0;
    for (auto _ : state) {
        CalcPosition(angle, 20, 4, &From);
        angle += 1;
        benchmark::DoNotOptimize(DispObject(0, 1));
    }
    state.counters["planes"] = GetNumVals(1);
    UninitBufs();
    FreeGraphicsBuf();
    return 0;
}

void BM_DispObject1000(benchmark::State& state) {
    state_ptr = &state;
    char name[] = "BENCH";
    char* argv[] = {name, nullptr};
    pc_run(1, argv, Prog, {"BENCH", 64});
}
BENCHMARK(BM_DispObject1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
