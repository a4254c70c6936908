// Archives as read-only drives. ZIP is read here from its central directory (stored and deflated
// entries, ZIP64, the UTF-8 flag and Info-ZIP's Unicode path field), so that one file is found
// and inflated without reading the others; every other format goes through libarchive, loaded
// only when such an archive is opened, read from the start to the entry wanted.
#include "dos/dos_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "input/script.h"  // cp437_utf8

namespace pc::dos {
namespace {

// Presents an archive as a read-only tree of folders and files. Archive::open tries open_zip first
// and falls back on open_libarchive; both pass entries to add, which records where the data lies
// in entries_ and the paths in nodes_. finish must follow the last add, because it copies nodes_
// into the sorted lists that folder returns. open_file then looks up a path, takes its bytes from
// the cache or through read_bytes, and returns an in-memory file. Archive data is read with pread
// at explicit positions, so no reader depends on a shared file offset.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// The casts come before the shifts because a top byte of 0x80 or more would overflow a signed int.
// The bytes 50 4B 01 02 read as 0x02014b50.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t le64(const uint8_t* p) {
    return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

// Succeeds only with all n bytes: reaching the end of the file early is a failure, an interrupted
// call is retried, and n of 0 succeeds without reading.
bool pread_all(int fd, uint64_t at, void* buf, size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t got = ::pread(fd, p, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        at += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool valid_utf8(const std::string& s, bool* multibyte) {
    *multibyte = false;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xC3 shifted right by 5 is 6, so two bytes. Continuation
        // bytes in lead position, and 0xF8 upwards, give 0 and fail.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        if (n > 1) *multibyte = true;
        i += n;
    }
    return true;
}

// A stored name as UTF-8: names flagged UTF-8, plain ASCII, and names that are well-formed
// multi-byte UTF-8 (what archivers on Linux write) stay; the rest are code page 437, as the
// archivers of DOS wrote them.
std::string name_utf8(const std::string& raw, bool flagged_utf8) {
    bool multibyte = false;
    if (flagged_utf8 || valid_utf8(raw, &multibyte)) return raw;
    std::string out;
    for (char c : raw) {
        auto b = static_cast<uint8_t>(c);
        if (b < 0x80)
            out += c;
        else
            out += cp437_utf8(b);
    }
    return out;
}

// The safe folder path of a stored name: separators '/' or '\', no empty or "." components, a
// drive letter or leading separators dropped; false for a name with "..", a control character
// or nothing left.
bool safe_parts(const std::string& name, std::vector<std::string>* parts) {
    parts->clear();
    std::string s = name;
    // For C:\GAMES\A.TXT this leaves a leading backslash, whose empty component flush then drops,
    // so the parts are GAMES and A.TXT.
    if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0])))
        s.erase(0, 2);
    std::string cur;
    // Closes the component gathered so far. Empty ones and "." vanish without error; false comes
    // back only for "..".
    auto flush = [&] {
        if (cur.empty() || cur == ".") {
            cur.clear();
            return true;
        }
        // ".." is refused, not resolved, so even a/../b is turned down although it would stay
        // inside.
        if (cur == "..") return false;
        parts->push_back(cur);
        cur.clear();
        return true;
    };
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        // This also catches NUL, which a ZIP name can contain because it is stored with a length.
        if (b < 0x20 || b == 0x7F) return false;
        if (c == '/' || c == '\\') {
            if (!flush()) return false;
        } else {
            cur += c;
        }
    }
    // The last component has no separator after it, so it is closed here. A name such as "/" or
    // "./" passes flush but leaves no parts.
    return flush() && !parts->empty();
}

// Takes the first n parts only, so that add can form parent paths: n of 2 on A, B, C gives A/B.
std::string join(const std::vector<std::string>& parts, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) {
        if (i) r += '/';
        r += parts[i];
    }
    return r;
}

