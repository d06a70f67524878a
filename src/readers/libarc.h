// Readers of today's archives: 7z, RAR, tar (plain or compressed), single
// compressed files, CAB, cpio and xar through libarchive, and CD images
// (.ISO files) through the project's own ISO 9660 reader. They come after
// the reader table: a file whose extension a row of the table matches is
// that row's, whatever the row's setting.
#pragma once
#include "readers/member.h"
#include "readers/reader.h"

// The reader for a file of this extension (8.3 form, upper case), or null.
// Null for every extension under TVNCLASSIC=1.
reader_fn extra_reader(const char* ext);
// True when files of this extension are archives for the selection (option
// 15): the extensions above; false for all under TVNCLASSIC=1.
bool extra_archive_ext(const char* ext);

// Entry points, keeping the contract of reader.h. libarcadd opens
// libarchive the first time it is called; where it cannot be loaded it says
// so once and returns READ_NOT_THIS_FORMAT, the file recorded as a plain one.
int libarcadd(const char* mask, const char* name, int setting);
int isoadd(const char* mask, const char* name, int setting);

// The parsers behind them, fed a byte source so tests and fuzz targets run
// them from memory. ext: the archive's extension (it decides whether a
// compressed file may hold a single file rather than an archive). They
// return a reader result (READ_NOT_THIS_FORMAT, nothing recorded, when
// libarchive cannot be loaded); on READ_CORRUPTED *why (when given) is the text
// of the corrupted message.
int libarc_scan(const byte_source& src, const member_run& r, const char* ext, const char** why = nullptr);
int iso_scan(const byte_source& src, const member_run& r, const char** why = nullptr);

// Forgets libarchive (closed, to be opened again when next needed) and
// the message about it: the start-up state.
void libarc_reset();

// The texts that follow the path in the corrupted message.
inline constexpr const char LIBARC_CORRUPT[] = " is corrupted or not an archive\n";
inline constexpr const char LIBARC_ENCRYPTED[] = " is corrupted: its list of members is encrypted\n";
inline constexpr const char LIBARC_VOLUME[] = " is corrupted: one part of a multi-volume set, the others are not read\n";
inline constexpr const char ISO_CORRUPT[] = " is corrupted or not a CD image\n";
