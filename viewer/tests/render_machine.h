// Runs a piece of test code as the DOS program of a fresh headless machine, and small helpers
// to set up the picture buffer cell by cell.
#pragma once

#include <gtest/gtest.h>
#include <pc/pc.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../ansi/ansi.h"
#include "../common/settings.h"
#include "machine/config.h"
#include "testkit/testkit.h"

namespace render_test {

// `script` (PC_SCRIPT commands) feeds the keyboard; `vesa` is a PC_VESA profile or empty.
inline int in_machine(std::function<void()> fn, const std::string& script = "",
                      const std::string& vesa = "") {
    std::vector<std::string> env;
    if (!vesa.empty()) env.push_back("PC_VESA=" + vesa);
    pc::MachineConfig cfg = testkit::ConfigFrom(env);
    testkit::Scratch dir("render");
    if (!script.empty()) cfg.script_path = dir.write("render.script", script).string();
    return testkit::RunInMachine(cfg, std::move(fn), "ORMVIEW", 200);
}

// An empty picture (spaces on black) of the given last row, with the view settings' defaults.
inline void blank_picture(int last_row) {
    ormview::reset_settings();
    ormview::clear_buffer();
    ormview::bottom_row = static_cast<uint16_t>(last_row);
}

inline void put(int row, int col, uint8_t ch, uint8_t attr) {
    ormview::charbuf[row * ormview::kPicCols + col] = ch;
    ormview::attrbuf[row * ormview::kPicCols + col] = attr;
}

// The text of row 24 of the colour text screen.
inline std::string message_row() {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(peekb(0xB800, 3840 + 2 * c));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace render_test
