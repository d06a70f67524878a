// libarchive, opened at run time (private to the readers). Linking it made
// every program load it, and the dozen libraries it needs (ICU among them),
// at each start, though most runs never meet a 7z, RAR, tar or CAB file:
// it is opened by its soname the first time one is met, and every function
// the reader calls is looked up once into the table below.
#pragma once
#include <archive.h>
#include <archive_entry.h>

// Every libarchive function the reader calls, in one list: the table's
// fields and the lookups are made from it.
#define TVN_LIBARCHIVE_FUNCTIONS(X)                                                                   \
    X(archive_read_new)                                                                               \
    X(archive_read_free)                                                                              \
    X(archive_read_support_filter_gzip)                                                               \
    X(archive_read_support_filter_bzip2)                                                              \
    X(archive_read_support_filter_xz)                                                                 \
    X(archive_read_support_filter_lzma)                                                               \
    X(archive_read_support_filter_zstd)                                                               \
    X(archive_read_support_filter_compress)                                                           \
    X(archive_read_support_format_7zip)                                                               \
    X(archive_read_support_format_rar)                                                                \
    X(archive_read_support_format_rar5)                                                               \
    X(archive_read_support_format_tar)                                                                \
    X(archive_read_support_format_cab)                                                                \
    X(archive_read_support_format_cpio)                                                               \
    X(archive_read_support_format_xar)                                                                \
    X(archive_read_support_format_raw)                                                                \
    X(archive_read_set_callback_data)                                                                 \
    X(archive_read_set_read_callback)                                                                 \
    X(archive_read_set_skip_callback)                                                                 \
    X(archive_read_set_seek_callback)                                                                 \
    X(archive_read_open1)                                                                             \
    X(archive_read_next_header)                                                                       \
    X(archive_read_data_block)                                                                        \
    X(archive_read_has_encrypted_entries)                                                             \
    X(archive_set_error)                                                                              \
    X(archive_format)                                                                                 \
    X(archive_filter_count)                                                                           \
    X(archive_entry_filetype)                                                                         \
    X(archive_entry_pathname)                                                                         \
    X(archive_entry_pathname_utf8)                                                                    \
    X(archive_entry_mtime_is_set)                                                                     \
    X(archive_entry_mtime)                                                                            \
    X(archive_entry_size_is_set)                                                                      \
    X(archive_entry_size)

// The functions, typed as the library's header declares them.
struct libarchive_fns {
#define TVN_LIBARCHIVE_FIELD(name) decltype(&::name) name;
    TVN_LIBARCHIVE_FUNCTIONS(TVN_LIBARCHIVE_FIELD)
#undef TVN_LIBARCHIVE_FIELD
};

struct libarc_state {
    // The library to open; null: the one the build was made against. Tests
    // name one that is not there to see the reader without it.
    const char* soname = nullptr;
    int tried = 0;           // loading has been tried (it is tried once)
    void* handle = nullptr;  // null: not loaded, or it could not be
    int told = 0;            // the message that it could not be loaded has been shown
    libarchive_fns fn{};
};
extern libarc_state la;

// The table, loading the library the first time; null when it cannot be
// loaded (not installed, or a function missing from it).
const libarchive_fns* libarchive();
