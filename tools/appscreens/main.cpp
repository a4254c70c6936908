// appscreens OUT.cpp SOURCE.scr...: compiles ORMAPP's screen sources into one C++ source of
// byte images. Fails (and writes nothing) when any screen is malformed, has the wrong size or
// does not fit the questionnaire's field layout, or when an image is missing.
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "screenc.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: appscreens OUT.cpp SOURCE.scr...\n";
        return 2;
    }
    std::vector<appscreens::Screen> screens;
    std::vector<std::string> errors;
    std::set<std::string> names;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            errors.push_back(std::string(argv[i]) + ": cannot read");
            continue;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        appscreens::Screen sc;
        if (appscreens::compile(ss.str(), argv[i], ormapp::kAllShapes, sc, errors)) {
            if (!names.insert(sc.name).second)
                errors.push_back(std::string(argv[i]) + ": screen '" + sc.name + "' given twice");
            screens.push_back(sc);
        }
    }
    for (const auto& shape : ormapp::kAllShapes)
        if (!names.count(shape.name) && errors.empty())
            errors.push_back(std::string("no source for screen '") + shape.name + "'");
    if (!errors.empty()) {
        for (const auto& e : errors) std::cerr << e << "\n";
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << appscreens::emit_cpp(screens);
    return out ? 0 : 1;
}
