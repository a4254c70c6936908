// Runs a piece of test code as the DOS program of a fresh headless machine, and small helpers
// to set up the picture buffer cell by cell.
#pragma once

#include <gtest/gtest.h>
#include <pc/pc.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "../ansi/ansi.h"
#include "../common/settings.h"
#include "machine/config.h"

namespace render_test {

inline std::function<void()>& body() {
    static std::function<void()> b;
    return b;
}

inline int run_body(int, char**) {
    body()();
    return 0;
}

// `script` (PC_SCRIPT commands) feeds the keyboard; `vesa` is a PC_VESA profile or empty.
inline int in_machine(std::function<void()> fn, const std::string& script = "",
                      const std::string& vesa = "") {
    pc::MachineConfig cfg;
    cfg.display = "headless";
    std::string path;
    if (!script.empty()) {
        path = testing::TempDir() + "render_script_" + std::to_string(::getpid()) + ".txt";
        std::ofstream(path) << script;
        cfg.script_path = path;
    }
    if (!vesa.empty()) {
        std::string err;
        EXPECT_TRUE(pc::VesaProfile::parse(vesa.c_str(), &cfg.vesa, &err)) << err;
    }
    body() = std::move(fn);
    char name[] = "ORMVIEW";
    char* argv[] = {name, nullptr};
    const int rc = pc_run(1, argv, run_body, {"ORMVIEW", 200}, cfg);
    if (!path.empty()) std::remove(path.c_str());
    return rc;
}

// An empty picture (spaces on black) of the given last row, with the view settings' defaults.
inline void blank_picture(int last_row) {
    reset_settings();
    clear_buffer();
    bottom_row = static_cast<uint16_t>(last_row);
}

inline void put(int row, int col, uint8_t ch, uint8_t attr) {
    charbuf[row * kPicCols + col] = ch;
    attrbuf[row * kPicCols + col] = attr;
}

// The text of row 24 of the colour text screen.
inline std::string message_row() {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(peekb(0xB800, 3840 + 2 * c));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace render_test
