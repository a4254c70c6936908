// The machine's configuration from an environment: either every setting is in range or one
// message names the variable; reading the same environment twice gives the same result.
#include <string>
#include <vector>

#include "fuzz.h"
#include "machine/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Entries "NAME=value" separated by newlines (NUL bytes stay inside values).
    std::vector<std::string> entries(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            entries.emplace_back();
        else if (data[i] != 0)
            entries.back() += static_cast<char>(data[i]);
    }
    std::vector<const char*> env;
    for (const std::string& e : entries) env.push_back(e.c_str());
    env.push_back(nullptr);

    pc::MachineConfig a, b;
    std::string ea, eb;
    bool ok = pc::MachineConfig::from_environment(env.data(), &a, &ea);
    bool ok2 = pc::MachineConfig::from_environment(env.data(), &b, &eb);
    FUZZ_CHECK(ok == ok2);
    FUZZ_CHECK(ea == eb);
    if (ok) {
        FUZZ_CHECK(a.convmem_kib <= 640);
        FUZZ_CHECK(a.cpu.gen >= 1 && a.cpu.gen <= 4);
        FUZZ_CHECK(a.cpu.fpu >= 0 && a.cpu.fpu <= 4);
        FUZZ_CHECK(a.display.empty() || a.display == "headless" || a.display == "window" ||
                   a.display == "terminal");
        FUZZ_CHECK(a.drive == b.drive && a.script_path == b.script_path);
    } else {
        FUZZ_CHECK(ea.find("PC_") != std::string::npos || ea.find("COMSPEC") != std::string::npos);
    }
    return 0;
}
