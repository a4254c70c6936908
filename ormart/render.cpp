// ormart render: one PNG per picture; folders and .zip archives by the thousand, in parallel.
//
// The viewer's interpreter keeps its picture in static buffers, so parallel work runs in worker
// processes: each takes the next job (a file or a whole archive) from a counter in shared memory
// and writes its counts there. Memory per worker is one file, its cells and one image row.
#include <locale.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "archive_lib.h"
#include "ormart.h"
#include "png_out.h"

namespace fs = std::filesystem;

namespace ormart {

namespace {

// Both the limit for a run without --max-rows and the number quoted in the refusal message. The
// help text spells the same figure out by hand, so the two change together.
constexpr long kDefaultMaxRows = 1000000;

// This is a printf format: the one %s receives the decoding options' help in render_main(). A
// literal percent sign added to this text has to be written twice.
const char kRenderHelp[] =
    "usage: ormart render [OPTIONS] FILE|FOLDER|ARCHIVE.zip...\n"
    "Writes a PNG of each picture: beside it as NAME.png, as -o OUT.png, or into -d OUT.\n"
    "Folders are walked and .zip archives read for .ans .asc .ice .bin .xb .diz .nfo .pcb\n"
    ".tnd .adf .idf files.\n"
    "  -o OUT.png           the PNG of a single FILE\n"
    "  -d OUT               put the PNGs into folder OUT, in the folders they come from\n"
    "  -j N                 N files at a time (default: one per processor core)\n"
    "  --force              render also where the PNG is newer than its source\n"
    "%s"
    "  --scale N            enlarge by N (1..8), pixel for pixel\n"
    "  --animate            an animated PNG where cells blink (16 frames on, 16 off at 70 Hz)\n"
    "  --thumb W            a thumbnail W pixels wide (the average of the area of each pixel)\n"
    "  --view compact|fullscreen|hicolor\n"
    "                       one of ORMVIEW's graphic views instead of its text view: the whole\n"
    "                       strip it scrolls through, at the full width of the screen\n"
    "  --mode WxH           the view's screen mode: compact 320x200 (default), 640x400,\n"
    "                       640x480, 800x600, 1024x768; fullscreen 640x400 (default), 640x480\n"
    "                       (60 rows); hicolor 320x200 (default), 640x480, 800x600, 1024x768\n"
    "  --max-rows N         draw the text rows that fit in a PNG of N pixel rows (0: all);\n"
    "                       a taller image is refused without it (default 1000000, what\n"
    "                       PNG readers take)\n"
    "  --level N            compress with zlib at level N (0..9) instead of the encoder\n"
    "                       made for text cells\n";

// Filled by render_main() and check_view(), then only read while jobs run. Workers are forked
// after that, so each has its own finished copy and none of it needs to be in shared memory.
struct Settings {
    DecodeOptions decode;
    bool view = false;  // --view: one of ORMVIEW's graphic views
    art::View view_kind = art::View::Compact;
    art::ViewMode mode;
    int scale = 1;
    bool animate = false;
    // Width in pixels; 0 means no thumbnail, which is why the option itself accepts only 1 and up.
    int thumb = 0;
    // The most pixel rows of a PNG: libpng's reader refuses taller ones unless told otherwise.
    long max_rows = kDefaultMaxRows;
    // Tells the default limit from one the user chose. In render_data() a picture over the default
    // is refused, while one over a given limit is cut to the text rows that fit, even when both
    // numbers are equal.
    bool max_rows_given = false;
    PngSettings png;
};

// The counts of one job, in memory the workers share.
struct Result {
    // The struct stays plain data because it is written in one process and read in another: a
    // std::string here would point into the worker's own heap. All zero bytes are its valid
    // starting state.
    int rendered, skipped, failed;
    char reason[160];  // of the first failure
};

// One unit of work for a worker. An archive is a single job however many pictures it holds, so its
// members are rendered one after another and their counts add up in one Result.
struct Job {
    fs::path source;
    fs::path out;  // the PNG, or for an archive the folder of its PNGs
    bool archive = false;
    bool skip_newer = false;
    fs::path root;  // the folder walked, beneath which the source is opened ("" as given)
};

// Laid over the shared mapping. The array is declared with one element but runs on into the extra
// space render_main() maps behind it, one Result per job. The two counters are atomic because
// several processes add to them; a Result needs no lock, since only the worker that claimed its
// job writes to it.
struct Shared {
    std::atomic<int> next;
    std::atomic<int> done;
    Result results[1];
};

// The case of the extension does not matter, so "PACK.ZIP" counts. A file named just ".zip" does
// not, because std::filesystem sees no extension in a name whose only dot comes first.
bool is_zip(const fs::path& p) {
    std::string e = p.extension().string();
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e == ".zip";
}

// Only the text after the last dot decides: "a.ans.png" is not taken, so PNGs written beside their
// sources are not picked up by the next walk. Unlike in is_zip(), a leading dot counts, and ".ans"
// is accepted.
bool is_art(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string e = name.substr(dot + 1);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kExt[] = {"ans", "asc", "ice", "bin", "xb", "diz",
                                       "nfo", "pcb", "tnd", "adf", "idf"};
    for (const char* k : kExt) {
        if (e == k) return true;
    }
    return false;
}

// True when the PNG is at least as new as the source, to the nanosecond; equal times count as up
// to date. A PNG that is absent or cannot be examined gives false, so it is rendered.
bool newer(const fs::path& out, const struct stat& src) {
    struct stat o {};
    if (::stat(out.c_str(), &o) != 0) return false;
    return o.st_mtim.tv_sec > src.st_mtim.tv_sec ||
           (o.st_mtim.tv_sec == src.st_mtim.tv_sec && o.st_mtim.tv_nsec >= src.st_mtim.tv_nsec);
}

// Makes the folder of a PNG; the last one made is remembered (files come folder by folder).
void make_folder(const fs::path& dir) {
    // Each worker process has its own copy. It is set only on success, so a folder that could not
    // be made is tried again for the next file; the error itself is not reported here but shows up
    // when the PNG cannot be created.
    static fs::path last;
    if (dir == last) return;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec) last = dir;
}

// Prints every failure but stores only the first reason of the job, cut to fit the fixed array.
// The stored text leaves out `where`, so that equal reasons from different files can be counted
// together in the summary.
void fail(Result* r, const std::string& where, const std::string& why) {
    complain(where + ": " + why);
    if (r->failed++ == 0) std::snprintf(r->reason, sizeof r->reason, "%s", why.c_str());
}

// Decodes and writes one picture.
bool render_data(const std::vector<uint8_t>& data, const std::string& name, const fs::path& out,
                 const Settings& s, std::string* error) {
    // A view takes its own path and returns from it, so the row limit, scaling, thumbnail and
    // blink steps below do not apply. Zero rows stands for --rows not given, as in check_view().
    if (s.view) {
        art::ViewImage img;
        const int rows = s.decode.rows_given ? s.decode.rows : 0;
        if (!art::render_view(data.data(), data.size(), s.view_kind, s.mode, rows,
                              s.decode.ice != 0, &img, error))
            return false;
        // The view fills one of two images; a width above 0 in the RGB one says which.
        if (img.rgb.width > 0) return write_rgb_png(out.string(), img.rgb, s.png, error);
        return write_image_png(out.string(), img.indexed, s.png, error);
    }
    art::Picture pic;
    if (!decode(data, name, s.decode, &pic, error)) return false;
    // An unknown font or missing characters are only warned about: the picture is still drawn and
    // counts as rendered.
    if (!pic.font_name.empty()) {
        complain(name + ": font '" + cp437_to_utf8(pic.font_name) +
                 "' is not one of ours; drawn in IBM VGA");
    }
    if (pic.font_lacking > 0) {
        complain(name + ": " + std::to_string(pic.font_lacking) +
                 " characters of its code page are not in the installed fonts; drawn as U+FFFD");
    }
    art::RenderOptions ro = render_options(pic, s.decode);
    ro.scale = s.scale;
    // Fixes the blink phase to "shown", which makes this renderer the first frame of the
    // animation. The second one is made further down from the same options.
    if (s.animate) ro.blink = art::Blink::On;
    art::Renderer full(pic, ro);
    // Measured at the final scale, so --scale 2 reaches the limit with half the text rows. A limit
    // of 0 turns the check off.
    if (s.max_rows > 0 && full.height() > s.max_rows) {
        if (!s.max_rows_given) {
            *error = "the image would be " + std::to_string(full.height()) +
                     " pixel rows, more than the " + std::to_string(kDefaultMaxRows) +
                     " PNG readers take (--max-rows N draws the text rows that fit in N, 0 all)";
            return false;
        }
        // The whole text rows that fit.
        int rows = static_cast<int>(static_cast<long>(pic.height) * s.max_rows / full.height());
        // The estimate is proportional: 2000 text rows making 32000 pixel rows under a limit of
        // 1000 give 2000 * 1000 / 32000 = 62, and 62 rows of 16 pixels are 992, which fits. Where
        // rounding leaves it too tall, the loop steps down a row at a time. It stops at one row
        // even if that row alone is over the limit.
        for (;; --rows) {
            ro.rows = rows;
            if (rows <= 1 || art::Renderer(pic, ro).height() <= s.max_rows) break;
        }
        complain(name + ": drawn to text row " + std::to_string(ro.rows) + " of " +
                 std::to_string(pic.height) + " (--max-rows " + std::to_string(s.max_rows) + ")");
    }
    art::Renderer r(pic, ro);
    if (static_cast<uint64_t>(r.width()) * static_cast<uint64_t>(r.height()) >
        (uint64_t{1} << 31)) {
        *error = "the image would be " + std::to_string(r.width()) + " x " +
                 std::to_string(r.height()) + ", more than 2^31 pixels";
        return false;
    }
    // The thumbnail is made from the renderer with its row cut already applied, so it shows the
    // same text rows as the full PNG would.
    if (s.thumb > 0) {
        return write_rgb_png(out.string(), art::thumbnail(r, s.thumb), s.png, error);
    }
    PngSettings png = s.png;
    // The encoder wants the cell width in pixels of the finished image: a cell 9 wide at scale 2
    // gives 18.
    png.cell = ro.cell_width * ro.scale;
    // This test comes before the one for animation, so a picture with extended colours becomes a
    // still PNG even with --animate.
    if (pic.extended()) return write_colour_png(out.string(), r, png, error);
    if (s.animate && r.has_blink()) {
        // Both frames must have the same size and palette, because the animation is written with
        // the header of the first. Copying the options and changing only the blink phase keeps
        // everything else equal.
        art::RenderOptions off = ro;
        off.blink = art::Blink::Off;
        art::Renderer r2(pic, off);
        return write_blink_apng(out.string(), r, r2, png, error);
    }
    return write_indexed_png(out.string(), r, png, error);
}

// Opens, checks the times, reads, then renders, and adds exactly one to one of the three counts
// whichever way it returns.
void render_file(const Job& job, const Settings& s, Result* res) {
    std::string err;
    const int fd = open_input(job.root.string(), job.source.string(), &err);
    if (fd < 0) {
        complain(err);
        // A fixed text rather than the detailed message, so that all unreadable files fall under
        // one reason in the summary.
        if (res->failed++ == 0) std::snprintf(res->reason, sizeof res->reason, "cannot be read");
        return;
    }
    struct stat st {};
    // The time is taken from the open descriptor, so it belongs to the very file that would be
    // read. Checking before read_fd() means an up-to-date picture costs no reading or decoding.
    if (job.skip_newer && ::fstat(fd, &st) == 0 && newer(job.out, st)) {
        ::close(fd);
        ++res->skipped;
        return;
    }
    std::vector<uint8_t> data;
    const bool read = read_fd(fd, job.source.string(), &data, &err);
    ::close(fd);
    if (!read) {
        complain(err);
        if (res->failed++ == 0) std::snprintf(res->reason, sizeof res->reason, "cannot be read");
        return;
    }
    if (job.out.has_parent_path()) make_folder(job.out.parent_path());
    if (!render_data(data, job.source.filename().string(), job.out, s, &err)) {
        fail(res, job.source.string(), err);
        return;
    }
    ++res->rendered;
}

// A member name of an archive as a safe relative path (no root, no "..").
fs::path member_path(const std::string& name) {
    fs::path out;
    // Parts are dropped, not resolved: "/a/../b.ans" becomes "a/b.ans", not "b.ans". What remains
    // has no root and no step upwards, so joined to the job's folder it stays beneath it.
    for (const fs::path& part : fs::path(name)) {
        const std::string p = part.string();
        if (p.empty() || p == "/" || p == "." || p == "..") continue;
        out /= part;
    }
    return out;
}

// Checks the pattern of lead and continuation bytes. 0xC3 shifted right by 5 is 6, so one
// continuation byte must follow; 0x82 alone matches no lead pattern and fails. The terminating
// zero is not a continuation byte either, so a sequence cut short fails there and the loop does
// not run past the end.
bool valid_utf8(const char* s) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
        const int extra = *p < 0x80         ? 0
                          : (*p >> 5) == 6  ? 1
                          : (*p >> 4) == 14 ? 2
                          : (*p >> 3) == 30 ? 3
                                            : -1;
        if (extra < 0) return false;
        ++p;
        for (int k = 0; k < extra; ++k, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
        }
    }
    return true;
}

