// A host folder as drive C: with a DOS state over it, for tests of the DOS layer on its own.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "dos/dos_state.h"
#include "testkit/testkit.h"

namespace testkit {

// The DOS names findfirst/findnext give for `mask` with `attrib`, in their order.
inline std::vector<std::string> DosListing(pc::DosState& st, const char* mask = "*.*",
                                           int attrib = FA_DIREC) {
    std::vector<std::string> names;
    ffblk f;
    for (int r = pc::dos::findfirst(st, mask, &f, attrib); r == 0; r = pc::dos::findnext(st, &f))
        names.push_back(f.ff_name);
    return names;
}

// The folder is a Scratch (kept when the test fails); `st` is a DOS state over it from the
// start, made again by dos() for a program at another path.
struct TempDrive {
    Scratch dir{"drive"};
    std::string root = dir.path().string();
    std::unique_ptr<pc::DosState> st;

    TempDrive() { dos(); }
    ~TempDrive() { st.reset(); }  // before the folder goes

    std::string path(const std::string& rel) const { return root + "/" + rel; }
    void file(const std::string& rel, const std::string& content = "x", mode_t mode = 0644) const {
        chmod(dir.write(rel, content).c_str(), mode);
    }
    std::string read(const std::string& rel) const { return dir.read(rel); }

    // A new DOS state over the folder, for the program at host path `exe` ("": none).
    pc::DosState& dos(const std::string& exe = "") {
        pc::DosConfig cfg;
        cfg.root = root;
        cfg.exe_path = exe;
        st.reset();
        st = pc::dos_create(cfg);
        return *st;
    }
};

}  // namespace testkit
