// Object loading and display: counts, draw order, skipped planes, and a headless screenshot.
#include "form/objdisp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "3d/object3d.h"
#include "3d/tri.h"
#include "3d/xyzcore.h"
#include "form/buffer.h"
#include "form/gliblow.h"
#include "pc/pc.h"
#include "testkit/testkit.h"
#include "testmachine.h"

namespace {

// The form's configuration of the buffer manager and the standard eye and view.
void Scene() {
    boglenet::AllocGraphicsBuf();
    boglenet::InitBufs(50, 8, 5000);
    // Object n owns buffers 4n to 4n + 3: vertices, planes, projected points of 4 bytes and
    // draw-order records of 10 bytes. Object 1 therefore uses 4 to 7, and the tests rely on this
    // numbering when they read the lists directly.
    for (int n = 0; n < 2; ++n) {
        boglenet::AllocBufType(4 * n, boglenet::kVertexSize);
        boglenet::AllocBufType(4 * n + 1, boglenet::kPlaneSize);
        boglenet::AllocBufType(4 * n + 2, 4);
        boglenet::AllocBufType(4 * n + 3, 10);
    }
    std::memset(boglenet::Sections, 0, sizeof boglenet::Sections);
    std::memset(boglenet::SectionSizes, 0, sizeof boglenet::SectionSizes);
    // Sections 1 to 4 start at colours 0, 64, 128 and 192, so a pixel's colour tells which section
    // its plane belongs to.
    for (int s = 1; s < 5; ++s) {
        boglenet::Sections[s] = static_cast<uint16_t>(64 * (s - 1));
        boglenet::SectionSizes[s] = 4;
    }
    boglenet::SetView(0, 0, 319, 199);
    boglenet::XYZInit3D();
    boglenet::From = {10, 0, 0};
    boglenet::At = {0, 0, 0};
    // This far out on the x axis, the light lies practically in direction +x from points near the
    // origin, so planes at different places share one expected colour.
    boglenet::Light = {1e9, 0, 0};
}

void EndScene() {
    boglenet::UninitBufs();
    boglenet::FreeGraphicsBuf();
}

// Colour of a plane facing the eye and the light in a section starting at `start` (size 4):
// val is 180 less a tiny angle measure.
int FacingColour(int start) {
    // The 24 is size 4 x 6 x (180 - 80) / 100 and the 5 a fixed offset, so a start of 64 gives 93.
    // The formula is spelled out in xyz_test.cpp.
    return start + 24 + 5;
}

// The triangle (0,0,0), (0,-1,0), (0,0,1) seen from (10,0,0): corners (160,100), (187,100),
// (160,82); row 82 + k runs from 160 to 160 + round(1.5 k).
const int kTriRight[19] = {0,   162, 163, 164, 166, 168, 169, 170, 172, 174,
                           175, 176, 178, 180, 181, 182, 184, 186, 187};

bool InTriangle(int x, int y) {
    // Row 82 holds the apex but is left out because the rasteriser fills from the row below the
    // top corner, so entry 0 of the table is never read. Row 90 uses entry 8 and spans 160 to 172.
    return y >= 83 && y <= 100 && x >= 160 && x <= kTriRight[y - 82];
}

TEST(Load3DObject, CountsSkipsAndErrors) {
    const std::string dir = FreshDir("load");
    CopyFixture("TRI.3D", dir, "TRI.3D");
    CopyFixture("EMPTY.3D", dir, "EMPTY.3D");
    std::vector<std::string> msgs;
    static std::vector<std::string>* seen;
    seen = &msgs;
    boglenet::MessageObserver = [](const char* a, const char* b) {
        seen->push_back(std::string(a) + b);
    };
    RunOnMachine(dir, "", [] {
        Scene();
        EXPECT_EQ(boglenet::Load3DObject("TRI.3D", 0), 1);
        EXPECT_EQ(boglenet::GetNumVals(0), 6);
        EXPECT_EQ(boglenet::GetNumVals(1), 2);
        boglenet::Point3D v;
        boglenet::GetBufVal(0, 2, &v, 24);
        EXPECT_EQ(v.Z, 1.0);
        boglenet::PlaneRec p;
        boglenet::GetBufVal(1, 1, &p, 10);
        EXPECT_EQ(int{p.A}, 0);
        EXPECT_EQ(int{p.B}, 4);
        EXPECT_EQ(int{p.D}, 3);
        EXPECT_EQ(p.Section, 0);
        EXPECT_EQ(boglenet::Load3DObject("EMPTY.3D", 1), 1);
        EXPECT_EQ(boglenet::GetNumVals(4), 0);
        EXPECT_EQ(boglenet::GetNumVals(5), 0);
        // A missing file changes nothing.
        EXPECT_EQ(boglenet::Load3DObject("NONE.3D", 0), 0);
        EXPECT_EQ(boglenet::GetNumVals(0), 6);
        EndScene();
    });
    // The observer writes through a static pointer to msgs, which dies with this test; left
    // installed, a message in a later test would write to a destroyed vector.
    boglenet::MessageObserver = nullptr;
    EXPECT_TRUE(msgs.empty());
}

TEST(Load3DObject, SignedAndAbsurdCounts) {
    const std::string dir = FreshDir("counts");
    // Builds a file of 104 filler bytes, two little-endian 16-bit counts (vertices, then planes)
    // and extra bytes of 0x11. For example, 20000 is 0x4E20 and is stored as 20 4E.
    auto write = [&](const char* name, int16_t nv, int16_t np, int extra) {
        std::vector<uint8_t> b(104, 0xEE);  // the leading bytes are not interpreted
        b.push_back(nv & 0xFF);
        b.push_back((nv >> 8) & 0xFF);
        b.push_back(np & 0xFF);
        b.push_back((np >> 8) & 0xFF);
        b.resize(b.size() + extra, 0x11);
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    };
    write("NEG.3D", -5, -1, 100);
    write("BIG.3D", 20000, 3, 50);
    write("SHORT.3D", 3, 0, 30);
    std::vector<std::string> msgs;
    static std::vector<std::string>* seen;
    seen = &msgs;
    boglenet::MessageObserver = [](const char* a, const char* b) {
        seen->push_back(std::string(a) + " " + b);
    };
    RunOnMachine(dir, "key Enter\n", [] {
        Scene();
        EXPECT_EQ(boglenet::Load3DObject("NEG.3D", 0), 1);
        EXPECT_EQ(boglenet::GetNumVals(0), 0);
        EXPECT_EQ(boglenet::GetNumVals(1), 0);
        // The result is 1 even though the counts are refused and both lists end up empty; 0 is
        // what a missing file gives, so 1 does not prove that the object has planes.
        EXPECT_EQ(boglenet::Load3DObject("BIG.3D", 0), 1);
        EXPECT_EQ(boglenet::GetNumVals(0), 0);
        EXPECT_EQ(boglenet::GetNumVals(1), 0);
        // A short file: what is missing reads as zero bytes.
        EXPECT_EQ(boglenet::Load3DObject("SHORT.3D", 0), 1);
        EXPECT_EQ(boglenet::GetNumVals(0), 3);
        uint8_t v[24];
        boglenet::GetBufVal(0, 1, v, 24);
        // The 30 data bytes fill vertex 0 (24 bytes) and the first 6 of vertex 1, so byte 5 is the
        // last one from the file and byte 6 the first zero.
        EXPECT_EQ(v[5], 0x11);
        EXPECT_EQ(v[6], 0);
        EndScene();
    });
    boglenet::MessageObserver = nullptr;
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0], "Load3DObject failed: too many vertices!");
}

