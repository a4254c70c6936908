/*
 * Splits the command line into words and turns the decoding options into settings. A caller steps
 * with Args::next and offers each word to decode_option, which compares it through Args::is and
 * fetches any operand through Args::value. The operand belongs to the current word, so it must be
 * fetched before the next step.
 */
#include "ormart.h"

namespace ormart {

const char kDecodeHelp[] =
    "  --as ormview|modern  how ANSI is read. ormview (default): as ORMVIEW's text view shows\n"
    "                       it (its interpreter, 80 columns, at most 400 rows, unknown codes\n"
    "                       refused); modern: any width, no row limit, SAUCE flags, font and\n"
    "                       lines, the DOS editors' wrap, 256-colour and 24-bit SGR. BIN, XBin,\n"
    "                       PCBoard, TundraDraw, ADF and IDF are read by their own layouts\n"
    "  --rows 25|50         ormview: the 8x16 font of 25 rows or the 8x8 of 50; with --view,\n"
    "                       the view's aspect setting (compact: two pixel rows a text row or\n"
    "                       one; fullscreen at 640x400: the 8x16 or the 8x8 font)\n"
    "  --width N            modern: columns (1..4096; default: SAUCE, else 80, BIN 160)\n"
    "  --lf                 modern: a bare line feed also returns to column 0 (found by\n"
    "                       itself in a file without any CR)\n"
    "  --cells 8|9          letter width; 9 repeats the eighth column for C0h-DFh\n"
    "  --aspect             stretch to the display's 4:3 with whole-pixel rows\n"
    "  --ice | --blink      attribute bit 7 as bright background or as blink\n";

// The increment comes first, so argv[0] is skipped. The first "--" is swallowed and ends option
// parsing; later words, even another "--", come through unchanged.
bool Args::next() {
    if (++i_ >= argc_) return false;
    word_ = argv_[i_];
    has_inline_ = false;
    if (!ended_ && word_ == "--") {
        ended_ = true;
        return next();
    }
    // "--width=132" becomes the word "--width" with the inline value "132". Words with a single
    // dash are not split.
    if (!ended_ && word_.rfind("--", 0) == 0) {
        const size_t eq = word_.find('=');
        if (eq != std::string::npos) {
            inline_ = word_.substr(eq + 1);
            word_.resize(eq);
            // The flag, not the text, marks an inline value, so "--width=" gives an empty value
            // instead of taking the next word.
            has_inline_ = true;
        }
    }
    return true;
}

// After "--" this is false for every name, so a file called "--lf" can still be named.
bool Args::is(const char* name) {
    return is_option() && word_ == name;
}

bool Args::value(std::string* v, std::string* error) {
    if (has_inline_) {
        *v = inline_;
        has_inline_ = false;
        return true;
    }
    // Checked before i_ moves, so a missing value leaves the position unchanged.
    if (i_ + 1 >= argc_) {
        *error = "option " + word_ + " needs a value";
        return false;
    }
    *v = argv_[++i_];
    return true;
}

// An option that is not listed here returns true with *taken false, so the caller must look at
// both results. A bad value returns false before its setting in *d is touched.
bool decode_option(Args& a, DecodeOptions* d, bool* taken, std::string* error) {
    *taken = true;
    std::string v;
    long n = 0;
    if (a.is("--as")) {
        if (!a.value(&v, error)) return false;
        if (v != "ormview" && v != "modern") {
            *error = "--as takes ormview or modern, not '" + v + "'";
            return false;
        }
        d->modern = v == "modern";
    } else if (a.is("--rows")) {
        if (!a.value(&v, error)) return false;
        if (v != "25" && v != "50") {
            *error = "--rows takes 25 or 50, not '" + v + "'";
            return false;
        }
        d->rows = v == "25" ? 25 : 50;
        // Tells an explicit "--rows 25" from the default, which is also 25.
        d->rows_given = true;
    } else if (a.is("--width")) {
        if (!a.value(&v, error)) return false;
        if (!parse_int(v, 1, 4096, &n)) {
            *error = "--width takes 1..4096, not '" + v + "'";
            return false;
        }
        d->modern_opt.width = static_cast<int>(n);
    } else if (a.is("--lf")) {
        d->modern_opt.bare_lf = true;
    } else if (a.is("--cells")) {
        if (!a.value(&v, error)) return false;
        if (v != "8" && v != "9") {
            *error = "--cells takes 8 or 9, not '" + v + "'";
            return false;
        }
        d->cells = v == "8" ? 8 : 9;
    } else if (a.is("--aspect")) {
        d->aspect = true;
    } else if (a.is("--ice")) {
        // Shares one field with --blink, so the later of the two wins.
        d->ice = 1;
    } else if (a.is("--blink")) {
        d->ice = 0;
    } else {
        *taken = false;
    }
    return true;
}

}  // namespace ormart