// Streams through the archive once, rendering each picture as its entry comes up. A bad member is
// counted and passed over, and the rest still go ahead. libarchive does not close a descriptor it
// was given, so every way out closes `fd` here, after the reader is freed.
void render_archive(const Job& job, const Settings& s, Result* res) {
    std::string why;
    const int fd = open_input(job.root.string(), job.source.string(), &why);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        complain(why);
        if (res->failed++ == 0) std::snprintf(res->reason, sizeof res->reason, "cannot be read");
        return;
    }
    const ArchiveLib* z = archive_lib(&why);
    if (!z) {
        ::close(fd);
        fail(res, job.source.string(), why);
        return;
    }
    // libarchive converts names to the locale's character set: make that UTF-8.
    static const bool utf8 = setlocale(LC_CTYPE, "C.UTF-8") || setlocale(LC_CTYPE, "");
    (void)utf8;
    archive* a = z->read_new();
    z->support_format_zip(a);
    // Names without the archive's UTF-8 flag are in code page 437.
    z->set_format_option(a, "zip", "hdrcharset", "CP437");
    if (z->open_fd(a, fd, 1 << 16) != ARCHIVE_OK) {
        fail(res, job.source.string(),
             std::string("not a readable archive (") + z->error_string(a) + ")");
        z->read_free(a);
        ::close(fd);
        return;
    }
    archive_entry* e = nullptr;
    std::vector<uint8_t> data;
    int r;
    // A warning still delivers a usable entry, so only the end of the archive or a real error
    // leaves the loop; the test after it tells these two apart.
    while ((r = z->next_header(a, &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        if (z->entry_filetype(e) != AE_IFREG) continue;
        const char* u = z->entry_pathname_utf8(e);
        std::string name;
        // The converted name may be null or not UTF-8 after all; the stored bytes are then read as
        // code page 437.
        if (u && valid_utf8(u)) {
            name = u;
        } else {
            const char* raw = z->entry_pathname(e);
            name = cp437_to_utf8(raw ? raw : "");
        }
        if (!is_art(name)) continue;
        const fs::path rel = member_path(name);
        if (rel.empty()) continue;
        // The suffix is added to the full name, not put in place of the extension, so "a.ans" and
        // "a.asc" in one folder get separate PNGs.
        const fs::path out = job.out / (rel.string() + ".png");
        const std::string where = job.source.string() + ": " + rel.string();
        // `st` is the archive's own status: members are compared with the time of the .zip file,
        // not with the times stored inside it.
        if (job.skip_newer && newer(out, st)) {
            ++res->skipped;
            continue;
        }
        const la_int64_t size = z->entry_size(e);
        // An early refusal by the declared size, before anything is unpacked. The declared size
        // may be missing or wrong, so the reading loop counts the real bytes as well.
        if (size > static_cast<la_int64_t>(kMaxFileBytes)) {
            fail(res, where, "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
            continue;
        }
        data.clear();
        char buf[1 << 16];
        la_ssize_t n;
        bool ok = true;
        while ((n = z->read_data(a, buf, sizeof buf)) > 0) {
            // Tested before the block is added, so `data` never grows past the limit. Leaving a
            // member half read is fine: the next call for a header skips what remains of it.
            if (data.size() + static_cast<size_t>(n) > kMaxFileBytes) {
                ok = false;
                break;
            }
            data.insert(data.end(), buf, buf + n);
        }
        if (n < 0 || !ok) {
            fail(res, where,
                 n < 0 ? std::string("cannot be read (") + z->error_string(a) + ")" : "too large");
            continue;
        }
        make_folder(out.parent_path());
        std::string err;
        if (!render_data(data, rel.filename().string(), out, s, &err)) {
            fail(res, where, err);
            continue;
        }
        ++res->rendered;
    }
    // Counts one failure for the archive as a whole, on top of those of its members. PNGs already
    // written from it stay and remain counted as rendered.
    if (r != ARCHIVE_EOF) {
        const char* why = z->error_string(a);
        fail(res, job.source.string(),
             why && *why ? std::string("archive damaged (") + why + ")" : "archive damaged");
    }
    z->read_free(a);
    ::close(fd);
}

void run_job(const Job& job, const Settings& s, Result* res) {
    if (job.archive) {
        render_archive(job, s, res);
    } else {
        render_file(job, s, res);
    }
}

// The partial file's name is kept per process, so each worker removes its own. Restoring the
// default action and raising the signal again ends the process by that signal, which is what its
// parent sees.
void on_signal(int sig) {
    remove_partial_file();
    signal(sig, SIG_DFL);
    raise(sig);
}

// The index is cast to art::View in check_view(), so the names must stand in the order of the
// enum's values.
const char* const kViewNames[] = {"compact", "fullscreen", "hicolor"};

std::string mode_name(const art::ViewMode& m) {
    return std::to_string(m.width) + "x" + std::to_string(m.height);
}

// The modes of a view as a list for a message: "A, B or C".
std::string mode_list(art::View v) {
    const std::vector<art::ViewMode> modes = art::view_modes(v);
    std::string out;
    for (size_t i = 0; i < modes.size(); ++i) {
        // With three modes the separators are ", " and then " or "; a single mode gets none.
        if (i > 0) out += i + 1 == modes.size() ? " or " : ", ";
        out += mode_name(modes[i]);
    }
    return out;
}

// Checks --view and --mode against the view's modes and the options that go with them.
bool check_view(const std::string& view, const std::string& mode, Settings* s, std::string* error) {
    // An empty string means the option was not given; render_main() has already turned down an
    // empty value typed by the user.
    if (view.empty()) {
        if (mode.empty()) return true;
        *error = "--mode is for --view";
        return false;
    }
    bool known = false;
    for (int i = 0; i < 3; ++i) {
        if (view == kViewNames[i]) {
            s->view_kind = static_cast<art::View>(i);
            known = true;
        }
    }
    if (!known) {
        *error = "--view takes compact, fullscreen or hicolor, not '" + view + "'";
        return false;
    }
    s->view = true;
    // The first mode in the list is the view's default, so the order of that list matters.
    s->mode = art::view_modes(s->view_kind).front();
    if (!mode.empty()) {
        const size_t x = mode.find('x');
        long w = 0, h = 0;
        // "640x480" is split at the first "x" into 640 and 480. Numbers that parse are still
        // accepted only if the pair is among the view's own modes.
        bool offered = x != std::string::npos && parse_int(mode.substr(0, x), 1, 4096, &w) &&
                       parse_int(mode.substr(x + 1), 1, 4096, &h);
        if (offered) {
            s->mode = {static_cast<int>(w), static_cast<int>(h)};
            const auto modes = art::view_modes(s->view_kind);
            offered = std::find(modes.begin(), modes.end(), s->mode) != modes.end();
        }
        if (!offered) {
            *error = "--mode of the " + view + " view takes " + mode_list(s->view_kind) +
                     ", not '" + mode + "'";
            return false;
        }
    }
    const DecodeOptions& d = s->decode;
    // Names the first option in conflict, or none. It compares settings with their defaults rather
    // than looking at what was typed, so "--scale 1" passes. This also means every option must
    // have been parsed before the call.
    const char* other = d.modern                  ? "--as modern"
                        : d.modern_opt.width != 0 ? "--width"
                        : d.modern_opt.bare_lf    ? "--lf"
                        : d.cells != 0            ? "--cells"
                        : d.aspect                ? "--aspect"
                        : s->scale != 1           ? "--scale"
                        : s->animate              ? "--animate"
                        : s->thumb != 0           ? "--thumb"
                                                  : nullptr;
    if (other != nullptr) {
        *error = std::string(other) + " cannot be used with --view (the view draws itself)";
        return false;
    }
    // A line count of 0 signals an error, whose text is already in *error and only gets the
    // option's name put in front.
    if (art::view_lines(s->view_kind, s->mode, d.rows_given ? d.rows : 0, error) == 0) {
        *error = "--rows: " + *error;
        return false;
    }
    return true;
}

// The archive's PNG folder: its name without ".zip".
fs::path archive_folder(const fs::path& out_dir, const fs::path& rel) {
    fs::path p = rel;
    // Removes only the last extension: "packs/x.1.zip" gives the folder "packs/x.1" under
    // `out_dir`.
    p.replace_extension();
    return out_dir / p;
}

// Adds the jobs of one command-line argument.
bool add_jobs(const fs::path& arg, const fs::path& out_dir, bool to_dir, const fs::path& out_file,
              bool force, std::vector<Job>* jobs, std::string* error) {
    std::error_code ec;
    // A path that does not exist is not an error here. It falls through to the single-file job,
    // and the failure is reported when that job tries to open it.
    const fs::file_status st = fs::status(arg, ec);
    if (fs::is_directory(st)) {
        fs::recursive_directory_iterator it(arg, fs::directory_options::skip_permission_denied, ec),
            end;
        if (ec) {
            *error = arg.string() + ": " + ec.message();
            return false;
        }
        std::vector<Job> found;
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            if (!it->is_regular_file(ec)) continue;
            const fs::path& p = it->path();
            const fs::path rel = p.lexically_relative(arg);
            // Each PNG keeps its path relative to the walked folder: "sub/a.ans" becomes
            // "sub/a.ans.png" under the output folder, or under the walked folder itself without
            // -d.
            const fs::path base = to_dir ? out_dir : arg;
            if (is_zip(p)) {
                found.push_back({p, archive_folder(base, rel), true, !force, arg});
            } else if (is_art(p.filename().string())) {
                found.push_back({p, base / (rel.string() + ".png"), false, !force && to_dir, arg});
            }
        }
        // A directory walk has no defined order. Sorting makes runs repeatable and keeps files of
        // one folder together, which suits the one-entry memory of make_folder().
        std::sort(found.begin(), found.end(),
                  [](const Job& a, const Job& b) { return a.source < b.source; });
        jobs->insert(jobs->end(), found.begin(), found.end());
        return true;
    }
    if (is_zip(arg)) {
        const fs::path base = to_dir ? out_dir : arg.parent_path();
        jobs->push_back({arg, archive_folder(base, arg.filename()), true, !force && to_dir, {}});
        return true;
    }
    // With -d only the file's own name is kept: "pics/a.ans" goes to OUT/a.ans.png, without
    // "pics".
    fs::path out = !out_file.empty() ? out_file
                   : to_dir          ? out_dir / (arg.filename().string() + ".png")
                                     : fs::path(arg.string() + ".png");
    jobs->push_back({arg, out, false, !force && to_dir, {}});
    return true;
}

int cores() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // Falls back to 1 when the system cannot tell, and stops at 256.
    return n > 0 ? static_cast<int>(std::min(n, 256L)) : 1;
}

