// Module loading: any file is played and stopped, or refused with the kit's error (which ends
// the program as the kit documents); the same file always gets the same answer, and the far
// heap is as it was.
#include <pc/midas.h>
#include <pc/pc.h>

#include "fuzz.h"
#include "machine/machine.h"

namespace {

// 1: played, 0: refused.
int load(const char* name) {
    try {
        midasSetDefaults();
        midasInit();
        mpModule* m = midasPlayModule(name, 0);
        FUZZ_CHECK(m != nullptr);
        midasStopModule(m);
        midasClose();
        return 1;
    } catch (const pc::ProgramExit& e) {
        FUZZ_CHECK(e.status == 1);
        return 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    static const char* const kNames[] = {"M.MOD", "M.S3M", "M.XM", "M"};
    const char* name = kNames[in.byte() & 3];
    fuzz::clear_drive();
    fuzz::write_file(name, in.rest(), in.left());
    unsigned long heap = farcoreleft();
    int first = load(name);
    FUZZ_CHECK(load(name) == first);
    FUZZ_CHECK(farcoreleft() == heap);
    return 0;
}
