/*
 * Loads libarchive at run time with dlopen and fills one process-wide table of its functions, so a
 * machine lacking the library gets an error message from archive_lib instead of failing at program
 * start.
 */
#include "archive_lib.h"

#include <dlfcn.h>

namespace ormart {

namespace {

// The soname of the libarchive the build was made against.
constexpr const char* kSoname = "libarchive.so.13";

template <class F>
bool find(void* handle, const char* name, F* fn, std::string* missing) {
    *fn = reinterpret_cast<F>(dlsym(handle, name));
    // Keeps only the first absent name: if two lookups fail, the message names the earlier one.
    if (!*fn && missing->empty()) *missing = name;
    return *fn != nullptr;
}

}  // namespace

const ArchiveLib* archive_lib(std::string* error) {
    static ArchiveLib lib{};
    static std::string failure;
    // Runs once, on the first call, even with several threads; a failure is remembered and later
    // calls do not retry.
    static const bool loaded = [] {
        void* h = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            // dlerror may return null, which must not reach std::string.
            const char* why = dlerror();
            failure = std::string("archives need ") + kSoname + " (" + (why ? why : "") + ")";
            return false;
        }
        std::string missing;
        find(h, "archive_read_new", &lib.read_new, &missing);
        find(h, "archive_read_support_format_zip", &lib.support_format_zip, &missing);
        find(h, "archive_read_set_format_option", &lib.set_format_option, &missing);
        find(h, "archive_read_open_fd", &lib.open_fd, &missing);
        find(h, "archive_read_next_header", &lib.next_header, &missing);
        find(h, "archive_read_data", &lib.read_data, &missing);
        find(h, "archive_read_free", &lib.read_free, &missing);
        find(h, "archive_error_string", &lib.error_string, &missing);
        find(h, "archive_entry_filetype", &lib.entry_filetype, &missing);
        find(h, "archive_entry_pathname", &lib.entry_pathname, &missing);
        find(h, "archive_entry_pathname_utf8", &lib.entry_pathname_utf8, &missing);
        find(h, "archive_entry_size", &lib.entry_size, &missing);
        if (!missing.empty()) {
            failure = std::string(kSoname) + " has no " + missing;
            return false;
        }
        return true;
    }();
    if (!loaded) {
        *error = failure;
        return nullptr;
    }
    // The library stays open, keeping these pointers valid.
    return &lib;
}

}  // namespace ormart
