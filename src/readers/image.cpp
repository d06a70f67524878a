// The frame every image reader shares: the description becomes the
// category of the image file's own record.
#include "readers/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"

// Asks, opens the file, lets the format's describe function write into the shared work buffer,
// then gives the image's record its own heap copy of that text.
void image_colours(unsigned bits, char* out, size_t cap) {
    // Shifting a 64-bit value by 64 or more is undefined, hence the text form; 24 bits gives
    // 16777216.
    if (bits < 64)
        std::snprintf(out, cap, "%llu", static_cast<unsigned long long>(uint64_t(1) << bits));
    else
        std::snprintf(out, cap, "2^%u", bits);
}

int image_add(const char* mask, const char* name, const char* reader, image_describe_fn describe,
              const char* corrupt) {
    if (!ask_extract(name)) return READ_DECLINED;
    member_run r = member_start(reader, 1);
    int h = open_member_file(mask, name);
    if (h < 0) return READ_CANNOT_OPEN;
    char* text = prog.work_buffer;
    int rc = describe(file_source(h), text, WORK_BUFFER_SIZE);
    // Closed before the result is looked at, so the corrupted and out-of-memory returns below
    // leave no handle open.
    member_close(h);
    if (rc != READ_DONE) return member_corrupt(corrupt);

    size_t n = strnlen(text, WORK_BUFFER_SIZE - 1);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return member_out_of_memory(r);
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    file_rec& f = cat.file[r.archive];
    if (rec_set_category(f, copy) != 0) return member_out_of_memory(r);
    if (member_memory_low()) return READ_STOPPED;
    return READ_DONE;
}
