// A DOS state over a fresh host folder, removed again at the end of a test.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dos/dos_state.h"

// Each instance has its own folder and DOS state, so tests can't see each other's files.
struct TempDrive {
    std::string root;
    std::unique_ptr<pc::DosState> st;
    TempDrive() {
        // mkdtemp writes the final name over the Xs, so this must be a writable array.
        char tmpl[] = "/tmp/dosdriveXXXXXX";
        root = mkdtemp(tmpl);
        pc::DosConfig cfg;
        cfg.root = root;
        st = pc::dos_create(cfg);
    }
    ~TempDrive() {
        // The state goes before its folder; as a member it would otherwise outlive the removal.
        st.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string path(const std::string& rel) const { return root + "/" + rel; }
    void file(const std::string& rel, const std::string& content, mode_t mode = 0644) const {
        // The temporary stream closes at the semicolon, so the content is written before chmod can
        // make the file read-only.
        std::ofstream(path(rel), std::ios::binary) << content;
        chmod(path(rel).c_str(), mode);
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(path(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
