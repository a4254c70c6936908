// The host directory as a DOS drive: 8.3 names and ~N aliases, directory listings, path
// resolution from DOS paths to host files.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "dos/dos_state.h"

namespace pc::dos {
namespace {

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
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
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

std::string filtered(const std::string& s, size_t max) {
    std::string r;
    for (char c : s) {
        if (r.size() == max) break;
        if (valid_dos_char(static_cast<unsigned char>(c))) r += upper(c);
    }
    return r;
}

std::vector<std::string> read_host_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    return names;
}

std::string join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

DirEntry entry_of(const std::string& path, const std::string& dos, const std::string& host,
                  bool* ok) {
    DirEntry e;
    struct stat sb;
    *ok = ::stat(path.c_str(), &sb) == 0 && (S_ISREG(sb.st_mode) || S_ISDIR(sb.st_mode));
    if (!*ok) return e;
    e.dos = dos;
    e.host = host;
    if (S_ISDIR(sb.st_mode)) {
        e.attrib = FA_DIREC;
    } else {
        e.attrib = FA_ARCH;
        if (!(sb.st_mode & S_IWUSR)) e.attrib |= FA_RDONLY;
        e.size = sb.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(sb.st_size);
    }
    if (!host.empty() && host[0] == '.' && host != "." && host != "..") e.attrib |= FA_HIDDEN;
    dos_datetime(sb.st_mtime, &e.ftime, &e.fdate);
    return e;
}

// The host name behind a DOS name in a host directory; empty when there is none.
std::string lookup(const std::string& host_dir, const std::string& dos_name) {
    std::vector<std::string> names = read_host_names(host_dir);
    std::vector<std::string> dos = dos_names_for(names);
    for (size_t i = 0; i < names.size(); ++i)
        if (dos[i] == dos_name) return names[i];
    return {};
}

bool is_dir(const std::string& path) {
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

}  // namespace

std::vector<std::string> dos_names_for(const std::vector<std::string>& host_names) {
    std::vector<size_t> order(host_names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });
    std::vector<std::string> out(host_names.size());
    std::set<std::string> taken;
    std::vector<size_t> need_alias;
    for (size_t i : order) {
        std::string d;
        if (fits_83(host_names[i], &d) && taken.insert(d).second)
            out[i] = d;
        else
            need_alias.push_back(i);
    }
    for (size_t i : need_alias) {
        std::string s = host_names[i];
        size_t lead = s.find_first_not_of('.');
        s = lead == std::string::npos ? "" : s.substr(lead);
        size_t dot = s.rfind('.');
        std::string base = filtered(s.substr(0, dot), 6);
        std::string ext = dot == std::string::npos ? "" : filtered(s.substr(dot + 1), 3);
        if (base.empty()) base = "_";
        for (unsigned n = 1;; ++n) {
            std::string suffix = "~" + std::to_string(n);
            std::string cand = base.substr(0, 8 - suffix.size()) + suffix;
            if (!ext.empty()) cand += "." + ext;
            if (taken.insert(cand).second) {
                out[i] = cand;
                break;
            }
        }
    }
    return out;
}

std::string dos_name_of(const std::string& host_dir, const std::string& host_name) {
    std::vector<std::string> names = read_host_names(host_dir);
    std::vector<std::string> dos = dos_names_for(names);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == host_name) return dos[i];
    return {};
}

std::vector<DirEntry> list_dir(const std::string& host_dir, bool is_root) {
    std::vector<DirEntry> out;
    bool ok = false;
    DirEntry self = entry_of(host_dir, ".", ".", &ok);
    if (!ok || !(self.attrib & FA_DIREC)) return out;
    std::vector<std::string> names = read_host_names(host_dir);
    std::vector<std::string> dos = dos_names_for(names);
    for (size_t i = 0; i < names.size(); ++i) {
        DirEntry e = entry_of(join(host_dir, names[i]), dos[i], names[i], &ok);
        if (ok) out.push_back(e);
    }
    std::sort(out.begin(), out.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.dos < b.dos; });
    if (!is_root) {
        DirEntry up = entry_of(join(host_dir, ".."), "..", "..", &ok);
        if (!ok) up = self, up.dos = up.host = "..";
        self.attrib = up.attrib = FA_DIREC;
        out.insert(out.begin(), {self, up});
    }
    return out;
}

void dos_datetime(int64_t unix_seconds, uint16_t* ftime, uint16_t* fdate) {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm tm;
    if (!gmtime_r(&t, &tm) || tm.tm_year < 80) {
        *ftime = 0;
        *fdate = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    if (tm.tm_year > 207) {
        *ftime = (23 << 11) | (59 << 5) | 29;
        *fdate = (127 << 9) | (12 << 5) | 31;
        return;
    }
    *ftime = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    *fdate = static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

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

bool resolve(DosState& st, const char* path, Resolved* out) {
    if (!path || !*path) {
        dos_errno = kErrPathNotFound;
        return false;
    }
    Resolved r;
    int drive = 2;
    const char* p = path;
    if (p[0] && p[1] == ':') {
        drive = upper(p[0]) - 'A';
        p += 2;
    }
    DosState::Drive* dv = st.drive(drive);
    if (!dv) {
        dos_errno = kErrInvalidDrive;
        return false;
    }
    r.drive = drive;
    r.root = dv->root;
    if (*p == '\\' || *p == '/') {
        ++p;
    } else {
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
            if (!r.dos_dirs.empty()) r.dos_dirs.pop_back(), r.host_dirs.pop_back();
            if (last) names_dir = true;
            continue;
        }
        std::string dos;
        if (!normalize_name(part, &dos, false)) {
            dos_errno = kErrPathNotFound;
            return false;
        }
        std::string parent = r.host_parent();
        std::string host = lookup(parent, dos);
        if (last) {
            r.dos_name = dos;
            r.host_name = host.empty() ? dos : host;
            r.exists = !host.empty();
            r.is_dir = r.exists && is_dir(join(parent, host));
            *out = r;
            return true;
        }
        if (host.empty() || !is_dir(join(parent, host))) {
            dos_errno = kErrPathNotFound;
            return false;
        }
        r.dos_dirs.push_back(dos);
        r.host_dirs.push_back(host);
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

}  // namespace pc::dos
