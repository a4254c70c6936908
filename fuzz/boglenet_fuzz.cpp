// BOGLENET's data files: a .3D object, a font and a palette made from the input are loaded and
// drawn (Load3DObject, DispObject, DispText) from any eye and clip; the lists keep their counts
// within their capacity, the draw order covers only planes the object has, nothing is drawn
// outside the screen buffer, and the buffers come back to the far heap.
#include <pc/pc.h>

#include <cstring>
#include <vector>

#include "3d/object3d.h"
#include "3d/xyzcore.h"
#include "form/buffer.h"
#include "form/gliblow.h"
#include "form/objdisp.h"
#include "fuzz.h"
#include "machine/machine.h"

void fuzz_setup() {
    boglenet::AllocGraphicsBuf();
    // Every message box a damaged file brings up is answered with Esc as it opens.
    boglenet::MessageObserver = [](const char*, const char*) { fuzz::push_key(0x011B); };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    uint8_t what = in.byte();
    int16_t vals[6];
    for (int16_t& v : vals) v = static_cast<int16_t>(in.word());
    fuzz::drain_keys();
    unsigned long heap = farcoreleft();
    try {
        if (what & 1) {
            size_t n = in.left() > 9000 ? 9000 : in.left();
            fuzz::write_file("FONTLOW.DAT", in.rest(), n);
            fuzz::write_file("PALETTE.DAT", in.rest(), n > 900 ? 900 : n);
            boglenet::ReadFontFile("FONTLOW.DAT");
            boglenet::ReadPaletteFile("PALETTE.DAT");
            char text[130];
            size_t t = n < 129 ? n : 129;
            std::memcpy(text, in.rest(), t);
            text[t] = 0;
            boglenet::GSetClip(vals[0] % 400, vals[1] % 300, vals[2] % 400, vals[3] % 300);
            boglenet::DispText(vals[4] % 400, vals[5] % 300, text,
                               static_cast<int16_t>((what >> 1) % 34) - 1,
                               static_cast<int16_t>((what >> 3) % 3), (what >> 5) & 1);
            FUZZ_CHECK(boglenet::CalcWidth(text) <= 100 * 9);
        } else {
            fuzz::write_file("F.3D", in.rest(), in.left());
            // A file whose lists outgrow the heap fails every further value, each with a message
            // box and its key wait (the loader goes on regardless); BOGLENET itself ends at the
            // first such failure. Here they are passed over.
            boglenet::BufFailure = [](const char*, const char*) {};
            boglenet::InitBufs(50, 8, 5000);
            for (int t = 0; t < 8; ++t)
                boglenet::AllocBufType(static_cast<uint16_t>(t), t % 4 == 0   ? 24
                                                                 : t % 4 == 2 ? 4
                                                                              : 10);
            for (int s = 0; s < 32; ++s)
                boglenet::Sections[s] = static_cast<uint16_t>(s * 8), boglenet::SectionSizes[s] = 1;
            FUZZ_CHECK(boglenet::Load3DObject("F.3D", 0) == 1);
            FUZZ_CHECK(boglenet::GetNumVals(0) <= boglenet::GetBufCapacity(0));
            FUZZ_CHECK(boglenet::GetNumVals(1) <= boglenet::GetBufCapacity(1));
            boglenet::SetView(vals[0] % 400, vals[1] % 300, vals[2] % 400, vals[3] % 300);
            boglenet::XYZInit3D();
            boglenet::CalcPosition(vals[4] % 360, vals[5] % 90, 0.5 + (what >> 4), &boglenet::From);
            boglenet::Light = {5, 5, 5};
            int16_t order = boglenet::DispObject(0, static_cast<uint8_t>(1 + ((what >> 1) & 1)));
            FUZZ_CHECK(order >= 0);
            FUZZ_CHECK(static_cast<uint32_t>(order) <= boglenet::GetNumVals(1));
            if (boglenet::GetNumVals(0) > 0)
                FUZZ_CHECK(boglenet::GetNumVals(3) <= boglenet::GetNumVals(1));
            boglenet::UninitBufs();
            boglenet::BufFailure = nullptr;
        }
    } catch (const pc::ProgramExit&) {
        FUZZ_CHECK(false);  // damaged data files are drawn as far as they go, never fatal
    }
    FUZZ_CHECK(farcoreleft() == heap);
    fuzz::drain_keys();
    return 0;
}