void progress(int done, int total) {
    char line[96];
    // The carriage return moves back to the start of the line, so each count overwrites the one
    // before.
    const int n = std::snprintf(line, sizeof line, "\rormart: %d of %d", done, total);
    if (::write(STDERR_FILENO, line, static_cast<size_t>(n)) < 0) return;
}

void end_progress() {
    const char clear[] = "\r\033[K";
    if (::write(STDERR_FILENO, clear, sizeof clear - 1) < 0) return;
}

}  // namespace

int render_main(int argc, char** argv) {
    Settings s;
    std::string out_file, out_dir;
    int jobs_n = 0;
    bool force = false;
    std::vector<std::string> inputs;
    std::string view, mode;
    Args a(argc, argv);
    std::string err, v;
    long n = 0;
    // Prints the message and gives back the exit code, so callers can report and leave in one
    // statement.
    auto usage = [&](const std::string& msg) {
        complain("render: " + msg);
        std::fprintf(stderr, "Try 'ormart render --help'.\n");
        return kExitUsage;
    };
    while (a.next()) {
        bool taken = false;
        // The decoding options are tried first; `taken` says the word was one of them and has been
        // dealt with, so the chain below must not see it.
        if (!decode_option(a, &s.decode, &taken, &err)) return usage(err);
        if (taken) continue;
        if (a.is("--help") || a.is("-h")) {
            std::printf(kRenderHelp, kDecodeHelp);
            return kExitOk;
        } else if (a.is("-o")) {
            if (!a.value(&out_file, &err)) return usage(err);
        } else if (a.is("-d")) {
            if (!a.value(&out_dir, &err)) return usage(err);
        } else if (a.is("-j")) {
            if (!a.value(&v, &err)) return usage(err);
            if (!parse_int(v, 1, 1024, &n)) return usage("-j takes 1..1024, not '" + v + "'");
            jobs_n = static_cast<int>(n);
        } else if (a.is("--force")) {
            force = true;
        } else if (a.is("--scale")) {
            if (!a.value(&v, &err)) return usage(err);
            if (!parse_int(v, 1, 8, &n)) return usage("--scale takes 1..8, not '" + v + "'");
            s.scale = static_cast<int>(n);
        } else if (a.is("--view")) {
            if (!a.value(&view, &err)) return usage(err);
            if (view.empty()) return usage("--view takes compact, fullscreen or hicolor");
        } else if (a.is("--mode")) {
            if (!a.value(&mode, &err)) return usage(err);
            if (mode.empty()) return usage("--mode takes WxH");
        } else if (a.is("--animate")) {
            s.animate = true;
        } else if (a.is("--thumb")) {
            if (!a.value(&v, &err)) return usage(err);
            if (!parse_int(v, 1, 4096, &n)) return usage("--thumb takes 1..4096, not '" + v + "'");
            s.thumb = static_cast<int>(n);
        } else if (a.is("--max-rows")) {
            if (!a.value(&v, &err)) return usage(err);
            if (!parse_int(v, 0, 999999999, &n)) {
                return usage("--max-rows takes 0..999999999, not '" + v + "'");
            }
            s.max_rows = n;
            s.max_rows_given = true;
        } else if (a.is("--level")) {
            if (!a.value(&v, &err)) return usage(err);
            if (!parse_int(v, 0, 9, &n)) return usage("--level takes 0..9, not '" + v + "'");
            s.png.level = static_cast<int>(n);
        } else if (a.is_option()) {
            return usage("unknown option '" + a.word() + "'");
        } else {
            inputs.push_back(a.word());
        }
    }
    // The checks on combinations wait until the whole command line is read, so the order of the
    // options makes no difference.
    if (!check_view(view, mode, &s, &err)) return usage(err);
    if (inputs.empty()) return usage("no file given");
    if (!out_file.empty() && !out_dir.empty()) return usage("-o and -d cannot be used together");
    if (s.animate && s.decode.ice == 1) return usage("--animate shows blink; --ice has none");
    if (s.animate && s.thumb) return usage("--animate and --thumb cannot be used together");
    if (!out_file.empty()) {
        std::error_code ec;
        if (inputs.size() != 1 || fs::is_directory(inputs[0], ec) || is_zip(inputs[0])) {
            return usage("-o is for one FILE; use -d for more");
        }
    }
    if (!out_dir.empty()) {
        std::error_code ec;
        fs::create_directories(out_dir, ec);
        // The outcome is judged by whether the folder is there, not by the error code of making
        // it, so one that already existed is accepted.
        if (!fs::is_directory(out_dir, ec)) {
            complain(out_dir + ": cannot make the folder");
            return kExitFile;
        }
    }

    std::vector<Job> jobs;
    for (const std::string& in : inputs) {
        if (!add_jobs(in, out_dir, !out_dir.empty(), out_file, force, &jobs, &err)) {
            complain(err);
            return kExitFile;
        }
    }
    // A batch ends with a line of totals. A -d folder or an archive counts as one even with a
    // single job.
    const bool batch = jobs.size() > 1 || !out_dir.empty() || (jobs.size() == 1 && jobs[0].archive);
    const int total = static_cast<int>(jobs.size());
    // One picture alone may use every core for its compression; many use one each.
    if (!batch) s.png.threads = jobs_n > 0 ? jobs_n : cores();
    // Never more workers than jobs: 3 files on 8 cores get 3. Outside a batch this comes to 1, and
    // -j sets the compression threads instead.
    int workers = std::min(jobs_n > 0 ? jobs_n : cores(), std::max(total, 1));

    // Installed before the fork so that the workers inherit the handlers and clean up after
    // themselves too.
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGHUP, on_signal);

    // At least one Result is allowed for, so a folder without pictures still gets a valid mapping.
    const size_t bytes = sizeof(Shared) + sizeof(Result) * static_cast<size_t>(std::max(total, 1));
    void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        complain("out of memory");
        return kExitFile;
    }
    // The constructor clears the counters and the first Result; the others rely on anonymous
    // mappings starting out as zeros.
    auto* shared = new (mem) Shared();
    const bool show_progress = batch && total > 1 && isatty(STDERR_FILENO);

    auto work = [&] {
        for (;;) {
            // fetch_add hands each index to exactly one worker. Quick workers simply claim more,
            // so no job list is divided in advance. The counter ends above `total`, as each worker
            // claims one index too many before it stops.
            const int i = shared->next.fetch_add(1);
            if (i >= total) break;
            run_job(jobs[static_cast<size_t>(i)], s, &shared->results[i]);
            shared->done.fetch_add(1);
        }
    };
    if (workers <= 1) {
        for (int i = 0; i < total; ++i) {
            run_job(jobs[static_cast<size_t>(i)], s, &shared->results[i]);
            if (show_progress) progress(i + 1, total);
        }
    } else {
        // Text still in the stdio buffers would be copied into every child and printed once by
        // each of them.
        std::fflush(nullptr);
        std::vector<pid_t> pids;
        for (int w = 0; w < workers; ++w) {
            const pid_t pid = fork();
            if (pid == 0) {
                work();
                std::fflush(nullptr);
                // Leaves without running the exit handlers and static destructors inherited from
                // the parent, hence the explicit flush before it.
                _exit(0);
            }
            // A failed fork is tolerated: the workers that did start share all the jobs. If none
            // started, the parent does the work itself.
            if (pid > 0) pids.push_back(pid);
        }
        if (pids.empty()) work();
        size_t alive = pids.size();
        // With progress shown, the parent wakes every 100 ms, prints the count and collects
        // finished children without blocking. Otherwise it sleeps in waitpid() until one ends.
        while (alive > 0) {
            if (show_progress) {
                progress(shared->done.load(), total);
                const timespec tick{0, 100 * 1000 * 1000};
                nanosleep(&tick, nullptr);
                while (alive > 0 && waitpid(-1, nullptr, WNOHANG) > 0) --alive;
            } else if (waitpid(-1, nullptr, 0) > 0) {
                --alive;
            } else {
                break;
            }
        }
    }
    if (show_progress) end_progress();

    int rendered = 0, skipped = 0, failed = 0;
    std::map<std::string, int> reasons;
    // Read only after the children have been waited for, so the counts no longer change.
    for (int i = 0; i < total; ++i) {
        const Result& r = shared->results[i];
        rendered += r.rendered;
        skipped += r.skipped;
        failed += r.failed;
        // All failures of a job are booked under its first reason, so an archive with three
        // different failures adds 3 to one entry. The map sorts by text, giving for example "3:
        // cannot be read; 1: too large".
        if (r.failed) reasons[r.reason] += r.failed;
    }
    if (batch) {
        std::string line = std::to_string(rendered) + " rendered, " + std::to_string(skipped) +
                           " skipped, " + std::to_string(failed) + " failed";
        if (failed) {
            line += " (";
            bool first = true;
            for (const auto& [why, count] : reasons) {
                line += (first ? "" : "; ") + std::to_string(count) + ": " + why;
                first = false;
            }
            line += ")";
        }
        std::printf("%s\n", line.c_str());
    }
    munmap(mem, bytes);
    // Skipped pictures are not failures; a single failed one makes the whole run return the file
    // error code.
    return failed ? kExitFile : kExitOk;
}

}  // namespace ormart
