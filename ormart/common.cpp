// What the subcommands share: files, decoding, options and text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/cp437.h"
#include "dos/dos_host.h"
#include "ormart.h"

namespace ormart {

namespace fs = std::filesystem;

// Returns a descriptor that the caller closes, as read_file does, or a negative value with the
// message set. An empty root stands for a file named by the user, whose links are followed
// wherever they lead.
int open_input(const std::string& root, const std::string& path, std::string* error) {
    int fd;
    if (root.empty()) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
        // Beneath the folder walked: a link may point within it, never out of it.
        const int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // Works on the names alone: "art/a/b.ans" under "art" gives "a/b.ans". Links are left for
        // open_beneath to judge.
        const std::string rel = fs::path(path).lexically_relative(root).string();
        fd = dir < 0 ? -1 : pc::dos::open_beneath(dir, rel, O_RDONLY);
        // close may change errno, and the message below depends on the value left by the failed
        // open.
        const int saved = errno;
        if (dir >= 0) ::close(dir);
        errno = saved;
    }
    if (fd < 0) {
        *error = path + ": " +
                 (!root.empty() && (errno == EXDEV || errno == ELOOP)
                      ? "a link out of the folder " + root + "; not read"
                      : std::string(std::strerror(errno)));
    }
    return fd;
}

// Takes the size from fstat and reads up to that many bytes; what is added to the file meanwhile
// is left out. The descriptor stays open for the caller to close.
bool read_fd(int fd, const std::string& path, std::vector<uint8_t>* data, std::string* error) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        *error = path + ": " + (S_ISDIR(st.st_mode) ? "is a directory" : std::strerror(errno));
        return false;
    }
    // Tested before the resize, so a huge file is refused without its memory being asked for.
    if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        *error = path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return false;
    }
    data->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data->size()) {
        const ssize_t n = ::read(fd, data->data() + got, data->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // A file that became shorter during the read would otherwise keep zeros at its end.
    data->resize(got);
    return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>* data, std::string* error) {
    const int fd = open_input("", path, error);
    if (fd < 0) return false;
    const bool ok = read_fd(fd, path, data, error);
    ::close(fd);
    return ok;
}

// ORMVIEW's way is taken only if the modern form was not asked for, the record names no undrawable
// type and the layout is plain text. Everything else goes to decode_modern, which also gets the
// name and its own options.
bool decode(const std::vector<uint8_t>& data, const std::string& name, const DecodeOptions& d,
            art::Picture* pic, std::string* error) {
    // Only ANSI goes through ORMVIEW's interpreter: the other formats have layouts of their own.
    const art::Sauce s = art::read_sauce(data.data(), data.size());
    if (!d.modern && art::undrawable_type(s).empty() &&
        art::modern_layout(data.data(), data.size(), s, name) == art::Layout::Text) {
        return art::decode_ormview(data.data(), data.size(), d.rows, pic, error);
    }
    return art::decode_modern(data.data(), data.size(), name, d.modern_opt, pic, error);
}

art::RenderOptions render_options(const art::Picture& pic, const DecodeOptions& d) {
    art::RenderOptions r;
    // The user's width comes first, then the picture's own letter spacing, then 9, as 0 means not
    // set in both.
    r.cell_width = d.cells ? d.cells : pic.letter_spacing ? pic.letter_spacing : 9;
    // The stretch a picture asks for itself counts only in the modern form; in ORMVIEW's it takes
    // the option.
    r.aspect = d.aspect || (d.modern && pic.aspect == 1);
    const bool ice = d.ice >= 0 ? d.ice == 1 : pic.ice;
    r.blink = ice ? art::Blink::Ice : art::Blink::On;
    return r;
}

// Writes one to three bytes, so cp must be below 0x10000. The full block U+2588 becomes E2 96 88.
void append_utf8(std::string* out, char32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | cp >> 6));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | cp >> 12));
        out->push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Bytes below 0x80 keep their value, control codes included; Output::glyph in cat.cpp turns those
// into pictures instead.
std::string cp437_to_utf8(const std::string& s) {
    std::string out;
    for (unsigned char c : s) append_utf8(&out, c < 0x80 ? c : kCp437[c]);
    return out;
}

// Accepts digits only, with no sign or space. Nine digits at most keep v within even a 32-bit
// long. On failure *out is left as it was.
bool parse_int(const std::string& s, long lo, long hi, long* out) {
    if (s.empty() || s.size() > 9) return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

void complain(const std::string& message) {
    // Put together first and sent in one write, past stdio's buffers, so nothing is left waiting
    // if the program ends.
    const std::string line = "ormart: " + message + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // nothing more can be said
    }
}

}  // namespace ormart
