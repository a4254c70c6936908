// The host directory as a DOS drive: 8.3 names and ~N aliases, directory listings, path
// resolution from DOS paths to host files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "dos/dos_host.h"
#include "dos/dos_state.h"
#if !defined(__EMSCRIPTEN__)
#include "dos/dos_archive.h"
#endif

namespace pc::dos {
namespace {

// Letters of either case pass, since callers upper-case them afterwards. The test for 0 matters
// because strchr also finds the string's terminator. Bytes of 0x80 and up match nothing, so a name
// with non-ASCII UTF-8 characters never fits DOS unchanged and gets an alias.
bool valid_dos_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= '0' && c <= '9') return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The upper-case 8.3 form of a host name that fits DOS as it is; false otherwise.
bool fits_83(const std::string& name, std::string* out) {
    // Splitting at the first dot leaves a second dot inside the extension, where the character
    // check refuses it: "a.b.c" gives base "a" and extension "b.c", which fails. A leading dot
    // gives an empty base and fails too.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    // "name." is refused because its DOS form would lose the dot and equal that of "name".
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext)
        if (!valid_dos_char(static_cast<unsigned char>(c))) return false;
    std::string r;
    for (char c : base) r += upper(c);
    if (!ext.empty()) {
        r += '.';
        for (char c : ext) r += upper(c);
    }
    *out = r;
    return true;
}

// Unlike fits_83, this drops characters that DOS does not take instead of refusing the name, and
// max counts the characters kept: "my file" with max 6 gives "MYFILE".
std::string filtered(const std::string& s, size_t max) {
    std::string r;
    for (char c : s) {
        if (r.size() == max) break;
        if (valid_dos_char(static_cast<unsigned char>(c))) r += upper(c);
    }
    return r;
}