// Packs a time into DOS words, in UTC so the host's zone does not matter. The year has seven bits
// counted from 1980, hence the range 1980 to 2107; anything else becomes 1 January 1980, midnight.
// Seconds are kept in steps of two: 13:45:30 packs as 13<<11 | 45<<5 | 15 = 0x6DAF.
void dos_words(time_t t, uint16_t* ftime, uint16_t* fdate) {
    struct tm tm {};
    if (!gmtime_r(&t, &tm) || tm.tm_year < 80 || tm.tm_year > 207) {
        *ftime = 0;
        *fdate = (1 << 5) | 1;
        return;
    }
    *ftime = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    *fdate = static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

// A sealed in-memory file holding `bytes`, positioned at 0.
int memory_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Sealing has to be allowed at creation, or the seals added below would be refused. The name
    // is only a label and need not be unique.
    int fd = ::memfd_create(name.empty() ? "entry" : name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // close may change errno, so it is saved first. A write of 0 bytes need not set it,
            // hence EIO as the substitute.
            int e = errno;
            ::close(fd);
            errno = e ? e : EIO;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    ::lseek(fd, 0, SEEK_SET);
    // The caller owns the descriptor. The seals go on after the last write, since they forbid
    // writing, and the rewind lets reading begin at the first byte.
    return fd;
}

// ---- libarchive, loaded when first needed ---------------------------------------------------

struct Libarchive {
    // True only when every function below was found; the pointers may be called only then.
    bool ok = false;
    // decltype takes the signatures from the library's headers without linking to it, so a call
    // through a pointer is checked like a direct one.
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_support_filter_all) support_filter_all;
    decltype(&archive_read_support_format_all) support_format_all;
    decltype(&archive_read_open2) open2;
    decltype(&archive_read_next_header) next_header;
    decltype(&archive_read_data) read_data;
    decltype(&archive_read_data_skip) data_skip;
    decltype(&archive_read_free) read_free;
    decltype(&archive_error_string) error_string;
    decltype(&archive_entry_pathname) pathname;
    decltype(&archive_entry_pathname_utf8) pathname_utf8;
    decltype(&archive_entry_filetype) filetype;
    decltype(&archive_entry_size) size;
    decltype(&archive_entry_size_is_set) size_is_set;
    decltype(&archive_entry_mtime) mtime;
    decltype(&archive_entry_hardlink) hardlink;
};

const Libarchive& libarchive() {
    // Runs once, on first use, and the outcome is kept: a failed load is not tried again. The
    // library is never closed, because the pointers are used until the program ends.
    static const Libarchive lib = [] {
        Libarchive l{};
        void* h = ::dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
        if (!h) return l;
        bool all = true;
        auto get = [&](auto& fn, const char* name) {
            // fn is a reference, so its type must lose that before it can be the target of the
            // cast. One missing symbol makes the whole table unusable.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
            all = all && fn != nullptr;
        };
        get(l.read_new, "archive_read_new");
        get(l.support_filter_all, "archive_read_support_filter_all");
        get(l.support_format_all, "archive_read_support_format_all");
        get(l.open2, "archive_read_open2");
        get(l.next_header, "archive_read_next_header");
        get(l.read_data, "archive_read_data");
        get(l.data_skip, "archive_read_data_skip");
        get(l.read_free, "archive_read_free");
        get(l.error_string, "archive_error_string");
        get(l.pathname, "archive_entry_pathname");
        get(l.pathname_utf8, "archive_entry_pathname_utf8");
        get(l.filetype, "archive_entry_filetype");
        get(l.size, "archive_entry_size");
        get(l.size_is_set, "archive_entry_size_is_set");
        get(l.mtime, "archive_entry_mtime");
        get(l.hardlink, "archive_entry_hardlink");
        l.ok = all;
        return l;
    }();
    return lib;
}

// libarchive reading our descriptor with pread, so that every reader starts at byte 0 and no
// two share a file offset.
struct Source {
    // Borrowed from the Archive and not closed here.
    int fd = -1;
    uint64_t pos = 0;
    // libarchive is given pointers into this buffer, so it must outlive the reading and is reused
    // for each block.
    std::vector<uint8_t> buf = std::vector<uint8_t>(64 * 1024);
};

