// The input script parser: any text is a script or one message naming its line, and the same
// text always gives the same answer.
#include <string>

#include "fuzz.h"
#include "input/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string err;
    auto s = pc::Script::parse(text, "/nonexistent", &err);
    if (s) {
        FUZZ_CHECK(err.empty());
    } else {
        FUZZ_CHECK(!err.empty());
        FUZZ_CHECK(err.find("line ") != std::string::npos);
        FUZZ_CHECK(err.find('\n') == std::string::npos || err.back() == '\n');
    }
    std::string err2;
    auto again = pc::Script::parse(text, "/nonexistent", &err2);
    FUZZ_CHECK((again != nullptr) == (s != nullptr));
    FUZZ_CHECK(err2 == err);
    return 0;
}