TEST(DispObject, DrawOrderFarthestFirstEqualDistancesInPlaneOrder) {
    const std::string dir = FreshDir("order");
    CopyFixture("ORDER.3D", dir, "ORDER.3D");
    CopyFixture("EMPTY.3D", dir, "EMPTY.3D");
    RunOnMachine(dir, "", [] {
        Scene();
        ASSERT_EQ(boglenet::Load3DObject("ORDER.3D", 0), 1);
        EXPECT_EQ(boglenet::DispObject(0, 1), 3);
        boglenet::OrderRec o[3];
        // Buffer 3 is object 0's order list, filled by DispObject. Entry 0 is the plane painted
        // first, so nearer planes overwrite farther ones.
        for (uint16_t i = 0; i < 3; ++i) boglenet::GetBufVal(3, i, &o[i], 10);
        EXPECT_EQ(int{o[0].Plane}, 1);
        EXPECT_EQ(int{o[1].Plane}, 2);
        EXPECT_EQ(int{o[2].Plane}, 0);
        const double d0 = o[0].Distance, d1 = o[1].Distance, d2 = o[2].Distance;
        EXPECT_EQ(d0, d1);
        EXPECT_GT(d1, d2);
        boglenet::ScreenPoint sp;
        boglenet::GetBufVal(2, 0, &sp, 4);
        EXPECT_EQ(int{sp.X}, 160);
        EXPECT_EQ(int{sp.Y}, 100);
        // The near plane (section 4), drawn last, covers the far ones.
        EXPECT_EQ(boglenet::ScreenBuf[90 * 320 + 162], FacingColour(192));
        EXPECT_EQ(boglenet::ScreenBuf[100 * 320 + 187], FacingColour(192));
        // An empty object draws nothing and leaves its lists as they were.
        ASSERT_EQ(boglenet::Load3DObject("EMPTY.3D", 1), 1);
        // Buffer 6 holds object 1's projected points. The value added here makes a cleared list
        // distinguishable from an untouched one.
        boglenet::AddBufVal(6);
        EXPECT_EQ(boglenet::DispObject(1, 1), 0);
        EXPECT_EQ(boglenet::GetNumVals(6), 1);
        EndScene();
    });
}

