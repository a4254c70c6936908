// An archive as drive C:: the input is the archive file. Either it is refused with a message, or
// every folder of the drive lists unique valid 8.3 names (never "..", a separator or a control
// character beyond "." and ".."), every file reads back at most its listed size and never more
// than the entry limit, writes are refused, and reading it again gives the same drive.
#include <fcntl.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dos/dos_archive.h"
#include "dos/dos_state.h"
#include "fuzz.h"

namespace {

struct Seen {
    std::vector<std::string> lines;  // "PATH size" of every file and folder
};

bool is_device(const std::string& name) {
    const std::string base = name.substr(0, name.find('.'));
    for (const char* d : {"NUL", "CON", "AUX", "PRN", "CLOCK$", "LPT1", "LPT2", "LPT3", "LPT4",
                          "COM1", "COM2", "COM3", "COM4"})
        if (base == d) return true;
    return false;
}

void walk(pc::DosState& st, const std::string& dir, int depth, Seen* seen) {
    if (depth > 16) return;  // deep enough: the names below are made the same way
    std::vector<std::pair<std::string, ffblk>> found;
    ffblk f;
    const std::string mask = dir + "*.*";
    for (int r = pc::dos::findfirst(st, mask.c_str(), &f, FA_DIREC); r == 0;
         r = pc::dos::findnext(st, &f))
        found.emplace_back(f.ff_name, f);
    std::set<std::string> names;
    for (const auto& [name, blk] : found) {
        FUZZ_CHECK(names.insert(name).second);
        if (name == "." || name == "..") continue;
        std::string norm;
        FUZZ_CHECK(pc::dos::normalize_name(name, &norm, false) && norm == name);
        const std::string path = dir + name;
        if (blk.ff_attrib & FA_DIREC) {
            seen->lines.push_back(path + "\\");
            walk(st, path + "\\", depth + 1, seen);
            continue;
        }
        FUZZ_CHECK(blk.ff_attrib & FA_RDONLY);
        if (is_device(name)) continue;  // NUL.ANS is DOS's NUL, in every folder
        FUZZ_CHECK(pc::dos::open(st, path.c_str(), O_RDWR_) < 0);
        int h = pc::dos::open(st, path.c_str(), O_RDONLY_);
        uint64_t got = 0;
        if (h >= 0) {
            std::vector<char> buf(1 << 16);
            for (int n;
                 (n = pc::dos::read(st, h, buf.data(), static_cast<unsigned>(buf.size()))) > 0;)
                got += static_cast<uint64_t>(n);
            pc::dos::close(st, h);
            FUZZ_CHECK(got == blk.ff_fsize);
            FUZZ_CHECK(got <= pc::dos::Archive::kMaxEntryBytes);
        }
        seen->lines.push_back(path + " " + std::to_string(h >= 0 ? got : ~0ull));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::clear_drive();
    fuzz::write_file("PACK.ZIP", data, size);
    pc::DosConfig cfg;
    cfg.root = fuzz::drive() + "/PACK.ZIP";
    Seen first, second;
    std::string why1, why2;
    bool ok1, ok2;
    {
        auto st = pc::dos_create(cfg, &why1);
        ok1 = st != nullptr;
        if (!ok1) FUZZ_CHECK(!why1.empty());
        if (ok1) {
            FUZZ_CHECK(pc::dos::creat(*st, "NEW.TXT") < 0);
            walk(*st, "", 0, &first);
        }
    }
    {
        auto st = pc::dos_create(cfg, &why2);
        ok2 = st != nullptr;
        if (ok2) walk(*st, "", 0, &second);
    }
    FUZZ_CHECK(ok1 == ok2 && why1 == why2);
    FUZZ_CHECK(first.lines == second.lines);
    return 0;
}
