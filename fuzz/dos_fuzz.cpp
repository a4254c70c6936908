// The DOS layer as a sequence of calls on a drive full of hostile entries: symbolic links out
// (absolute, relative, through a folder), a hard link to a file outside, a FIFO, a device link,
// a link loop. After every call nothing outside the drive has changed, every listing holds
// unique, valid 8.3 names, and a temporary file's name is one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "dos/dos_state.h"
#include "fuzz.h"

namespace fs = std::filesystem;

namespace {

// Both lie in the run folder that fuzz::drive() returns: g_drive is its subfolder d, which becomes
// the DOS root, and g_out is the sibling that must stay untouched. make_fixture sets them for each
// input, so it has to run before snapshot.
std::string g_out, g_drive;

// One outside entry as lstat reports it. The link count matters because secret.txt starts with two
// names: removing HARD.TXT from the drive would leave the content as it was but drop the count
// from 2 to 1.
struct Seen {
    fs::file_type type;
    uintmax_t size;
    int64_t mtime;
    std::string content;
    uintmax_t links;
    bool operator==(const Seen&) const = default;
};

// Maps each path under g_out to its state, so that comparing two maps shows created, removed and
// altered entries alike. Access times are not recorded, so the reads done here never count as a
// change.
std::map<std::string, Seen> snapshot() {
    std::map<std::string, Seen> m;
    std::error_code ec;
    // The iterator does not descend into linked folders by default, and the error-code forms end
    // the walk on failure instead of throwing.
    for (auto it = fs::recursive_directory_iterator(g_out, ec); it != fs::end(it);
         it.increment(ec)) {
        struct stat sb;
        if (::lstat(it->path().c_str(), &sb) != 0) continue;
        // The time is kept in nanoseconds (2 s and 5 ns become 2000000005), so rewriting a file
        // with the same bytes within one second can still show.
        Seen s{it->symlink_status().type(), static_cast<uintmax_t>(sb.st_size),
               sb.st_mtim.tv_sec * 1000000000LL + sb.st_mtim.tv_nsec, "", sb.st_nlink};
        // Only regular files are opened, since opening a FIFO for reading would block until a
        // writer came.
        if (S_ISREG(sb.st_mode)) {
            std::ifstream f(it->path(), std::ios::binary);
            s.content.assign(std::istreambuf_iterator<char>(f), {});
        }
        m[it->path().string()] = s;
    }
    // Nothing appears beside the drive and the outside folder either.
    for (const auto& e : fs::directory_iterator(fuzz::drive(), ec))
        m["top:" + e.path().filename().string()] = Seen{};
    return m;
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next fixture step.
void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Rebuilds both folders for each input, so that nothing an earlier input did carries over. The
// links are made with an error code: if one cannot be created, the fixture goes on without it.
void make_fixture() {
    fuzz::clear_drive();
    g_out = fuzz::drive() + "/out";
    g_drive = fuzz::drive() + "/d";
    fs::create_directories(g_out + "/dir");
    fs::create_directories(g_drive + "/sub");
    put(g_out + "/secret.txt", "secret");
    put(g_out + "/dir/inner.txt", "inner");
    put(g_drive + "/sub/a.txt", "a");
    put(g_drive + "/LongFileName.txt", "long");
    std::error_code ec;
    fs::create_symlink(g_out + "/secret.txt", g_drive + "/abs.txt", ec);
    fs::create_symlink("../out/secret.txt", g_drive + "/rel.txt", ec);
    // A relative target is resolved from the link's own folder, so this one needs one more step up
    // than rel.txt.
    fs::create_symlink("../../out/secret.txt", g_drive + "/sub/up.txt", ec);
    fs::create_directory_symlink(g_out + "/dir", g_drive + "/outdir", ec);
    fs::create_directory_symlink("../out", g_drive + "/updir", ec);
    // Unlike a symbolic link, this name has no target to resolve: it is the outside file itself,
    // and only the link count tells.
    fs::create_hard_link(g_out + "/secret.txt", g_drive + "/hard.txt", ec);
    fs::create_symlink("/dev/zero", g_drive + "/zero", ec);
    fs::create_symlink("loop", g_drive + "/loop", ec);
    // These last two links stay within the drive, as a counterpart to the ones that lead out.
    fs::create_symlink("sub/a.txt", g_drive + "/in.txt", ec);
    fs::create_directory_symlink("sub", g_drive + "/indir", ec);
    ::mkfifo((g_drive + "/fifo").c_str(), 0644);
    ::mkfifo((g_drive + "/sub/bn-app.txt").c_str(), 0644);
}

// Splits at the first dot: LONGFI~1.TXT gives 8 and 3 characters and passes, while A.B.C gives the
// extension B.C and fails for its second dot. Lower-case letters fail too. The two folder entries
// are let through first because their base would be empty.
bool valid_83(const std::string& s) {
    if (s == "." || s == "..") return true;
    size_t dot = s.find('.');
    std::string base = s.substr(0, dot), ext = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
        return false;
    // A name without a dot may lack an extension, but a trailing dot may not stand alone.
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext)
        if (!(std::isupper(static_cast<unsigned char>(c)) ||
              std::isdigit(static_cast<unsigned char>(c)) || std::strchr("!#$%&'()-@^_`{}~", c)))
            return false;
    return true;
}

}  // namespace

