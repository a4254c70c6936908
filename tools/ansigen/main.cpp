// ansigen FONT SCENE.art OUTPUT.ANS: draws a scene script and writes it as ANSI with SAUCE.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "canvas.h"

// An empty file still succeeds: inserting its empty buffer sets the failbit on ss, which nobody
// tests, and *out becomes "". On a failed open *out is left as it was.
static bool slurp(const char* path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    *out = ss.str();
    return true;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ansigen FONT.txt SCENE.art OUTPUT\n");
        return 2;
    }
    std::string font, script, err;
    // The || stops at the first failure without telling which it was, so the message names both
    // paths.
    if (!slurp(argv[1], &font) || !slurp(argv[2], &script)) {
        std::fprintf(stderr, "ansigen: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    ansigen::Picture pic;
    if (!ansigen::run_script(script, font, &pic, &err)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], err.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes = ansigen::encode(pic);
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a write that fails only then still shows in the test
    // below, as does a failed open.
    out.close();
    if (!out) {
        std::fprintf(stderr, "ansigen: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