// Returns the block length, 0 at the end of the file or -1 on error. The block stays valid until
// the next call overwrites the buffer.
la_ssize_t source_read(struct archive*, void* data, const void** out) {
    auto* s = static_cast<Source*>(data);
    for (;;) {
        ssize_t n = ::pread(s->fd, s->buf.data(), s->buf.size(), static_cast<off_t>(s->pos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        s->pos += static_cast<uint64_t>(n);
        *out = s->buf.data();
        return n;
    }
}

// Moves the position without any reading. A skip beyond the end does no harm, as the next pread
// then returns 0, the end of the file.
la_int64_t source_skip(struct archive*, void* data, la_int64_t n) {
    static_cast<Source*>(data)->pos += static_cast<uint64_t>(n);
    return n;
}

// One forward pass over the archive. a is null when the library is missing or the open failed, so
// callers test it before use. libarchive holds the address of src, so a Reader must not be copied
// or moved.
struct Reader {
    const Libarchive& lib;
    struct archive* a = nullptr;
    Source src;
    explicit Reader(int fd) : lib(libarchive()) {
        src.fd = fd;
        if (!lib.ok) return;
        a = lib.read_new();
        lib.support_filter_all(a);
        lib.support_format_all(a);
        // No open or close callbacks are given, because the descriptor belongs to the Archive.
        if (lib.open2(a, &src, nullptr, source_read, source_skip, nullptr) != ARCHIVE_OK) {
            lib.read_free(a);
            a = nullptr;
        }
    }
    ~Reader() {
        if (a) lib.read_free(a);
    }
    std::string error() const {
        const char* e = a ? lib.error_string(a) : nullptr;
        return e && *e ? e : "unreadable";
    }
};

// Reads the current entry's data, at most `limit` bytes; false when it is damaged or longer.
bool read_entry_data(Reader& r, uint64_t limit, std::vector<uint8_t>* out) {
    out->clear();
    std::vector<uint8_t> buf(64 * 1024);
    for (;;) {
        la_ssize_t n = r.lib.read_data(r.a, buf.data(), buf.size());
        if (n < 0) return false;
        if (n == 0) return true;
        // Tested before the copy, so out never holds more than limit bytes, however far the packed
        // data would expand.
        if (out->size() + static_cast<uint64_t>(n) > limit) return false;
        out->insert(out->end(), buf.data(), buf.data() + n);
    }
}

}  // namespace

Archive::~Archive() {
    if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<Archive> Archive::open(int fd, std::string* error) {
    std::shared_ptr<Archive> a(new Archive());
    // The archive keeps its own duplicate, so the caller may close fd whenever it likes. From here
    // the destructor closes the duplicate, on the failing returns as well.
    a->fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    struct stat sb;
    if (a->fd_ < 0 || ::fstat(a->fd_, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        *error = "not a file";
        return nullptr;
    }
    a->file_size_ = static_cast<uint64_t>(sb.st_size);
    std::string zip_error;
    // zip_error tells two failures apart: empty means no ZIP end record was found or read, filled
    // means a ZIP whose directory is unusable.
    if (a->open_zip(&zip_error)) {
        a->finish();
        return a;
    }
    // Starts again from an empty tree, so the entry numbers and names of the two attempts cannot
    // mix.
    a->entries_.clear();
    a->folders_.clear();
    a->nodes_.clear();
    a->unsafe_names_ = 0;
    a->kind_ = Kind::Libarchive;
    // A ZIP whose directory is damaged is read from its entries' own headers: what comes
    // before the damage is shown.
    if (!a->open_libarchive(error) || (!zip_error.empty() && a->nodes_.empty())) {
        // The ZIP reason says more than libarchive's general one, so it replaces it.
        if (!zip_error.empty()) *error = zip_error;
        return nullptr;
    }
    // The listing may be partial, so the ZIP error is kept as damage text unless libarchive has
    // reported damage of its own.
    if (!zip_error.empty() && a->damage_.empty()) a->damage_ = zip_error;
    a->finish();
    return a;
}

// Files an entry under its cleaned path. Returns the index in entries_ of a newly added file, and
// -1 for a folder, a duplicate or a refused name, so open_libarchive can tell whether there is
// something to cache.
int64_t Archive::add(const std::string& raw_name, bool dir, bool utf8, const Entry& e,
                     uint16_t ftime, uint16_t fdate) {
    std::vector<std::string> parts;
    if (!safe_parts(name_utf8(raw_name, utf8), &parts)) {
        ++unsafe_names_;
        return -1;
    }
    // The folders above it, made as needed; a file in the way of a folder wins.
    for (size_t i = 1; i < parts.size(); ++i) {
        // For A/B/C.TXT this visits A and then A/B, but not the file itself.
        std::string rel = join(parts, i);
        auto it = nodes_.find(rel);
        if (it == nodes_.end()) {
            Node n;
            n.name = parts[i - 1];
            n.dir = true;
            // A folder made on the way borrows the time of the entry that needed it, until an
            // entry of its own supplies the real one.
            n.ftime = ftime;
            n.fdate = fdate;
            nodes_.emplace(rel, n);
        } else if (!it->second.dir) {
            ++unsafe_names_;
            return -1;
        }
    }
    std::string rel = join(parts, parts.size());
    // Paths are compared byte for byte, so names that differ only in case are separate nodes.
    auto it = nodes_.find(rel);
    if (it != nodes_.end()) {
        // The first of two entries of one name stands; a folder's own entry gives its time.
        if (it->second.dir && dir) it->second.ftime = ftime, it->second.fdate = fdate;
        return -1;
    }
    Node n;
    n.name = parts.back();
    n.dir = dir;
    n.ftime = ftime;
    n.fdate = fdate;
    if (!dir) {
        n.size = e.size;
        // Taken before the push_back, when the size is the index the new element is about to get.
        n.entry = static_cast<uint32_t>(entries_.size());
        entries_.push_back(e);
    }
    nodes_.emplace(rel, n);
    return dir ? -1 : n.entry;
}

void Archive::finish() {
    // Creates the root's list even when nothing was added, so folder("") is an empty list and not
    // null.
    folders_[""];
    for (const auto& [rel, node] : nodes_) {
        size_t slash = rel.rfind('/');
        // The parent of A/B/C is A/B; a path without a slash belongs to the root, whose key is the
        // empty string.
        std::string parent = slash == std::string::npos ? "" : rel.substr(0, slash);
        folders_[parent].push_back(node);
        // Gives an empty folder its own list, so that folder returns null only for paths that are
        // not folders.
        if (node.dir) folders_[rel];
    }
    // Listings come in byte order of the names, whatever order the archive stored them in.
    for (auto& [rel, list] : folders_)
        std::sort(list.begin(), list.end(),
                  [](const Node& a, const Node& b) { return a.name < b.name; });
    if (unsafe_names_) {
        if (!damage_.empty()) damage_ += "; ";
        damage_ += std::to_string(unsafe_names_) +
                   (unsafe_names_ == 1 ? " entry whose name leads out of the archive or holds "
                                         "control characters is not shown"
                                       : " entries whose names lead out of the archive or hold "
                                         "control characters are not shown");
    }
}

// The pointer leads into folders_, so it is good only while the Archive lives. An empty folder
// gives an empty list, a file or unknown path gives null.
const std::vector<Archive::Node>* Archive::folder(const std::string& rel) const {
    auto it = folders_.find(rel);
    return it == folders_.end() ? nullptr : &it->second;
}

// The root has no node, so an empty path gives null here although folder accepts it.
const Archive::Node* Archive::find(const std::string& rel) const {
    auto it = nodes_.find(rel);
    return it == nodes_.end() ? nullptr : &it->second;
}

// Returns a new descriptor that the caller must close, or -1 with errno set.
int Archive::open_file(const std::string& rel) {
    const Node* n = find(rel);
    if (!n) {
        errno = ENOENT;
        return -1;
    }
    if (n->dir) {
        errno = EISDIR;
        return -1;
    }
    const Entry& e = entries_[n->entry];
    // Also catches entries that open_libarchive found damaged or too long, since it records their
    // size as kMaxEntryBytes + 1.
    if (e.size > kMaxEntryBytes) {
        errno = EFBIG;
        return -1;
    }
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first == n->entry) {
            bytes = it->second;
            // The front of the list is the most recently used entry. splice relinks the node
            // without copying the data.
            cache_.splice(cache_.begin(), cache_, it);
            break;
        }
    }
    if (!bytes) {
        auto fresh = std::make_shared<std::vector<uint8_t>>();
        if (!read_bytes(n->entry, fresh.get())) {
            // A buffer longer than the limit is how zip_bytes marks an entry that is too large;
            // other failures, such as encryption or a wrong checksum, become EIO.
            errno = fresh->size() > kMaxEntryBytes ? EFBIG : EIO;
            return -1;
        }
        bytes = fresh;
        cached_bytes_ += bytes->size();
        cache_.emplace_front(n->entry, bytes);
        // Drops the least recently used entries from the back. The size test keeps the entry just
        // read, even if it alone exceeds the limit.
        while (cached_bytes_ > kMaxCachedBytes && cache_.size() > 1) {
            cached_bytes_ -= cache_.back().second->size();
            cache_.pop_back();
        }
    }
    // The bytes are copied, so each open has its own file and position, and later eviction from
    // the cache does not affect it.
    return memory_file(n->name, *bytes);
}

// Entry::offset means different things to the two readers: a byte position for a ZIP, the entry's
// number in the archive for libarchive.
bool Archive::read_bytes(uint32_t entry, std::vector<uint8_t>* out) {
    return kind_ == Kind::Zip ? zip_bytes(entries_[entry], out) : libarchive_bytes(entry, out);
}

// ---- ZIP -------------------------------------------------------------------------------------

bool Archive::open_zip(std::string* error) {
    // The end of central directory record: within the last 64 KiB + 22 bytes (its comment).
    const uint64_t tail = std::min<uint64_t>(file_size_, 65535 + 22);
    if (tail < 22) return false;
    std::vector<uint8_t> end(tail);
    if (!pread_all(fd_, file_size_ - tail, end.data(), tail)) return false;
    size_t at = SIZE_MAX;
    // Searches backwards, from the last place where a full 22-byte record fits, so the record
    // nearest the end wins. With a tail of 100 bytes i runs from 78 down to 0.
    for (size_t i = tail - 22 + 1; i-- > 0;)
        if (le32(&end[i]) == 0x06054b50) {
            at = i;
            break;
        }
    // Returns without an error text, which tells open that this is not a damaged ZIP but probably
    // another format.
    if (at == SIZE_MAX) return false;
    const uint64_t eocd = file_size_ - tail + at;
    uint64_t count = le16(&end[at + 10]);
    uint64_t cd_size = le32(&end[at + 12]);
    uint64_t cd_offset = le32(&end[at + 16]);
    // ZIP64: the locator just before the record points at the 64-bit record.
    if (eocd >= 20) {
        uint8_t loc[20];
        if (pread_all(fd_, eocd - 20, loc, 20) && le32(loc) == 0x07064b50) {
            uint8_t rec[56];
            uint64_t rec_at = le64(loc + 8);
            if (rec_at + 56 <= file_size_ && pread_all(fd_, rec_at, rec, 56) &&
                le32(rec) == 0x06064b50) {
                // The 64-bit record replaces all three values, since the short fields cannot hold
                // large ones. If the locator or record does not check out, the short values stand.
                count = le64(rec + 32);
                cd_size = le64(rec + 40);
                cd_offset = le64(rec + 48);
            }
        }
    }
    // The first test keeps the subtraction in the second from wrapping. Together they also hold
    // the buffer below to the size of the file.
    if (cd_offset > file_size_ || cd_size > file_size_ - cd_offset) {
        *error = "the archive's directory lies past its end (a cut-off ZIP)";
        return false;
    }
    std::vector<uint8_t> cd(cd_size);
    if (!pread_all(fd_, cd_offset, cd.data(), cd.size())) {
        *error = "the archive's directory cannot be read";
        return false;
    }
    size_t p = 0;
    uint64_t taken = 0;
    // taken counts directory records, including links and refused names that are not shown.
    // Leaving the loop early keeps the entries read so far and explains the rest in damage_.
    for (; taken < count; ++taken) {
        // 46 bytes is the fixed part of a record; name, extra fields and comment follow it.
        if (p + 46 > cd.size() || le32(&cd[p]) != 0x02014b50) {
            damage_ = "the archive's directory is damaged after " + std::to_string(taken) + " of " +
                      std::to_string(count) + " entries";
            break;
        }
        if (entries_.size() >= kMaxEntries) {
            damage_ = "only the first " + std::to_string(kMaxEntries) + " entries are shown";
            break;
        }
        const uint8_t* h = &cd[p];
        uint16_t made_by = le16(h + 4);
        uint16_t flags = le16(h + 8);
        Entry e;
        e.method = le16(h + 10);
        uint16_t ftime = le16(h + 12), fdate = le16(h + 14);
        e.crc = le32(h + 16);
        e.packed = le32(h + 20);
        e.size = le32(h + 24);
        size_t name_len = le16(h + 28), extra_len = le16(h + 30), comment_len = le16(h + 32);
        uint32_t ext_attr = le32(h + 38);
        e.offset = le32(h + 42);
        // The three lengths come from the file, so they are checked against the directory before
        // the name or extra fields are touched.
        if (p + 46 + name_len + extra_len + comment_len > cd.size()) {
            damage_ =
                "the archive's directory is cut off after " + std::to_string(taken) + " entries";
            break;
        }
        std::string name(reinterpret_cast<const char*>(h + 46), name_len);
        bool utf8 = (flags & 0x0800) != 0;
        // Extra fields: ZIP64 sizes and offset, Info-ZIP's UTF-8 name.
        const uint8_t* x = h + 46 + name_len;
        for (size_t k = 0; k + 4 <= extra_len;) {
            uint16_t id = le16(x + k), len = le16(x + k + 2);
            // A field claiming more bytes than remain ends the walk; whatever earlier fields
            // supplied is kept.
            if (k + 4 + len > extra_len) break;
            const uint8_t* d = x + k + 4;
            if (id == 0x0001) {
                size_t q = 0;
                // The field holds only the values whose 32-bit form is all ones, in this fixed
                // order, so q advances only for those. If size and offset are marked but packed is
                // not, size is at byte 0 and offset at byte 8.
                if (e.size == 0xFFFFFFFFu && q + 8 <= len) e.size = le64(d + q), q += 8;
                if (e.packed == 0xFFFFFFFFu && q + 8 <= len) e.packed = le64(d + q), q += 8;
                if (e.offset == 0xFFFFFFFFu && q + 8 <= len) e.offset = le64(d + q), q += 8;
            } else if (id == 0x7075 && len >= 5 && d[0] == 1 &&
                       le32(d + 1) == static_cast<uint32_t>(
                                          crc32(0, reinterpret_cast<const Bytef*>(name.data()),
                                                static_cast<uInt>(name.size())))) {
                // The field carries a checksum of the ordinary name. Only a match shows that the
                // entry was not renamed later by a tool that left this field alone. The five bytes
                // skipped are the version and that checksum.
                name.assign(reinterpret_cast<const char*>(d + 5), len - 5u);
                utf8 = true;
            }
            k += 4u + len;
        }
        // Must come before the link test below, whose continue would otherwise read the same
        // record again.
        p += 46 + name_len + extra_len + comment_len;
        e.encrypted = (flags & 1) != 0;
        // A 3 in the high byte means Unix, and only then do the upper 16 bits of the attributes
        // hold a file mode.
        const bool unix_made = (made_by >> 8) == 3;
        const uint32_t mode = ext_attr >> 16;
        if (unix_made && S_ISLNK(mode)) {
            ++unsafe_names_;  // a link is never followed, wherever it points
            continue;
        }
        // Archivers mark folders differently, so each sign is enough alone: a closing separator,
        // the DOS directory attribute 0x10 or a Unix directory mode.
        bool dir = (!name.empty() && (name.back() == '/' || name.back() == '\\')) ||
                   (ext_attr & 0x10) != 0 || (unix_made && S_ISDIR(mode));
        add(name, dir, utf8, e, ftime, fdate);
    }
    // If not even the first record could be read, the attempt fails so that open turns to
    // libarchive. With one or more records read, the partial listing is kept.
    if (taken == 0 && count > 0 && !damage_.empty()) {
        *error = damage_;
        return false;
    }
    return true;
}

bool Archive::zip_bytes(const Entry& e, std::vector<uint8_t>* out) {
    out->clear();
    // Method 0 is stored and 8 is deflated; others are listed but cannot be opened.
    if (e.encrypted || (e.method != 0 && e.method != 8)) return false;
    uint8_t local[30];
    if (e.offset + 30 > file_size_ || !pread_all(fd_, e.offset, local, 30) ||
        le32(local) != 0x04034b50)
        return false;
    // The name and extra lengths are read again from the local header, as its extra field may
    // differ in length from the directory's. Offset 1000 with 9 and 28 bytes puts the data at
    // 1067.
    uint64_t data = e.offset + 30 + le16(local + 26) + le16(local + 28);
    if (data > file_size_ || e.packed > file_size_ - data) return false;
    if (e.size > kMaxEntryBytes) {
        // One byte over the limit is the sign that open_file turns into EFBIG.
        out->resize(kMaxEntryBytes + 1);
        return false;
    }
    out->resize(e.size);
    if (e.method == 0) {
        // Stored data is not packed, so both sizes have to agree.
        if (e.packed != e.size || !pread_all(fd_, data, out->data(), out->size())) return false;
    } else {
        z_stream z{};
        // Negative window bits select raw deflate data, which is what a ZIP holds: no zlib header
        // or trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
        std::vector<uint8_t> in_buf(64 * 1024);
        uint8_t* in = in_buf.data();
        uint64_t left = e.packed, at = data;
        z.next_out = out->data();
        // zlib counts in uInt, so kMaxEntryBytes has to stay within that range for this cast to
        // keep the size.
        z.avail_out = static_cast<uInt>(out->size());
        int rc = Z_OK;
        while (rc == Z_OK) {
            if (z.avail_in == 0 && left > 0) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(left, in_buf.size()));
                // A failed read leaves rc at Z_OK, so the result does not count as whole and is
                // refused below.
                if (!pread_all(fd_, at, in, n)) break;
                at += n;
                left -= n;
                z.next_in = in;
                z.avail_in = static_cast<uInt>(n);
            }
            // A stream that would grow past the stated size is not inflated further.
            uint8_t spill;
            if (z.avail_out == 0) {
                // The buffer is full but the end of the stream has not been seen. One spare byte
                // lets inflate look for it; if that byte gets written, the data is longer than
                // stated. An entry of size 0 comes here at once.
                z.next_out = &spill;
                z.avail_out = 1;
                rc = inflate(&z, Z_NO_FLUSH);
                if (z.avail_out == 0) rc = Z_DATA_ERROR;
                break;
            }
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR && z.avail_in == 0 && left == 0) break;
        }
        // Both tests are needed: a stream can end properly and still be shorter than the directory
        // says.
        bool whole = rc == Z_STREAM_END && z.total_out == e.size;
        inflateEnd(&z);
        if (!whole) return false;
    }
    // Covers the unpacked bytes of both methods, against the checksum from the central directory.
    uint32_t crc =
        static_cast<uint32_t>(crc32_z(0, out->data(), static_cast<z_size_t>(out->size())));
    return crc == e.crc;
}

