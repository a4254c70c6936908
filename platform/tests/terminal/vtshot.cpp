// vtshot: runs a program in a pseudo-terminal under a key script and writes a PNG of what the
// emulated terminal shows at the program's last frame, each cell drawn with the VGA's 8x16 font
// in the cell's colours. Used for the README's picture of the pack in a terminal.
//
//   vtshot OUT.png COLS ROWS SCRIPT PROGRAM [NAME=VALUE...]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "machine/bios.h"
#include "vt.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: vtshot OUT.png COLS ROWS SCRIPT PROGRAM [NAME=VALUE...]\n");
        return 2;
    }
    const int cols = std::atoi(argv[2]), rows = std::atoi(argv[3]);
    if (cols < 1 || rows < 1 || cols > 400 || rows > 200) {
        std::fprintf(stderr, "vtshot: a terminal size of 1x1 to 400x200 cells\n");
        return 2;
    }
    std::vector<std::string> env = {"PC_DISPLAY=terminal", "TERM=xterm-256color",
                                    "COLORTERM=truecolor", std::string("PC_SCRIPT=") + argv[4]};
    for (int i = 6; i < argc; ++i) env.push_back(argv[i]);
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return 1;
    vt::Pty pty(cols, rows);
    if (!pty.start({argv[5]}, cwd, env)) {
        std::fprintf(stderr, "vtshot: cannot start %s\n", argv[5]);
        return 1;
    }
    pty.finish();
    vt::Screen screen(cols, rows);
    vt::replay_until_last_leave(pty.output(), &screen);

    std::map<char32_t, uint8_t> cp437;
    for (int c = 255; c >= 0; --c)
        cp437[vt::cp437_char(static_cast<uint8_t>(c))] = static_cast<uint8_t>(c);
    pc::Frame f;
    f.width = cols * 8;
    f.height = rows * 16;
    f.pixels.resize(static_cast<size_t>(f.width) * f.height);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            vt::Cell cell = screen.cell(r, c);
            auto it = cp437.find(cell.ch);
            uint8_t ch = it == cp437.end() ? '?' : it->second;
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = pc::kRomFont8x16[ch * 16 + y];
                for (int x = 0; x < 8; ++x)
                    f.pixels[static_cast<size_t>(r * 16 + y) * f.width + c * 8 + x] =
                        (bits & (0x80 >> x)) ? cell.fg : cell.bg;
            }
        }
    std::string err;
    if (!pc::write_png(argv[1], f, &err)) {
        std::fprintf(stderr, "vtshot: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
