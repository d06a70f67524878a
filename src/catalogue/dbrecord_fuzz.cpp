// Reads arbitrary bytes as file records both ways, in place from the
// stream's window (db_take_record) and field by field, through windows of
// a size the input chooses: the two must agree on every record, and
// neither may read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catalogue/dbfile.h"

namespace {

struct chunks {
    const uint8_t* data;
    size_t size, at, step;
};

long fill(void* ctx, uint8_t* buf, size_t cap) {
    auto* c = static_cast<chunks*>(ctx);
    size_t n = c->size - c->at;
    if (n > c->step) n = c->step;
    if (n > cap) n = cap;
    std::memcpy(buf, c->data + c->at, n);
    c->at += n;
    return long(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int width = data[0] & 1 ? DB_EXTENDED : DB_STANDARD, release1 = (data[0] >> 1) & 1;
    size_t step = size_t(data[1]) * 16 + 1;
    data += 2;
    size -= 2;
    static db_in fast, slow;
    chunks src{data, size, 0, step};
    db_in_source(&fast, fill, &src);
    db_in_memory(&slow, data, size);
    for (;;) {
        db_file a, e;
        db_text_ref c, k;
        static char ct[DB_COMMENT_BOUND], kt[DB_CATEGORY_BOUND], ce[DB_COMMENT_BOUND], ke[DB_CATEGORY_BOUND];
        bool in_place = db_take_record(&fast, width, release1, &a, &c, &k) == 0;
        bool ok_e = db_get_file(&slow, width, &e) == 0 && db_get_text(&slow, ce, DB_COMMENT_BOUND) == 0;
        ke[0] = 0;
        if (ok_e && !release1) ok_e = db_get_text(&slow, ke, DB_CATEGORY_BOUND) == 0;
        if (in_place) {
            if (!ok_e || c.len >= DB_COMMENT_BOUND || k.len >= DB_CATEGORY_BOUND) std::abort();
            std::memcpy(ct, c.text ? c.text : "", c.len);
            ct[c.len] = 0;
            std::memcpy(kt, k.text ? k.text : "", k.len);
            kt[k.len] = 0;
        } else {
            bool ok_a = db_get_file(&fast, width, &a) == 0 && db_get_text(&fast, ct, DB_COMMENT_BOUND) == 0;
            kt[0] = 0;
            if (ok_a && !release1) ok_a = db_get_text(&fast, kt, DB_CATEGORY_BOUND) == 0;
            if (ok_a != ok_e) std::abort();
            if (!ok_a) break;
        }
        // Texts compare as the readers keep them: up to a NUL.
        if (std::memcmp(a.name, e.name, sizeof a.name) != 0 || a.parent != e.parent || a.size != e.size ||
            std::strcmp(ct, ce) != 0 || std::strcmp(kt, ke) != 0)
            std::abort();
    }
    return 0;
}
