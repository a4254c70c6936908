// What every build of the sound kit does alike: a module file read through DOS, the module
// types it plays, its handle check and its fatal error.
#include <algorithm>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "sound/sound_kit.h"

namespace pc {

namespace {

constexpr long kMaxModuleBytes = 32L * 1024 * 1024;

}  // namespace

bool read_module_file(const char* file_name, std::vector<uint8_t>* data, std::string* why) {
    std::string name = file_name ? file_name : "";
    int fd = name.empty() ? -1 : dos_open(name.c_str(), O_RDONLY_);
    if (fd < 0) {
        *why = "Unable to open file " + name;
        return false;
    }
    long size = dos_filelength(fd);
    if (size < 0 || size > kMaxModuleBytes) {
        dos_close(fd);
        *why = size < 0 ? "Unable to read file " + name
                        : "Out of memory (module file " + name + " too large)";
        return false;
    }
    data->assign(static_cast<size_t>(size), 0);
    size_t got = 0;
    while (got < data->size()) {
        unsigned want = static_cast<unsigned>(std::min<size_t>(data->size() - got, 32768));
        int n = dos_read(fd, data->data() + got, want);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    dos_close(fd);
    if (got != data->size()) {
        *why = "Unable to read file " + name;
        return false;
    }
    return true;
}

std::string module_type_error(const char* file_name, const std::string& type) {
    // "stk" is the oldest MOD: Soundtracker's 15 samples and no tag at offset 1080.
    if (type == "mod" || type == "stk" || type == "s3m") return {};
    return "Unknown module format (the library reads " + std::string(file_name) + " as " +
           (type.empty() ? std::string("an unknown type") : type) + ", not S3M or MOD)";
}

void SoundKit::error(const std::string& text) {
    shutdown(false);
    REGS r{};
    r.x.ax = 0x0003;
    int86(0x10, &r, &r);
    dos_eprintf("MIDAS Error: %s\n", text.c_str());
    dos_exit(1);
}

mpModule* SoundKit::check_handle(mpModule* module) {
    auto it = std::find(loaded_.begin(), loaded_.end(), module);
    if (it == loaded_.end()) error("Invalid module handle");
    return module;
}

}  // namespace pc
