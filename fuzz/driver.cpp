// The main of every fuzz target: boots one headless machine on a fresh drive folder and runs
// libFuzzer as that machine's program, so that each input reaches the code as a DOS program
// would call it, without a machine start per input.
#include <pc/pc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz.h"
#include "input/script.h"
#include "machine/config.h"
#include "machine/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
namespace {

// An input that ends the program (dos_exit, a wait for a key that never comes) is a finding.
int one_input(const uint8_t* data, size_t size) {
    try {
        return LLVMFuzzerTestOneInput(data, size);
    } catch (const pc::ProgramExit& e) {
        std::fprintf(stderr, "fuzz: the input ended the program with status %d\n", e.status);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv,
                                   int (*cb)(const uint8_t* data, size_t size));

__attribute__((weak)) void fuzz_setup() {}

namespace fuzz {
namespace {

std::string g_drive;

}  // namespace

const std::string& drive() {
    return g_drive;
}

void clear_drive() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(g_drive, ec)) {
        std::filesystem::permissions(
            e.path(), std::filesystem::perms::owner_all,
            std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
        std::filesystem::remove_all(e.path(), ec);
    }
}

void write_file(const std::string& name, const uint8_t* data, size_t n) {
    std::string path = g_drive + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write a file of the drive", __FILE__, __LINE__);
    if (n) std::fwrite(data, 1, n, f);
    std::fclose(f);
}

bool push_key(uint16_t key) {
    REGS r{};
    r.h.ah = 0x05;
    r.x.cx = key;
    int86(0x16, &r, &r);
    return r.h.al == 0;
}

void drain_keys() {
    while (bioskey(1)) bioskey(0);
}

void use_script(const std::string& text) {
    std::string err;
    auto s = pc::Script::parse(text + "wait 86400000\n", "/tmp", &err);
    if (!s) fail(err.c_str(), __FILE__, __LINE__);
    // The last script may have left keys down (their releases were still to come): they go up
    // first, so that the new script's presses are presses.
    pc::Machine& m = pc::M();
    m.replace_script(nullptr);
    m.kbd.release_all(m.now_ns());
    while (m.kbd.irq_pending()) m.poll_point();
    drain_keys();
    m.replace_script(std::move(s));
}

void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz: invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

}  // namespace fuzz

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pcfuzz-XXXXXX";
    char* tmpl = pattern.data();
    if (!mkdtemp(tmpl)) {
        std::perror("fuzz: mkdtemp");
        return 1;
    }
    fuzz::g_drive = tmpl;
    // libFuzzer ends the process with exit(): the drive folder goes then.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(fuzz::g_drive, ec);
    });
    setenv("PC_DRIVE", tmpl, 1);
    setenv("PC_DISPLAY", "headless", 1);
    setenv("PC_AUDIO", "none", 0);
    unsetenv("PC_SCRIPT");
    // libFuzzer's options are its own: the machine gets only the program name.
    static int s_argc;
    static char** s_argv;
    s_argc = argc;
    s_argv = argv;
    pc::MachineConfig cfg;
    std::string err;
    if (!pc::MachineConfig::from_env(&cfg, &err)) {
        std::fprintf(stderr, "fuzz: %s\n", err.c_str());
        return 2;
    }
    cfg.confine = false;  // libFuzzer reads its corpus and writes its findings outside the drive
    int rc = pc_run(
        1, argv,
        [](int, char**) {
            fuzz::use_script("");
            fuzz_setup();
            return LLVMFuzzerRunDriver(&s_argc, &s_argv, one_input);
        },
        {"FUZZ", 200}, cfg);
    std::error_code ec;
    std::filesystem::remove_all(fuzz::g_drive, ec);
    return rc;
}
