// Any bytes as the input database of the three companions' writers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "utilities/merge/merge.h"
#include "utilities/mark/mark.h"
#include "utilities/companion/companion.h"
#include "utilities/split/split.h"

// Runs one input through the split, mark and merge writers in turn, with a sink that drops their
// output and reports 0. A header that util_header refuses ends the run; past it, the counts read
// into util_input size the buffers and drive the calls. The input is opened again before mark and
// merge, because the stage before has already read from it.
static int discard(void*, const uint8_t*, size_t) { return 0; }

// The header as the programs check it; false when they would stop there.
static bool open_input(util_input* u, const uint8_t* data, size_t size) {
    u->h = -1;
    u->size = int64_t(size);
    db_in_memory(&u->in, data, size);
    return util_header(u) == UH_OK;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    util_input u;
    if (!open_input(&u, data, size)) return 0;

    // Split, every other disk to the second output.
    std::vector<db_volume> vols(u.nv);
    std::vector<uint8_t> assign(u.nv);
    bool ok = true;
    // A volume that cannot be read stops the loop and skips only the split; mark and merge still
    // run.
    for (uint32_t v = 0; v < u.nv && ok; ++v) {
        ok = db_get_volume(&u.in, u.width, &vols[v]) == 0;
        assign[v] = uint8_t(v & 1);
    }
    if (ok) {
        db_out o[2];
        db_out* outs[2] = {&o[0], &o[1]};
        for (auto& x : o) db_out_init(&x, discard, nullptr);
        split_counts res[2];
        split_write(&u.in, u.width, vols.data(), u.nv, u.ns, u.nf, assign.data(), outs, res);
    }

    // Mark.
    open_input(&u, data, size);
    db_out o;
    db_out_init(&o, discard, nullptr);
    uint32_t k;
    mark_copy(&u.in, u.width, u.nv, u.ns, u.nf, &o, &k);

    // Merge with itself.
    util_input w;
    open_input(&u, data, size);
    // A second reader over the same bytes, so each side of the merge keeps its own position.
    open_input(&w, data, size);
    merge_input a{&u.in, u.width, u.nv, u.ns, u.nf, "A"};
    merge_input b{&w.in, w.width, w.nv, w.ns, w.nf, nullptr};
    int width = merge_width(a, b);
    db_out_init(&o, discard, nullptr);
    // The extra byte keeps the buffer non-empty when both disk counts are 0.
    std::vector<char> labels((size_t(a.nv) + b.nv) * MERGE_LABEL_SIZE + 1);
    if (merge_volumes(&a, &b, &o, width, labels.data()) == MERGE_OK) {
        merge_duplicates(labels.data(), a.nv + b.nv, [](const char*, void*) {}, nullptr);
        merge_records(&a, &b, &o, width);
    }
    return 0;
}
