// Directory search (findfirst/findnext) with DOS wildcards and attributes; current directory.
#include <cstring>

#include "dos/dos_state.h"

namespace pc::dos {
namespace {

constexpr size_t kMaxSearches = 64;  // open searches kept; DOS never tells us when one ends

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The 11-character FCB form of a name or mask: 8 name characters and 3 of the extension,
// padded with spaces; '*' fills the rest of its field with '?'.
std::string fcb_form(const char* s) {
    std::string out(11, ' ');
    // Dot entries are stored literally because the split below would take their dot for the
    // separator and turn "." into eleven blanks.
    if (std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) {
        out.replace(0, std::strlen(s), s);
        return out;
    }
    const char* dot = std::strchr(s, '.');
    auto field = [&](const char* from, const char* to, size_t at, size_t width) {
        size_t n = 0;
        for (const char* p = from; p < to && n < width; ++p) {
            if (*p == '*') {
                while (n < width) out[at + n++] = '?';
                break;
            }
            out[at + n++] = upper(*p);
        }
    };
    field(s, dot ? dot : s + std::strlen(s), 0, 8);
    if (dot) field(dot + 1, dot + 1 + std::strlen(dot + 1), 8, 3);
    return out;
}

void fill(ffblk* blk, const DirEntry& e, uint32_t id) {
    std::memset(blk, 0, sizeof *blk);
    blk->ff_reserved[0] = 'C';
    // The block carries only this id and the 'C' mark; the hits stay in st.searches, where
    // findnext looks them up by the id.
    std::memcpy(blk->ff_reserved + 1, &id, sizeof id);
    blk->ff_attrib = e.attrib;
    blk->ff_ftime = e.ftime;
    blk->ff_fdate = e.fdate;
    blk->ff_fsize = e.size;
    // The memset above leaves the last byte zero, so a cut name is still terminated.
    std::strncpy(blk->ff_name, e.dos.c_str(), sizeof blk->ff_name - 1);
}

}  // namespace

bool wildcard_match(const char* mask, const char* name) {
    if (!mask || !name || !*mask || !*name) return false;
    std::string m = fcb_form(mask);
    std::string n = fcb_form(name);
    // "*.*" turns into eleven '?' and matches README too, while "*" leaves the extension blank and
    // matches only names without one.
    for (size_t i = 0; i < 11; ++i)
        if (m[i] != '?' && m[i] != n[i]) return false;
    return true;
}

int findfirst(DosState& st, const char* mask, ffblk* blk, int attrib) {
    if (!mask || !blk) {
        st.error = kErrPathNotFound;
        return -1;
    }
    // Ends up just past the last separator or the drive colon: "C:\SUB\*.TXT" splits into
    // "C:\SUB\" and "*.TXT", and "C:*.TXT" into "C:" and "*.TXT".
    const char* cut = mask;
    for (const char* p = mask; *p; ++p)
        if (*p == '\\' || *p == '/' || (p == mask + 1 && *p == ':')) cut = p + 1;
    std::string dir(mask, cut);
    const char* pattern = cut;
    Resolved r;
    if (!resolve(st, dir.empty() ? "." : dir.c_str(), &r)) return -1;
    if (!r.exists || !r.is_dir) {
        st.error = kErrPathNotFound;
        return -1;
    }
    DosState::Search s;
    bool unreadable = false;
    if (attrib != FA_LABEL) {  // a volume label search: the drive has none
        bool root = r.dos_dirs.empty() && r.dos_name.empty();
        const uint8_t special = FA_HIDDEN | FA_SYSTEM | FA_DIREC;
        NameCache& names = st.drive(r.drive)->names;
        for (DirEntry& e :
             list_dir(names, r.root_fd, r.rel_path(), root, r.read_only, &unreadable)) {
            // Hidden, system and directory entries need their bit in attrib; plain files are
            // listed whatever it holds, so FA_DIREC gives files as well as folders.
            if ((e.attrib & special & ~attrib) != 0) continue;
            if (!wildcard_match(pattern, e.dos.c_str())) continue;
            s.hits.push_back(std::move(e));
        }
    }
    if (s.hits.empty()) {
        // A folder that cannot be read has no files DOS could find: access is denied.
        st.error = unreadable ? kErrAccessDenied : kErrFileNotFound;
        return -1;
    }
    uint32_t id = st.next_search_id++;
    // Zero is skipped when the counter wraps, so no search gets id 0.
    if (st.next_search_id == 0) st.next_search_id = 1;
    fill(blk, s.hits[0], id);
    // A single hit is not stored: the next findnext finds no such id and reports kErrNoMoreFiles.
    if (s.hits.size() > 1) {
        s.next = 1;
        st.searches[id] = std::move(s);
        while (st.searches.size() > kMaxSearches) st.searches.erase(st.searches.begin());
    }
    return 0;
}

int findnext(DosState& st, ffblk* blk) {
    if (!blk) return -1;
    uint32_t id;
    std::memcpy(&id, blk->ff_reserved + 1, sizeof id);
    auto it = st.searches.find(id);
    if (blk->ff_reserved[0] != 'C' || it == st.searches.end()) {
        st.error = kErrNoMoreFiles;
        return -1;
    }
    DosState::Search& s = it->second;
    // The index is in range because a stored search has at least two hits and is erased after its
    // last. With three, findfirst gives hit 0, two calls give 1 and 2, and the next fails.
    fill(blk, s.hits[s.next++], id);
    if (s.next == s.hits.size()) st.searches.erase(it);
    return 0;
}

int chdir(DosState& st, const char* path) {
    Resolved r;
    if (!resolve(st, path, &r)) return -1;
    if (!r.exists || !r.is_dir) {
        st.error = kErrPathNotFound;
        return -1;
    }
    DosState::Drive* d = st.drive(r.drive);
    // Both lists must change together, as they hold the same folders under DOS and host names.
    d->cwd_dos = r.dos_dirs;
    d->cwd_host = r.host_dirs;
    // The resolved path keeps its last component apart from the parents; for the root it is empty
    // and both lists stay empty.
    if (!r.dos_name.empty()) {
        d->cwd_dos.push_back(r.dos_name);
        d->cwd_host.push_back(r.host_name);
    }
    return 0;
}

int getcwd(DosState& st, char* buf, int buflen) {
    std::string s = "C:\\";
    for (size_t i = 0; i < st.c.cwd_dos.size(); ++i) s += (i ? "\\" : "") + st.c.cwd_dos[i];
    // The extra byte is the terminator: "C:\" needs a buffer of 4. A failed call leaves the buffer
    // untouched.
    if (!buf || buflen <= 0 || s.size() + 1 > static_cast<size_t>(buflen)) {
        st.error = kErrGeneralFailure;
        return -1;
    }
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return 0;
}

}  // namespace pc::dos
