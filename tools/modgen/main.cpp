// modgen SCORE OUTPUT: writes the module of a score (see modgen.h for the score syntax).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "modgen.h"

// Turns a text score into a module file: the whole input is read, parsed into a Song, then encoded
// by the writer that the parsed format selects, with exit code 2 for wrong usage and 1 for a
// failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: modgen SCORE.txt OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "modgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    modgen::Song song;
    std::string err;
    std::vector<uint8_t> bytes;
    if (!modgen::parse_score(ss.str(), &song, &err) ||
        !(song.format == "mod" ? modgen::write_mod(song, &bytes, &err)
                               : modgen::write_s3m(song, &bytes, &err))) {
        std::fprintf(stderr, "%s: %s\n", argv[1], err.c_str());
        return 1;
    }
    // Opened only once the bytes are complete, so a bad score leaves an existing output file
    // untouched.
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches late write errors.
    out.close();
    if (!out) {
        std::fprintf(stderr, "modgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
