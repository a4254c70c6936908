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
#include "machine/config.h"
#include "pc/pc.h"
#include "testkit/core.h"

namespace {

// Times DispObject on a generated mesh while the eye circles it. The benchmark function hands its
// state to Prog through this pointer, because Prog takes no arguments and runs inside the emulated
// machine. Prog sets up the buffers, mesh, palette section, view and light before the timed loop,
// and frees the buffers after it.
benchmark::State* state_ptr;

// A sphere-like mesh of 1000 triangles: 25 rings of 20 segments, two triangles a quad.
void BuildObject() {
    const int rings = 25, segs = 20;
    // Types 0 to 3 get the same element sizes as in boglenet_main; vertices go to 0 and planes to
    // 1.
    boglenet::AllocBufType(0, 24);
    boglenet::AllocBufType(1, 10);
    boglenet::AllocBufType(2, 4);
    boglenet::AllocBufType(3, 10);
    // One row more than there are rings, as a ring lies between two rows: 26 * 20 = 520 vertices,
    // with the centre following at index 520.
    for (int r = 0; r <= rings; ++r) {
        for (int s = 0; s < segs; ++s) {
            const double th = M_PI * r / rings, ph = 2 * M_PI * s / segs;
            boglenet::Point3D v{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph),
                                std::cos(th)};
            boglenet::AddBufVal(0);
            boglenet::SetBufVal(0, boglenet::GetNumVals(0) - 1, &v, 24);
        }
    }
    boglenet::AddBufVal(0);
    boglenet::Point3D centre{0, 0, 0};
    boglenet::SetBufVal(0, boglenet::GetNumVals(0) - 1, &centre, 24);
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segs; ++s) {
            // The modulo closes the ring: in row 0, segment 19 joins column 19 to column 0, giving
            // a = 19, b = 0, c = 39, d = 20.
            const int16_t a = r * segs + s, b = r * segs + (s + 1) % segs;
            const int16_t c = a + segs, d = b + segs;
            boglenet::PlaneRec p1{0, a, b, c, static_cast<int16_t>(boglenet::GetNumVals(0) - 1), 2};
            boglenet::PlaneRec p2{0, b, d, c, static_cast<int16_t>(boglenet::GetNumVals(0) - 1), 2};
            boglenet::AddBufVal(1);
            boglenet::SetBufVal(1, boglenet::GetNumVals(1) - 1, &p1, 10);
            boglenet::AddBufVal(1);
            boglenet::SetBufVal(1, boglenet::GetNumVals(1) - 1, &p2, 10);
        }
    }
}

int Prog() {
    benchmark::State& state = *state_ptr;
    boglenet::AllocGraphicsBuf();
    boglenet::InitBufs(50, 8, 5000);
    BuildObject();
    // Prog loads no palette, so the section named by the planes is filled in by hand for
    // CalcPlaneColor.
    boglenet::Sections[2] = 64;
    boglenet::SectionSizes[2] = 4;
    boglenet::SetView(0, 0, 319, 199);
    boglenet::XYZInit3D();
    boglenet::Light = {5, 5, 5};
    double angle = 0;
    for (auto _ : state) {
        // One degree further per iteration, at distance 4 from the mesh's centre, so the timing
        // covers changing views.
        boglenet::CalcPosition(angle, 20, 4, &boglenet::From);
        angle += 1;
        benchmark::DoNotOptimize(boglenet::DispObject(0, 1));
    }
    state.counters["planes"] = boglenet::GetNumVals(1);
    boglenet::UninitBufs();
    boglenet::FreeGraphicsBuf();
    return 0;
}

void BM_DispObject1000(benchmark::State& state) {
    state_ptr = &state;
    testkit::RunInMachine(pc::MachineConfig{}, Prog, "BENCH", 64);  // headless
}
BENCHMARK(BM_DispObject1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
