// libarchive, loaded when the first archive is read: a run without archives maps neither it nor
// what it brings (libxml2, ICU, the compressors), which would cost more than drawing a picture.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace ormart {

struct ArchiveLib {
    decltype(&::archive_read_new) read_new;
    decltype(&::archive_read_support_format_zip) support_format_zip;
    decltype(&::archive_read_set_format_option) set_format_option;
    decltype(&::archive_read_open_fd) open_fd;
    decltype(&::archive_read_next_header) next_header;
    decltype(&::archive_read_data) read_data;
    decltype(&::archive_read_free) read_free;
    decltype(&::archive_error_string) error_string;
    decltype(&::archive_entry_filetype) entry_filetype;
    decltype(&::archive_entry_pathname) entry_pathname;
    decltype(&::archive_entry_pathname_utf8) entry_pathname_utf8;
    decltype(&::archive_entry_size) entry_size;
};

// The library's calls, loaded on the first call of the process; null with a message when it
// cannot be loaded.
const ArchiveLib* archive_lib(std::string* error);

}  // namespace ormart