std::string join(const std::string& dir, const std::string& name) {
    // An empty dir yields the bare name, so paths relative to the root never gain a leading slash
    // that would make them absolute.
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What DOS sees of one directory entry: regular files and directories, and symbolic links to
// either that stay beneath the root; FIFOs, sockets, devices and links out are blocked.
enum class Kind { Blocked, File, Dir, Dangling };

Kind kind_of_mode(mode_t m) {
    return S_ISREG(m) ? Kind::File : S_ISDIR(m) ? Kind::Dir : Kind::Blocked;
}

// Classifies a link by what it leads to, resolved from the root descriptor. A missing target
// (ENOENT) counts as dangling, while any other failure to open it counts as blocked. O_PATH
// obtains a descriptor for fstat without really opening the target, so a FIFO cannot stall the
// listing and a device is not triggered.
Kind kind_of_link(int root_fd, const std::string& rel) {
    int fd = open_beneath(root_fd, rel, O_PATH);
    if (fd < 0) return errno == ENOENT ? Kind::Dangling : Kind::Blocked;
    struct stat sb;
    Kind k = ::fstat(fd, &sb) == 0 ? kind_of_mode(sb.st_mode) : Kind::Blocked;
    ::close(fd);
    return k;
}

// Builds the name table of one folder. dir_fd stays the caller's; dir_sb must be taken before the
// listing, so that a change made while reading leaves an older mtime in the table and the next
// NameCache::get reads the folder again.
std::shared_ptr<FolderNames> read_folder(int root_fd, const std::string& rel, int dir_fd,
                                         const struct stat& dir_sb) {
    auto f = std::make_shared<FolderNames>();
    f->dev = dir_sb.st_dev;
    f->ino = dir_sb.st_ino;
    f->mtime = dir_sb.st_mtim;
    // A second descriptor is needed because closedir closes the one given to fdopendir. Opening
    // "." anew, unlike dup, also gives it a read position of its own.
    int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    f->readable = list_fd >= 0;
    if (list_fd < 0) return f;
    DIR* d = ::fdopendir(list_fd);
    if (!d) {
        ::close(list_fd);
        return f;
    }
    std::vector<FolderNames::Entry> found;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        unsigned char type = e->d_type;
        // Some file systems do not report a type in d_type, so it is taken from lstat-like data.
        // DT_FIFO stands here for every other kind, all of which end up blocked.
        if (type == DT_UNKNOWN) {
            struct stat sb;
            if (::fstatat(dir_fd, e->d_name, &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISLNK(sb.st_mode)   ? DT_LNK
                   : S_ISREG(sb.st_mode) ? DT_REG
                   : S_ISDIR(sb.st_mode) ? DT_DIR
                                         : DT_FIFO;
        }
        FolderNames::Entry en;
        en.host = e->d_name;
        if (type == DT_LNK) {
            Kind k = kind_of_link(root_fd, join(rel, en.host));
            en.link = true;
            en.dir = k == Kind::Dir;
            en.blocked = k == Kind::Blocked;
            en.dangling = k == Kind::Dangling;
        } else {
            en.dir = type == DT_DIR;
            en.blocked = type != DT_DIR && type != DT_REG;
        }
        found.push_back(std::move(en));
    }
    ::closedir(d);
    std::vector<std::string> hosts;
    hosts.reserve(found.size());
    for (const auto& en : found) hosts.push_back(en.host);
    // Aliases depend on the whole set of names in the folder, so they are assigned in one call
    // after the listing is complete. Blocked entries take part as well and keep their DOS names
    // occupied.
    std::vector<std::string> dos = dos_names_for(hosts);
    for (size_t i = 0; i < found.size(); ++i) found[i].dos = std::move(dos[i]);
    std::sort(
        found.begin(), found.end(),
        [](const FolderNames::Entry& a, const FolderNames::Entry& b) { return a.dos < b.dos; });
    f->entries = std::move(found);
    // The index holds positions in entries, so it has to be built after the sort; reordering
    // entries later would make it point at the wrong names.
    f->by_dos.reserve(f->entries.size());
    for (size_t i = 0; i < f->entries.size(); ++i)
        f->by_dos.emplace(f->entries[i].dos, static_cast<uint32_t>(i));
    return f;
}

// Turns stat data into a DOS directory record. The names come from the caller, so "." and ".." can
// be described with the data of other folders.
DirEntry entry_of(const struct stat& sb, const std::string& dos, const std::string& host,
                  bool read_only) {
    DirEntry e;
    e.dos = dos;
    e.host = host;
    if (S_ISDIR(sb.st_mode)) {
        e.attrib = FA_DIREC;
    } else {
        e.attrib = FA_ARCH;
        // A file with more than one hard link is shown as read-only, since writing through one
        // name would change the contents seen under the others.
        if (read_only || !(sb.st_mode & S_IWUSR) || sb.st_nlink > 1) e.attrib |= FA_RDONLY;
        // The DOS size field has 32 bits, so a larger file shows 0xFFFFFFFF rather than its size
        // modulo 4 GiB.
        e.size = sb.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(sb.st_size);
    }
    if (!host.empty() && host[0] == '.' && host != "." && host != "..") e.attrib |= FA_HIDDEN;
    dos_datetime(sb.st_mtime, &e.ftime, &e.fdate);
    return e;
}

// "a/b/c" gives "a/b"; "a" and "" both give "", the root.
std::string parent_rel(const std::string& rel) {
    size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

}  // namespace

// Returns one unique DOS name per host name, in the order of the input. Names that fit 8.3 are
// placed first, so an alias can never take the name of a file that really is called, say,
// LONGFI~1.TXT.
std::vector<std::string> dos_names_for(const std::vector<std::string>& host_names) {
    std::vector<size_t> order(host_names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Working in byte order makes the result independent of the order in which the directory was
    // read. With "README" and "readme" the upper-case one sorts first and keeps README; the other
    // becomes README~1.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });
    std::vector<std::string> out(host_names.size());
    std::unordered_set<std::string> taken;
    taken.reserve(host_names.size() * 2);
    std::vector<size_t> need_alias;
    for (size_t i : order) {
        std::string d;
        if (fits_83(host_names[i], &d) && taken.insert(d).second)
            out[i] = std::move(d);
        else
            need_alias.push_back(i);
    }
    // Each alias takes the first free ~N of its base and extension. Every number below a
    // prefix's counter is known to be taken already, so each prefix starts where it left off.
    std::unordered_map<std::string, unsigned> next_of;
    for (size_t i : need_alias) {
        std::string s = host_names[i];
        // Leading dots are stripped so that the rest of the name is not taken for an extension:
        // ".bashrc" becomes BASHRC~1.
        size_t lead = s.find_first_not_of('.');
        s = lead == std::string::npos ? "" : s.substr(lead);
        // The last dot marks the extension here, and earlier dots are filtered out of the base:
        // "foo.tar.gz" becomes FOOTAR~1.GZ.
        size_t dot = s.rfind('.');
        std::string base = filtered(s.substr(0, dot), 6);
        std::string ext = dot == std::string::npos ? "" : filtered(s.substr(dot + 1), 3);
        // A name with no usable character in its base still needs something before the tilde, so
        // it becomes _~1, _~2 and so on.
        if (base.empty()) base = "_";
        unsigned& n = next_of[base + "." + ext];
        if (n == 0) n = 1;
        for (;; ++n) {
            std::string suffix = "~" + std::to_string(n);
            // The base shrinks as the number grows, keeping base and suffix within 8 characters:
            // LONGFI~9 is followed by LONGF~10. Two different bases can then meet in one
            // candidate, which is why each is still checked against taken.
            std::string cand = base.substr(0, 8 - std::min<size_t>(8, suffix.size())) + suffix;
            if (!ext.empty()) cand += "." + ext;
            if (taken.insert(cand).second) {
                out[i] = std::move(cand);
                ++n;
                break;
            }
        }
    }
    return out;
}

#if !defined(__EMSCRIPTEN__)
namespace {

// The DOS names of one folder of an archive (made once: an archive never changes).
std::shared_ptr<const FolderNames> archive_names(const Archive& a, const std::string& rel) {
    // Gives the same kind of table as read_folder, but from the archive's index and without
    // descriptors or timestamps. A null result means that the archive has no such folder.
    const std::vector<Archive::Node>* nodes = a.folder(rel);
    if (!nodes) return nullptr;
    auto f = std::make_shared<FolderNames>();
    std::vector<std::string> hosts;
    hosts.reserve(nodes->size());
    for (const Archive::Node& n : *nodes) hosts.push_back(n.name);
    std::vector<std::string> dos = dos_names_for(hosts);
    f->entries.reserve(nodes->size());
    for (size_t i = 0; i < nodes->size(); ++i) {
        FolderNames::Entry e;
        e.host = (*nodes)[i].name;
        e.dos = std::move(dos[i]);
        e.dir = (*nodes)[i].dir;
        f->entries.push_back(std::move(e));
    }
    std::sort(
        f->entries.begin(), f->entries.end(),
        [](const FolderNames::Entry& a, const FolderNames::Entry& b) { return a.dos < b.dos; });
    f->by_dos.reserve(f->entries.size());
    for (size_t i = 0; i < f->entries.size(); ++i)
        f->by_dos.emplace(f->entries[i].dos, static_cast<uint32_t>(i));
    return f;
}

std::string join_rel(const std::string& rel, const std::string& name) {
    return rel.empty() ? name : rel + "/" + name;
}

// A null node stands for the archive's root, which has no node of its own; it is shown as a folder
// dated 1980-01-01, the word (1 << 5) | 1 being year 0, month 1, day 1. Files are marked
// read-only.
DirEntry archive_entry(const Archive::Node* n, const std::string& dos) {
    DirEntry e;
    e.dos = dos;
    e.host = n ? n->name : dos;
    e.attrib = !n || n->dir ? FA_DIREC : FA_ARCH | FA_RDONLY;
    if (n && !n->dir) e.size = n->size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(n->size);
    e.ftime = n ? n->ftime : 0;
    e.fdate = n ? n->fdate : (1 << 5) | 1;
    return e;
}

}  // namespace
#endif

// Returns the name table of folder rel, or nullptr when it cannot be opened. On success with a
// host folder, a non-null dir_fd receives an open descriptor that the caller must close; for an
// archive it receives -1. On a host failure *dir_fd is left untouched, so callers should preset
// it. The shared pointer keeps a table alive even if the cache drops it meanwhile.
std::shared_ptr<const FolderNames> NameCache::get(int root_fd, const std::string& rel,
                                                  int* dir_fd) {
#if !defined(__EMSCRIPTEN__)
    if (archive_) {
        if (dir_fd) *dir_fd = -1;
        // Archive folders have no inode, so their path is the key, and no freshness check is
        // needed because the contents do not change.
        auto it = archive_folders_.find(rel);
        if (it != archive_folders_.end()) return it->second;
        auto names = archive_names(*archive_, rel);
        if (names) {
            constexpr size_t kMaxFolders = 64;
            if (archive_folders_.size() >= kMaxFolders) archive_folders_.clear();
            archive_folders_[rel] = names;
        }
        return names;
    }
#endif
    int fd = open_beneath(root_fd, rel, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return nullptr;
    struct stat sb;
    if (::fstat(fd, &sb) != 0) {
        ::close(fd);
        return nullptr;
    }
    // Device and inode identify the folder itself, so different paths to it share one table. A
    // table is reused while the folder's mtime is the same to the nanosecond; creating, deleting
    // or renaming an entry changes that mtime.
    auto key = std::make_pair(sb.st_dev, sb.st_ino);
    auto it = folders_.find(key);
    std::shared_ptr<const FolderNames> names;
    if (it != folders_.end() && same_time(it->second->mtime, sb.st_mtim)) {
        names = it->second;
    } else {
        names = read_folder(root_fd, rel, fd, sb);
        constexpr size_t kMaxFolders = 64;
        // Replacing an outdated table does not grow the map, so only a new key at the limit
        // empties it. After clear() the iterator is invalid and must not be used again.
        if (it == folders_.end() && folders_.size() >= kMaxFolders) folders_.clear();
        folders_[key] = names;
    }
    if (dir_fd)
        *dir_fd = fd;
    else
        ::close(fd);
    return names;
}

// Drops the table of the folder behind dir_fd, so the next get reads it anew even if its mtime
// looks the same, as it can after two changes within one clock step. Tables of archive folders are
// not affected.
void NameCache::forget(int dir_fd) {
    struct stat sb;
    if (::fstat(dir_fd, &sb) == 0) folders_.erase(std::make_pair(sb.st_dev, sb.st_ino));
}

// Goes from host name to DOS name, the direction by_dos does not cover, hence the linear scan. An
// empty string means that the folder could not be opened, or that the name is absent or blocked.
std::string dos_name_of(NameCache& names, int root_fd, const std::string& rel,
                        const std::string& host_name) {
    auto f = names.get(root_fd, rel);
    if (!f) return {};
    for (const auto& e : f->entries)
        if (e.host == host_name && !e.blocked) return e.dos;
    return {};
}

std::vector<DirEntry> list_dir(NameCache& names, int root_fd, const std::string& rel, bool is_root,
                               bool read_only, bool* unreadable) {
    std::vector<DirEntry> out;
#if !defined(__EMSCRIPTEN__)
    // Sizes and times come from the archive's nodes, so this branch opens no descriptors. An empty
    // parent path is passed on as a null node, which archive_entry shows as the root.
    if (Archive* a = names.archive()) {
        auto f = names.get(root_fd, rel);
        if (!f) return out;
        out.reserve(f->entries.size() + 2);
        if (!is_root) {
            out.push_back(archive_entry(a->find(rel), "."));
            std::string up = parent_rel(rel);
            out.push_back(archive_entry(up.empty() ? nullptr : a->find(up), ".."));
        }
        for (const auto& e : f->entries)
            out.push_back(archive_entry(a->find(join_rel(rel, e.host)), e.dos));
        return out;
    }
#endif
    int dir_fd = -1;
    auto f = names.get(root_fd, rel, &dir_fd);
    // Set before the fallbacks below, so the caller can tell an empty folder from one that could
    // not be read, although both may give just "." and "..".
    if (unreadable) *unreadable = !f || !f->readable;
    struct stat sb;
    if (!f) {
        // What DOS knows of any folder it stands in: itself and its parent.
        if (is_root) return out;
        // O_PATH needs no read permission on the folder itself, so its own date can often still be
        // had when listing it is refused. The empty table made below then lets the normal path add
        // "." and ".." and nothing else.
        dir_fd = open_beneath(root_fd, rel, O_PATH | O_DIRECTORY);
        if (dir_fd < 0) {
            // Without even that descriptor, both entries are made up from a zeroed stat; its mtime
            // of 0 lies before 1980, so dos_datetime shows 1980-01-01.
            sb = {};
            sb.st_mode = S_IFDIR | 0755;
            out.push_back(entry_of(sb, ".", ".", read_only));
            out.push_back(entry_of(sb, "..", "..", read_only));
            return out;
        }
        f = std::make_shared<FolderNames>();
    }
    out.reserve(f->entries.size() + 2);
    if (!is_root) {
        if (::fstat(dir_fd, &sb) == 0) out.push_back(entry_of(sb, ".", ".", read_only));
        int up = open_beneath(root_fd, parent_rel(rel), O_PATH | O_DIRECTORY);
        if (up >= 0 && ::fstat(up, &sb) == 0) {
            // If the parent cannot be examined, ".." repeats the data of "." under its own name,
            // so a subfolder's listing keeps the pair.
            out.push_back(entry_of(sb, "..", "..", read_only));
        } else if (!out.empty()) {
            out.push_back(out.back());
            out.back().dos = out.back().host = "..";
        }
        if (up >= 0) ::close(up);
    }
    // The cached table holds names and kinds but no sizes or times, because writing to a file does
    // not change its folder's mtime. Each entry is therefore examined anew on every listing, and
    // one that has vanished since the table was made drops out.
    for (const auto& e : f->entries) {
        if (e.blocked) continue;
        bool ok;
        if (e.link) {
            // A link is followed through open_beneath rather than fstatat, so the target's data is
            // resolved from the root like any other path. A dangling link fails here and is left
            // out.
            int fd = open_beneath(root_fd, join(rel, e.host), O_PATH);
            ok = fd >= 0 && ::fstat(fd, &sb) == 0;
            if (fd >= 0) ::close(fd);
        } else {
            ok = ::fstatat(dir_fd, e.host.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
        }
        // The type is checked again because the entry may have been replaced by something else
        // since the table was built.
        if (ok && (S_ISREG(sb.st_mode) || S_ISDIR(sb.st_mode)))
            out.push_back(entry_of(sb, e.dos, e.host, read_only));
    }
    ::close(dir_fd);
    return out;
}

// Lists a single host folder as its own root, with a cache that lives for this call. With is_root
// false, ".." carries the folder's own data, since the parent of "" is "" again.
std::vector<DirEntry> list_dir(const std::string& host_dir, bool is_root) {
    int root = ::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return {};
    NameCache names;
    std::vector<DirEntry> out = list_dir(names, root, "", is_root, false);
    ::close(root);
    return out;
}

// Packs a time, read as UTC, into the DOS words: date is years since 1980 << 9, month << 5, day;
// time is hour << 11, minute << 5, seconds halved. 2024-03-15 13:45:30 gives the date 44 << 9 | 3
// << 5 | 15 = 22639 and the time 13 << 11 | 45 << 5 | 15 = 28079. Odd seconds round down.
void dos_datetime(int64_t unix_seconds, uint16_t* ftime, uint16_t* fdate) {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm tm;
    if (!gmtime_r(&t, &tm) || tm.tm_year < 80) {
        *ftime = 0;
        *fdate = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    // The year has 7 bits, so 1980 + 127 = 2107 is the last one; later times stick at its final
    // two seconds instead of wrapping round.
    if (tm.tm_year > 207) {
        *ftime = (23 << 11) | (59 << 5) | 29;
        *fdate = (127 << 9) | (12 << 5) | 31;
        return;
    }
    *ftime = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    *fdate = static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

// Brings a name typed by a DOS program into 8.3 form. Where fits_83 refuses a name that is too
// long, this cuts it: "longfilename.text" becomes LONGFILE.TEX. Characters beyond the cut must
// still be valid. "NAME." is accepted as NAME, but "." and ".." fail on the empty base, so callers
// handle them first.
bool normalize_name(const std::string& in, std::string* out, bool allow_wild) {
    size_t dot = in.find('.');
    std::string base = in.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : in.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string::npos) return false;
    auto ok = [&](char c) {
        return valid_dos_char(static_cast<unsigned char>(c)) ||
               (allow_wild && (c == '*' || c == '?'));
    };
    for (char c : base + ext)
        if (!ok(c)) return false;
    std::string r;
    for (char c : base.substr(0, 8)) r += upper(c);
    if (!ext.empty()) {
        r += '.';
        for (char c : ext.substr(0, 3)) r += upper(c);
    }
    *out = r;
    return true;
}

std::string Resolved::host_parent() const {
    std::string p = root;
    for (const std::string& d : host_dirs) p = join(p, d);
    return p;
}

std::string Resolved::host_path() const {
    return host_name.empty() ? host_parent() : join(host_parent(), host_name);
}

// The same folders as host_parent but without the root's path, for use with root_fd or an archive;
// "" means the root.
std::string Resolved::rel_parent() const {
    std::string p;
    for (const std::string& d : host_dirs) p = join(p, d);
    return p;
}

std::string Resolved::rel_path() const {
    return host_name.empty() ? rel_parent() : join(rel_parent(), host_name);
}

// Walks a DOS path one component at a time, matching each against the folder's name table. On
// failure st.error is set and *out is left unchanged. A missing final component is no failure: it
// returns true with exists false, so the caller can create the file.
bool resolve(DosState& st, const char* path, Resolved* out) {
    if (!path || !*path) {
        st.error = kErrPathNotFound;
        return false;
    }
    Resolved r;
    // Drives count from A = 0, so a path without a letter means C.
    int drive = 2;
    const char* p = path;
    if (p[0] && p[1] == ':') {
        drive = upper(p[0]) - 'A';
        p += 2;
    }
    DosState::Drive* dv = st.drive(drive);
    if (!dv) {
        st.error = kErrInvalidDrive;
        return false;
    }
    r.drive = drive;
    r.root = dv->root;
    r.root_fd = dv->root_fd;
    r.archive = dv->names.archive();
    r.read_only = dv->read_only;
    if (*p == '\\' || *p == '/') {
        ++p;
    } else {
        // A path without a leading separator starts in the current folder of the drive it names,
        // so "D:FOO" uses D's. The two lists run in parallel, one DOS and one host name per level,
        // and must be pushed and popped together.
        r.dos_dirs = dv->cwd_dos;
        r.host_dirs = dv->cwd_host;
    }
    std::vector<std::string> parts;
    std::string cur;
    for (; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    bool names_dir = cur.empty();  // trailing separator or nothing: the path is a directory
    if (!cur.empty()) parts.push_back(cur);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        bool last = i + 1 == parts.size() && !names_dir;
        if (part == ".") {
            if (last) names_dir = true;
            continue;
        }
        if (part == "..") {
            // At the root there is nothing to pop, so ".." stays there and a path cannot climb out
            // of the drive.
            if (!r.dos_dirs.empty()) r.dos_dirs.pop_back(), r.host_dirs.pop_back();
            if (last) names_dir = true;
            continue;
        }
        std::string dos;
        if (!normalize_name(part, &dos, false)) {
            st.error = kErrPathNotFound;
            return false;
        }
        auto names = dv->names.get(dv->root_fd, r.rel_parent());
        const FolderNames::Entry* e = names ? names->find(dos) : nullptr;
        // Only a final component with no separator after it ends here. A name not found is given
        // its upper-case DOS form as host name, while a found one keeps the host's spelling. A
        // dangling link counts as not existing but still supplies its host name.
        if (last) {
            r.dos_name = dos;
            r.host_name = e ? e->host : dos;
            r.exists = e && !e->blocked && !e->dangling;
            r.is_dir = r.exists && e->dir;
            r.blocked = e && e->blocked;
            *out = r;
            return true;
        }
        if (!e || !e->dir || e->blocked) {
            st.error = kErrPathNotFound;
            return false;
        }
        r.dos_dirs.push_back(dos);
        r.host_dirs.push_back(e->host);
    }
    // The path names a directory: make its last component the name (the root has none).
    if (!r.dos_dirs.empty()) {
        r.dos_name = r.dos_dirs.back();
        r.host_name = r.host_dirs.back();
        r.dos_dirs.pop_back();
        r.host_dirs.pop_back();
    }
    r.exists = true;
    r.is_dir = true;
    *out = r;
    return true;
}

// Returns a descriptor, or -1 with errno set. For an archive, any write access, creation or
// truncation is refused with EROFS before the archive is asked; reading yields the in-memory copy
// made by open_file.
int open_resolved(const Resolved& r, int flags, mode_t mode) {
#if !defined(__EMSCRIPTEN__)
    if (r.archive) {
        if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC))) {
            errno = EROFS;
            return -1;
        }
        return r.archive->open_file(r.rel_path());
    }
#endif
    return open_beneath(r.root_fd, r.rel_path(), flags, mode);
}

}  // namespace pc::dos
