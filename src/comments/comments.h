// Comments: the comment editing screen (command 2, and the automatic pass
// after a disk is indexed) and the import of comments and categories from
// annotated text listings (command 27).
#pragma once
#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"

// The comments layer's hooks: what the editor calls above it.
struct comments_hooks {
    // The file viewer behind the editor's "view file" key (the output
    // subsystem's view_file). While it is null the key only sounds the alarm.
    void (*view_file)(rec_index file) = nullptr;
};
extern comments_hooks cmt_hook;
void comments_reset();  // no viewer: the start-up state

// The editor's pass over sel_list (count entries) after a disk is indexed:
// the start-up puts it in idx_hook.auto_comment.
void auto_comment(rec_count count);

// The editing screen. *mode 0: from the menu, runs the file selection and
// the sort first; any other mode edits the sel_list the caller prepared
// (sel.count entries).
void addcom(uint16_t* mode);

// Command 27: the interactive import of comments and categories.
void tvnimport();

// ---- Import text files -------------------------------------------------------
// A byte source for read_text_line: a DOS file handle (handle >= 0) or, for
// tests, a byte array (handle < 0).
enum { TEXT_BUF_SIZE = 4096 };
struct text_file {
    int handle;
    const uint8_t* data;  // the array when handle < 0
    size_t size;
    size_t pos;           // next byte of the array, or of buf
    size_t len;           // bytes in buf
    int ended;            // end of file (or Ctrl-Z) reached
    uint8_t buf[TEXT_BUF_SIZE];
};
void text_open_bytes(text_file* f, const void* data, size_t size);
void text_open_handle(text_file* f, int handle);
int text_rewind(text_file* f);  // 0, or -1 when the file cannot seek

enum { IMPORT_LINE_CAP = 255 };  // 254 characters and the terminator

// Reads the next line into buf (capacity bytes with the terminator): bytes
// up to a line feed (not kept; a carriage return before it is dropped), at
// most capacity - 1 characters after tab expansion (tabs to the next
// multiple of 8). Of a longer line the next character is dropped and the
// rest comes as the next line. strip clears bit 7 first. Null at the end.
char* read_text_line(char* buf, int capacity, text_file* f, int strip);

// Copies the field of line that starts at index start (0-based) and ends at
// index end (inclusive): leading blanks skipped (not beyond end), at most
// max characters, trailing blanks and control bytes dropped. Returns the
// length; 0 when the line is shorter than start. dest holds max + 1 bytes.
int take_field(char* dest, const char* line, int start, int end, int max);