// Each step takes one byte: the low four bits choose the call, bits 4 and 5 the handle slot, and
// bit 4 alone the stream. For example, 0x53 writes to handle slot 1. Open files and the current
// folder persist between steps, so calls act on what earlier ones left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"ABS.TXT",
                                         "REL.TXT",
                                         "SUB\\UP.TXT",
                                         "OUTDIR\\INNER.TXT",
                                         "OUTDIR\\NEW.TXT",
                                         "UPDIR\\SECRET.TXT",
                                         "HARD.TXT",
                                         "FIFO",
                                         "ZERO",
                                         "LOOP",
                                         "IN.TXT",
                                         "INDIR\\A.TXT",
                                         "SUB\\A.TXT",
                                         "SUB",
                                         "NEW.TXT",
                                         "..\\OUT\\SECRET.TXT",
                                         "\\..\\SECRET.TXT",
                                         "LONGFI~1.TXT",
                                         "SUB\\BN-APP.TXT",
                                         "NUL",
                                         "CON",
                                         "Z:X",
                                         "C:\\SUB\\NEW2.TXT",
                                         "..",
                                         ".",
                                         "INDIR",
                                         "UPDIR",
                                         "OUTDIR",
                                         "sub\\..\\..\\out\\secret.txt",
                                         "NEW.$$$"};
    constexpr int kNumNames = sizeof kNames / sizeof kNames[0];
    make_fixture();
    // Taken before the DOS state is created, so that a change made by its creation is caught as
    // well.
    auto before = snapshot();
    pc::DosConfig cfg;
    cfg.root = g_drive;
    auto st = pc::dos_create(cfg);
    int handles[4] = {-1, -1, -1, -1};
    DFILE* streams[2] = {nullptr, nullptr};
    fuzz::Input in(data, size);
    char raw[16];
    std::string temp;  // the last temporary file's name
    // Bytes below 0xF0 pick from the table, except that 0xEF repeats the last temporary name once
    // there is one. From 0xF0 up, the low four bits give a length of 0 to 15, which leaves room
    // for the terminator in raw. The result may point into raw or temp, so it holds only until
    // either is changed.
    auto name = [&]() -> const char* {
        uint8_t b = in.byte();
        if (b == 0xEF && !temp.empty()) return temp.c_str();
        if (b < 0xF0) return kNames[b % kNumNames];
        // A name straight from the input.
        size_t n = b & 0x0F;
        for (size_t k = 0; k < n; ++k) raw[k] = static_cast<char>(in.byte());
        raw[n] = 0;
        return raw;
    };
    // The step limit bounds the time per input, as a full snapshot follows every step. Past the
    // end, byte() returns 0, which would only repeat the first case.
    for (int step = 0; step < 64 && in.left() > 0; ++step) {
        uint8_t op = in.byte();
        int slot = (op >> 4) & 3;
        switch (op % 16) {
            case 0:
                // The old handle is closed before its slot is overwritten, or it would stay open
                // with nothing left to refer to it.
                if (handles[slot] >= 0) pc::dos::close(*st, handles[slot]);
                handles[slot] = pc::dos::open(*st, name(), in.byte() % 3);
                break;
            case 1:
                if (handles[slot] >= 0) pc::dos::close(*st, handles[slot]);
                handles[slot] = pc::dos::creat(*st, name());
                break;
            case 2: {
                static const char* const kModes[] = {"r", "w", "a", "r+", "w+", "a+", "rb", "wb"};
                if (streams[slot & 1]) dfclose(streams[slot & 1]);
                // Taken in its own statement so that the name's bytes are read before the mode
                // byte; arguments of one call have no set order.
                const char* n = name();
                streams[slot & 1] = pc::dos::fopen(*st, n, kModes[in.byte() % 8]);
                break;
            }
            case 3:
                // The count runs from 0 to 6, the length of the text.
                if (handles[slot] >= 0)
                    pc::dos::write(*st, handles[slot], "data\r\n", in.byte() % 7);
                break;
            case 4:
                if (handles[slot] >= 0) {
                    char buf[64];
                    int got = pc::dos::read(*st, handles[slot], buf, in.byte() % 64);
                    FUZZ_CHECK(got <= 64);
                }
                break;
            case 5:
                // The offset runs from -128 to 127, so seeks before the start of the file are
                // tried too.
                if (handles[slot] >= 0)
                    pc::dos::lseek(*st, handles[slot], in.byte() - 128, in.byte() % 3);
                break;
            case 6:
                pc::dos::unlink(*st, name());
                break;
            case 7: {
                // Copied, because the second name() may overwrite the buffer that the first one
                // returned.
                std::string a = name();
                pc::dos::rename(*st, a.c_str(), name());
                break;
            }
            case 8: {
                static const char* const kMasks[] = {"*.*",         "SUB\\*.*", "INDIR\\*.*",
                                                     "OUTDIR\\*.*", "*.TXT",    "????????.???",
                                                     "UPDIR\\*",    "*"};
                ffblk f;
                std::set<std::string> names;
                // Bit 6 is outside the slot bits: 0x48 asks for folders, hidden and system entries
                // as well, 0x08 does not.
                int attrib = (op & 0x40) ? FA_DIREC | FA_HIDDEN | FA_SYSTEM : 0;
                for (int r = pc::dos::findfirst(*st, kMasks[in.byte() % 8], &f, attrib); r == 0;
                     r = pc::dos::findnext(*st, &f)) {
                    FUZZ_CHECK(valid_83(f.ff_name));
                    // insert reports false for a name already listed, as when two host files are
                    // given the same short name.
                    FUZZ_CHECK(names.insert(f.ff_name).second);
                }
                break;
            }
            case 9:
                pc::dos::chdir(*st, name());
                break;
            case 10: {
                char cwd[80];
                if (pc::dos::getcwd(*st, cwd, sizeof cwd) == 0)
                    FUZZ_CHECK(std::strncmp(cwd, "C:\\", 3) == 0);
                break;
            }
            case 11:
                if (streams[slot & 1]) dfputs("line\n", streams[slot & 1]);
                break;
            case 12:
                if (streams[slot & 1]) {
                    for (int k = 0; k < 8; ++k) dfgetc(streams[slot & 1]);
                }
                break;
            case 13:
                if (handles[slot] >= 0) pc::dos::close(*st, handles[slot]);
                handles[slot] = pc::dos::creatnew(*st, name());
                break;
            case 14: {
                static const char* const kFolders[] = {
                    "", "SUB\\", "OUTDIR\\", "UPDIR\\", "INDIR\\", "C:\\SUB\\", "NOPE\\", "SUB"};
                if (handles[slot] >= 0) pc::dos::close(*st, handles[slot]);
                // temp goes in as a folder and comes back with the file name added. The eight last
                // characters are checked below, and a backslash among them fails, so a shorter
                // name after a folder is caught.
                temp = kFolders[in.byte() % 8];
                handles[slot] = pc::dos::creattemp(*st, &temp);
                if (handles[slot] >= 0) {
                    FUZZ_CHECK(temp.size() >= 8);
                    FUZZ_CHECK(valid_83(temp.substr(temp.size() - 8)));
                    if (in.byte() & 1) pc::dos::commit(*st, handles[slot]);
                }
                break;
            }
            // Only a low half of 15 gets here. The pointer is cleared so that the stream is not
            // closed twice.
            default:
                if (streams[slot & 1]) {
                    dfclose(streams[slot & 1]);
                    streams[slot & 1] = nullptr;
                }
                break;
        }
        FUZZ_CHECK(snapshot() == before);
    }
    st.reset();  // flushes and closes what is open
    // Text still buffered in a stream may reach its file only during the reset, after the last
    // check in the loop.
    FUZZ_CHECK(snapshot() == before);
    return 0;
}
