// crcstamp: writes the self-check value into an executable.
//
//   crcstamp FILE          appends the CRC of FILE as two bytes (low byte first), unless the
//                          last two bytes already hold the CRC of the bytes before them
//   crcstamp --check FILE  exit status 0 when the stored value matches, 1 when it does not
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crc16.h"

namespace {

bool read_all(const char* path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

bool stamped(const std::vector<uint8_t>& data) {
    if (data.size() < 2) return false;
    size_t n = data.size() - 2;
    uint16_t stored = static_cast<uint16_t>(data[n] | data[n + 1] << 8);
    return crcstamp::crc16_update(crcstamp::kInitial, data.data(), n) == stored;
}

int usage() {
    std::fprintf(stderr, "usage: crcstamp [--check] FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (!path) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path) return usage();
    std::vector<uint8_t> data;
    if (!read_all(path, &data)) {
        std::fprintf(stderr, "crcstamp: cannot read %s\n", path);
        return 2;
    }
    if (check) {
        bool ok = stamped(data);
        std::printf("%s: %s\n", path, ok ? "passed" : "failed");
        return ok ? 0 : 1;
    }
    if (stamped(data)) return 0;
    uint16_t crc = crcstamp::crc16_update(crcstamp::kInitial, data.data(), data.size());
    std::ofstream f(path, std::ios::binary | std::ios::app);
    const char tail[2] = {static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
    f.write(tail, 2);
    f.close();
    if (!f) {
        std::fprintf(stderr, "crcstamp: cannot write %s\n", path);
        return 2;
    }
    return 0;
}