TEST(DispObject, DegeneratePlanesAreSkipped) {
    const std::string dir = FreshDir("degen");
    CopyFixture("DEGEN.3D", dir, "DEGEN.3D");
    RunOnMachine(dir, "", [] {
        Scene();
        ASSERT_EQ(boglenet::Load3DObject("DEGEN.3D", 0), 1);
        // The result counts the object's planes, including the skipped ones: 4 here, although just
        // one reaches the screen.
        EXPECT_EQ(boglenet::DispObject(0, 1), 4);
        int drawn = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (boglenet::ScreenBuf[y * 320 + x]) {
                    ++drawn;
                    // At depth 10 a point at y = 3 lands at 159.5 - 3 x 27.63 = 76.6, rounded to
                    // 77, which is the right limit.
                    EXPECT_LE(x, 77) << "only the plane at y 3..4 is drawn";
                }
        EXPECT_GT(drawn, 100);
        EndScene();
    });
}

TEST(DispObject, ReferenceVertexChangesOnlyTheColour) {
    const std::string dir = FreshDir("refvert");
    CopyFixture("TRI.3D", dir, "TRI.3D");
    RunOnMachine(dir, "", [] {
        Scene();
        ASSERT_EQ(boglenet::Load3DObject("TRI.3D", 0), 1);
        boglenet::DispObject(0, 1);
        EXPECT_EQ(boglenet::ScreenBuf[90 * 320 + 165], FacingColour(64));
        // Reference vertex behind the plane: turned away from the eye in mode 1.
        const boglenet::Point3D behind{-1, 0, 0};
        // Vertex 3 is the plane's reference vertex, which tells its front from its back. No corner
        // moves, so the outline must stay the same.
        boglenet::SetBufVal(0, 3, &behind, 24);
        // Wipes the first drawing so that a pixel found afterwards can only come from the next
        // call.
        std::memset(boglenet::ScreenBuf, 0, boglenet::kScreenBytes);
        boglenet::DispObject(0, 1);
        for (unsigned i = 0; i < boglenet::kScreenBytes; ++i) ASSERT_EQ(boglenet::ScreenBuf[i], 0);
        // Mode 2 draws it, the same shape in the same colour.
        boglenet::DispObject(0, 2);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(boglenet::ScreenBuf[y * 320 + x], InTriangle(x, y) ? FacingColour(64) : 0)
                    << x << "," << y;
        EndScene();
    });
}

TEST(DispObject, HeadlessScreenshotOfATriangle) {
    const std::string dir = FreshDir("shot");
    CopyFixture("TRI.3D", dir, "TRI.3D");
    CopyFixture("TEST.PAL", dir, "PALETTE.DAT");
    const int status = RunOnMachine(dir, "shot tri.png\nkey Esc\n", [] {
        Scene();
        boglenet::GSetMode(0x13);
        boglenet::LoadPalette("PALETTE.DAT");  // section 2 starts at 64 with size 4
        ASSERT_EQ(boglenet::Load3DObject("TRI.3D", 0), 1);
        boglenet::DispObject(0, 1);
        boglenet::ShowScreen();
        // Waits for the script's Esc, which comes after its shot command; returning earlier could
        // end the program before the picture is taken.
        getch();
        EndScene();
    });
    ASSERT_EQ(status, 0);
    testkit::Image shot;
    ASSERT_TRUE(testkit::ReadPng(dir + "/tri.png", &shot));
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 200);
    // The test palette: entry i has red (i mod 64), green 20 x (i / 64), blue 0 (6-bit).
    auto index_of = [&](int x, int y) {
        const uint32_t p = shot.at(x, y);
        const int pr = p >> 16, pg = p >> 8 & 255, pb = p & 255;
        int best = -1, bestd = 1 << 30;
        // Takes the nearest palette entry instead of an exact match: 6-bit levels widened to 8
        // bits may round differently, but neighbouring reds are about 4 apart. Index 93 has red 29
        // and green 20, which become 117 and 80.
        for (int i = 0; i < 256; ++i) {
            const int r = (i % 64) * 255 / 63, g = (i / 64) * 20 * 255 / 63;
            const int d = std::abs(r - pr) + std::abs(g - pg) + pb;
            if (d < bestd) bestd = d, best = i;
        }
        return best;
    };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(index_of(x, y), InTriangle(x, y) ? FacingColour(64) : 0) << x << "," << y;
}

}  // namespace
