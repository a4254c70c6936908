// crcstamp: writes the self-check value into an executable.
//
//   crcstamp FILE          appends the CRC of FILE as two bytes (low byte first), unless the
//                          last two bytes already hold the CRC of the bytes before them
//   crcstamp --check FILE  exit status 0 when the stored value matches, 1 when it does not
//   crcstamp --wasm NAME FILE
//                          for a WebAssembly module: appends a custom section "ormen.program"
//                          that holds NAME (the program's script in the page) and ends with the
//                          CRC, so the module stays valid and its last two bytes are the stamp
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
    std::fprintf(stderr, "usage: crcstamp [--check | --wasm NAME] FILE\n");
    return 2;
}

void leb128(std::vector<uint8_t>* out, size_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        out->push_back(v ? b | 0x80 : b);
    } while (v);
}

// A custom section (id 0): its name, then `payload` and the two bytes the CRC will fill.
std::vector<uint8_t> program_section(const std::string& payload) {
    static const std::string kName = "ormen.program";
    std::vector<uint8_t> body;
    leb128(&body, kName.size());
    body.insert(body.end(), kName.begin(), kName.end());
    body.insert(body.end(), payload.begin(), payload.end());
    std::vector<uint8_t> section{0};
    leb128(&section, body.size() + 2);
    section.insert(section.end(), body.begin(), body.end());
    return section;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    const char* wasm_name = nullptr;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--wasm") == 0 && i + 1 < argc && !wasm_name) {
            wasm_name = argv[++i];
        } else if (!path) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path || (check && wasm_name) || (wasm_name && !*wasm_name)) return usage();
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
    std::vector<uint8_t> section;
    if (wasm_name) {
        if (data.size() < 8 || std::memcmp(data.data(), "\0asm", 4) != 0) {
            std::fprintf(stderr, "crcstamp: %s is no WebAssembly module\n", path);
            return 2;
        }
        section = program_section(wasm_name);
        data.insert(data.end(), section.begin(), section.end());
    }
    uint16_t crc = crcstamp::crc16_update(crcstamp::kInitial, data.data(), data.size());
    std::ofstream f(path, std::ios::binary | std::ios::app);
    f.write(reinterpret_cast<const char*>(section.data()),
            static_cast<std::streamsize>(section.size()));
    const char tail[2] = {static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
    f.write(tail, 2);
    f.close();
    if (!f) {
        std::fprintf(stderr, "crcstamp: cannot write %s\n", path);
        return 2;
    }
    return 0;
}