// ---- Other formats, through libarchive -------------------------------------------------------

bool Archive::open_libarchive(std::string* error) {
    if (file_size_ == 0) {
        *error = "an empty file";
        return false;
    }
    if (!libarchive().ok) {
        *error = "not a ZIP archive, and libarchive (for other archives) is not installed";
        return false;
    }
    Reader r(fd_);
    if (!r.a) {
        *error = "no archive format that can be read";
        return false;
    }
    archive_entry* ent = nullptr;
    uint32_t index = 0;
    // index counts every header, shown or not, because libarchive_bytes finds an entry again by
    // counting the same way.
    for (;; ++index) {
        int rc = r.lib.next_header(r.a, &ent);
        if (rc == ARCHIVE_EOF) break;
        // libarchive's codes fall as they get worse, so an entry with only a warning is still
        // taken.
        if (rc < ARCHIVE_WARN) {
            // A failure on the very first header means the format was not recognised; later on it
            // means damage, and the entries before it stay.
            if (index == 0) {
                *error = "no archive format that can be read: " + r.error();
                return false;
            }
            damage_ = "the archive is damaged after " + std::to_string(index) + " entries (" +
                      r.error() + ")";
            break;
        }
        if (index >= kMaxEntries) {
            damage_ = "only the first " + std::to_string(kMaxEntries) + " entries are shown";
            break;
        }
        const char* u = r.lib.pathname_utf8(ent);
        const char* raw = r.lib.pathname(ent);
        // The UTF-8 form is preferred. When only the raw name exists, add is told so and name_utf8
        // decides how to decode it.
        std::string name = u ? u : raw ? raw : "";
        mode_t type = r.lib.filetype(ent);
        Entry e;
        e.offset = index;
        uint16_t ftime, fdate;
        dos_words(r.lib.mtime(ent), &ftime, &fdate);
        // A hard link also has the regular file type but refers to another entry's data, so it is
        // left out with the other links.
        if (type == AE_IFREG && !r.lib.hardlink(ent)) {
            // The data is read here in any case (a compressed stream is read through to reach
            // the next header): its size is what it really holds, and the bytes are kept while
            // the cache has room.
            auto bytes = std::make_shared<std::vector<uint8_t>>();
            bool whole = read_entry_data(r, kMaxEntryBytes, bytes.get());
            // The size over the limit makes open_file answer EFBIG without reading the archive
            // again.
            e.size = whole ? bytes->size() : kMaxEntryBytes + 1;
            int64_t at = add(name, false, u != nullptr, e, ftime, fdate);
            // Only half the cache is filled in advance, which leaves room for files opened later.
            // Adding at the back keeps the archive's first entries nearest the front, so the later
            // ones are evicted first.
            if (whole && at >= 0 && cached_bytes_ + bytes->size() <= kMaxCachedBytes / 2) {
                cached_bytes_ += bytes->size();
                cache_.emplace_back(static_cast<uint32_t>(at), std::move(bytes));
            }
        } else if (type == AE_IFDIR) {
            add(name, true, u != nullptr, e, ftime, fdate);
        } else {
            ++unsafe_names_;  // links, devices, FIFOs: not shown
        }
    }
    return true;
}

// Starts from the beginning of the archive and passes over the headers before the wanted one, so
// late entries cost more; the cache in open_file spares repeating this.
bool Archive::libarchive_bytes(uint32_t entry, std::vector<uint8_t>* out) {
    const uint64_t index = entries_[entry].offset;
    Reader r(fd_);
    if (!r.a) return false;
    archive_entry* ent = nullptr;
    for (uint64_t i = 0;; ++i) {
        if (r.lib.next_header(r.a, &ent) < ARCHIVE_WARN) return false;
        // The size must equal the one measured when the archive was opened, so a file that has
        // since changed length is refused.
        if (i == index)
            return read_entry_data(r, kMaxEntryBytes, out) && out->size() == entries_[entry].size;
    }
}

}  // namespace pc::dos
