// Two damaged databases (the input cut in half) merged into a third, and
// the first copied with its .ID entries added: headers pass the same check
// the programs make, then no record may be read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catalogue/dbfile.h"
#include "utilities/mark/mark.h"
#include "utilities/merge/merge.h"
#include "utilities/companion/companion.h"

namespace {

int discard(void*, const uint8_t*, size_t) { return 0; }

bool open_input(util_input* u, const uint8_t* data, size_t size) {
    *u = util_input{};
    u->h = -1;
    u->size = int64_t(size);
    db_in_memory(&u->in, data, size);
    return util_header(u) == UH_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t half = size / 2;
    static util_input u[2];
    static db_out out;
    if (open_input(&u[0], data, half) && open_input(&u[1], data + half, size - half)) {
        merge_input a{&u[0].in, u[0].width, u[0].nv, u[0].ns, u[0].nf, "FIRST"};
        merge_input b{&u[1].in, u[1].width, u[1].nv, u[1].ns, u[1].nf, nullptr};
        int width = merge_width(a, b);
        size_t n = size_t(a.nv) + b.nv;
        char* labels = static_cast<char*>(std::malloc(n ? n * MERGE_LABEL_SIZE : 1));
        if (!labels) std::abort();
        db_out_init(&out, discard, nullptr);
        int r = merge_volumes(&a, &b, &out, width, labels);
        if (r == MERGE_OK) merge_duplicates(labels, uint32_t(n), [](const char*, void*) {}, nullptr);
        if (r == MERGE_OK) merge_records(&a, &b, &out, width);
        std::free(labels);
    }
    if (open_input(&u[0], data, size)) {
        uint32_t added = 0;
        db_out_init(&out, discard, nullptr);
        mark_copy(&u[0].in, u[0].width, u[0].nv, u[0].ns, u[0].nf, &out, &added);
    }
    return 0;
}
