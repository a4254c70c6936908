// SAUCE records and one browser pass over a folder made from the input: records read back as
// the file's last 128 bytes (or cleared), titles stay within their field, and the browser's list
// holds unique 8.3 names, folders first, with the selection inside it.
#include <pc/pc.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>

#include "../viewer/common/sauce.h"
#include "../viewer/common/settings.h"
#include "../viewer/common/textscreen.h"
#include "../viewer/shell/browser.h"
#include "fuzz.h"
#include "input/script.h"
#include "machine/machine.h"

namespace {

// Input bytes become a small folder of files and subfolders, which is then read through the DOS
// calls of the running machine. First the records of the listed files are checked, then a prepared
// key script drives the browser, and its global list is examined after it returns. The script must
// be in place before the browser starts, because its final Esc is what ends that call. The machine
// and the globals outlive an input, so the folder, settings, keys and video mode are put back
// around the pass.
bool valid_83(const char* s) {
    size_t n = std::strlen(s);
    if (n == 0 || n > 12) return false;
    if (!std::strcmp(s, ".") || !std::strcmp(s, "..")) return true;
    const char* dot = std::strchr(s, '.');
    size_t base = dot ? static_cast<size_t>(dot - s) : n;
    if (base == 0 || base > 8 || (dot && (n - base - 1 > 3 || std::strchr(dot + 1, '.'))))
        return false;
    for (const char* p = s; *p; ++p)
        if (*p != '.' &&
            !(std::isupper(static_cast<unsigned char>(*p)) ||
              std::isdigit(static_cast<unsigned char>(*p)) || std::strchr("!#$%&'()-@^_`{}~", *p)))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Several long names share their first letters, so their short forms compete, and LONGNA~1.ANS
    // already looks like a generated one.
    static const char* const kNames[] = {
        "pic.ans",     "PIC2.ANS", "artwork_00001.ans", "artwork_00002.ans",
        ".hidden.ans", "a b.ans",  "x.tar.gz",          "LONGNA~1.ANS",
        "sub",         "Sub2",     "NIGHT.AGS",         "readme",
        "ü.ans",       "trail.",   "artwork_00003.ansi"};
    fuzz::Input in(data, size);
    fuzz::clear_drive();
    dos_chdir("C:\\");
    int files = 1 + in.byte() % 8;
    for (int f = 0; f < files && in.left() > 0; ++f) {
        std::string name = kNames[in.byte() % 15];
        // A repeated folder name makes mkdir fail without effect, while a repeated file name is
        // written again.
        if (name == "sub" || name == "Sub2") {
            ::mkdir((fuzz::drive() + "/" + name).c_str(), 0755);
            continue;
        }
        size_t len = in.word() % 1024;
        if (len > in.left()) len = in.left();
        fuzz::write_file(name, in.rest(), len);
        in.skip(len);
    }
    // Every file's record.
    ffblk ff;
    for (int r = findfirst("*.*", &ff, 0); r == 0; r = findnext(&ff)) {
        ormview::SAUCEREC rec;
        bool ok = ormview::read_sauce(ff.ff_name, &rec);
        // Success depends on size alone, not on a signature: with the 128-byte record, 127 bytes
        // must fail and 128 must succeed.
        FUZZ_CHECK(ok == (ff.ff_fsize >= sizeof rec));
        static const ormview::SAUCEREC zero{};
        if (!ok) FUZZ_CHECK(std::memcmp(&rec, &zero, sizeof rec) == 0);
        char title[ormview::kSauceTitleShown + 1];
        FUZZ_CHECK(ormview::sauce_title(rec, title) <= ormview::kSauceTitleShown);
        FUZZ_CHECK(std::strlen(title) <= ormview::kSauceTitleShown);
    }

    // One pass of the browser: read the folder, move about, leave with Esc.
    ormview::reset_settings();
    std::string script = "key Down\nkey Down\nkey PgDn\nkey Up\nkey End\nkey Esc\n";
    fuzz::drain_keys();
    fuzz::use_script(script);
    char chosen[81];
    ormview::fetch_name(chosen);
    fuzz::use_script("");
    fuzz::drain_keys();
    // filecount is the last index, not a count, and a negative value means an empty list.
    FUZZ_CHECK(ormview::filecount < ormview::kMaxEntries);
    // The sign is tested first because -1 as unsigned would be huge and let any position pass.
    FUZZ_CHECK(ormview::filecount < 0 ||
               ormview::dir_pos <= static_cast<unsigned>(ormview::filecount));
    std::set<std::string> seen;
    bool files_started = false;
    for (int k = 0; k <= ormview::filecount; ++k) {
        FUZZ_CHECK(valid_83(ormview::filename[k]));
        FUZZ_CHECK(seen.insert(ormview::filename[k]).second);
        // Once an entry that is not a folder has been seen, a later folder fails the next check.
        if (ormview::fileattr[k] != FA_DIREC) files_started = true;
        FUZZ_CHECK(!(files_started && ormview::fileattr[k] == FA_DIREC));
    }
    ormview::set_vmode(3);
    return 0;
}
