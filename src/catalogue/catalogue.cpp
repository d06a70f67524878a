// The catalogue's arrays, counts and the operations that keep its
// invariants: limits, root entry, disk removal with renumbering.
#include "catalogue/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/bigmem.h"

catalogue_state cat;

rec_index file_disk(const file_rec& f) {
    rec_index d = disk_of(f);
    return d < cat.nv ? d : 0;
}

rec_index file_subdir(const file_rec& f) {
    if (is_member(f) || f.parent >= cat.ns) return 0;
    return f.parent;
}

uint32_t vol_subdirs(const vol_rec& v) {
    // A standard catalogue never holds that many: a stored 65535 is kept as read.
    if (!CAT_EXTENDED || v.subdir_count < 0xFFFF || !cat.vol || &v < cat.vol || &v >= cat.vol + cat.nv) return v.subdir_count;
    auto disk = rec_index(&v - cat.vol);
    uint32_t n = 0;
    for (uint32_t j = 1; j < cat.ns; ++j) n += cat.subdir_volume[j] == disk;
    return n;
}

void pad_label(char out[LABEL_LEN + 1], const char* name) {
    size_t n = name ? std::strlen(name) : 0;
    if (n > LABEL_LEN) n = LABEL_LEN;
    std::memset(out, ' ', LABEL_LEN);
    if (n) std::memcpy(out, name, n);
    out[LABEL_LEN] = '\0';
}

char* cat_strdup(const char* text, int* ok) {
    if (!text || !*text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (!p) {
        *ok = 0;
        return nullptr;
    }
    std::memcpy(p, text, n);
    return p;
}

// Blocks start small (a few texts typed or read) and double up to 4 MiB,
// so a large load makes few blocks and cat_in_arena has few to look at.
// A block is mapped in 1 MiB steps ahead of the texts written to it: one
// call instead of a page fault for each page.
const size_t TEXT_BLOCK_MIN = 16 * 1024;
const size_t TEXT_BLOCK_MAX = 4 * 1024 * 1024;
const size_t MAP_AHEAD = 1024 * 1024;

static char* block_text(text_block* b) { return reinterpret_cast<char*>(b + 1); }

// A new block of `size` bytes of room as the newest one, or null when
// memory ran out.
static text_block* new_block(size_t size) {
    if (cat.text_index_count == cat.text_index_room) {
        size_t room = cat.text_index_room ? cat.text_index_room * 2 : 16;
        auto* grown = static_cast<text_block**>(std::realloc(cat.text_index, room * sizeof(text_block*)));
        if (!grown) return nullptr;
        cat.text_index = grown;
        cat.text_index_room = room;
    }
    auto* nb = static_cast<text_block*>(std::malloc(sizeof(text_block) + size));
    if (!nb) return nullptr;
    text_block** end = cat.text_index + cat.text_index_count;
    text_block** at = std::upper_bound(cat.text_index, end, nb, std::less<text_block*>());
    std::memmove(at + 1, at, size_t(end - at) * sizeof(text_block*));
    *at = nb;
    ++cat.text_index_count;
    nb->next = cat.texts;
    nb->size = size;
    nb->used = 0;
    nb->mapped = 0;
    cat.texts = nb;
    return nb;
}

char* cat_arena_text(const char* s, size_t n) {
    text_block* b = cat.texts;
    if (!b || b->size - b->used < n + 1) {
        // After a load's large block the blocks go on at the largest size.
        size_t size = b ? std::min(b->size * 2, TEXT_BLOCK_MAX) : TEXT_BLOCK_MIN;
        if (size < n + 1) size = n + 1;
        if (!(b = new_block(size))) return nullptr;
    }
    if (b->used + n + 1 > b->mapped) {
        size_t to = std::min(b->size, b->used + n + 1 + MAP_AHEAD);
        mem_populate(block_text(b) + b->mapped, to - b->mapped);
        b->mapped = to;
    }
    char* p = block_text(b) + b->used;
    std::memcpy(p, s, n);
    p[n] = '\0';
    b->used += n + 1;
    return p;
}

int cat_in_arena(const char* text) {
    // The last block that starts at or before the text is the only one
    // that can hold it.
    auto t = reinterpret_cast<uintptr_t>(text);
    size_t lo = 0, hi = cat.text_index_count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (reinterpret_cast<uintptr_t>(cat.text_index[mid]) <= t) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return 0;
    text_block* b = cat.text_index[lo - 1];
    auto start = reinterpret_cast<uintptr_t>(block_text(b));
    return t >= start && t < start + b->size ? 1 : 0;
}

void cat_free_text(char* text) {
    if (text && !cat_in_arena(text)) std::free(text);
}

static void release_arena() {
    while (text_block* b = cat.texts) {
        cat.texts = b->next;
        std::free(b);
    }
    std::free(cat.text_index);
    cat.text_index = nullptr;
    cat.text_index_count = cat.text_index_room = 0;
}

// ---- Text pairs --------------------------------------------------------------

// Marks a pair on the free list; no text lives at this address.
static char pair_free_mark_byte;
static char* const pair_free_mark = &pair_free_mark_byte;

const uint32_t PAIRS_MAX = 0xFFFFFFFEu;  // indexes + 1 fit file_rec::texts_

// The pair table with room for `room` entries (at most PAIRS_MAX); false
// when memory ran out (the table is unchanged).
static bool pairs_resize(uint64_t room) {
    if (room > PAIRS_MAX) room = PAIRS_MAX;
    auto* grown = static_cast<text_pair*>(std::realloc(cat.text_pairs, size_t(room) * sizeof(text_pair)));
    if (!grown) return false;
    cat.text_pairs = grown;
    cat.pairs_room = uint32_t(room);
    // Only the entries in use are sure to be mapped in the moved table.
    cat.pairs_mapped = cat.pairs_used;
    return true;
}

void cat_reserve_texts(uint64_t bytes, uint64_t pairs) {
    if (pairs > PAIRS_MAX - cat.pairs_used) pairs = PAIRS_MAX - cat.pairs_used;
    if (pairs && cat.pairs_used + pairs > cat.pairs_room) pairs_resize(cat.pairs_used + pairs);
    // Below a block's largest size the arena's own growth does as well.
    text_block* b = cat.texts;
    if (bytes > TEXT_BLOCK_MAX && bytes <= SIZE_MAX / 2 && !(b && b->size - b->used >= bytes)) new_block(size_t(bytes));
}

// A pair with no texts for a record, its index + 1, or 0 when memory ran out.
static uint32_t pair_new() {
    if (uint32_t i = cat.pairs_free) {
        text_pair& p = cat.text_pairs[i - 1];
        cat.pairs_free = uint32_t(reinterpret_cast<uintptr_t>(p.text[0]));
        p.text[0] = p.text[1] = nullptr;
        return i;
    }
    if (cat.pairs_used == cat.pairs_room) {
        if (cat.pairs_room >= PAIRS_MAX) return 0;
        uint64_t room = cat.pairs_room ? uint64_t(cat.pairs_room) * 2 : 64;
        if (!pairs_resize(room)) return 0;
    }
    if (cat.pairs_used == cat.pairs_mapped) {
        // Mapped in ahead, like the arena's blocks.
        uint32_t to = uint32_t(std::min<uint64_t>(cat.pairs_room, uint64_t(cat.pairs_used) + MAP_AHEAD / sizeof(text_pair)));
        mem_populate(cat.text_pairs + cat.pairs_used, size_t(to - cat.pairs_used) * sizeof(text_pair));
        cat.pairs_mapped = to;
    }
    text_pair& p = cat.text_pairs[cat.pairs_used++];
    p.text[0] = p.text[1] = nullptr;
    return cat.pairs_used;
}

static void pair_release(uint32_t i) {
    text_pair& p = cat.text_pairs[i - 1];
    p.text[0] = reinterpret_cast<char*>(uintptr_t(cat.pairs_free));
    p.text[1] = pair_free_mark;
    cat.pairs_free = i;
}

int rec_set_text(file_rec& f, int kind, char* text) {
    if (text && !*text) {
        cat_free_text(text);
        text = nullptr;
    }
    if (!f.texts_) {
        if (!text) return 0;
        uint32_t i = pair_new();
        if (!i) {
            cat_free_text(text);
            return -1;
        }
        f.texts_ = i;
    }
    text_pair& p = cat.text_pairs[f.texts_ - 1];
    if (p.text[kind] != text) cat_free_text(p.text[kind]);
    p.text[kind] = text;
    if (!p.text[0] && !p.text[1]) {
        pair_release(f.texts_);
        f.texts_ = 0;
    }
    return 0;
}

void rec_free_texts(file_rec& f) {
    if (!f.texts_) return;
    text_pair& p = cat.text_pairs[f.texts_ - 1];
    cat_free_text(p.text[0]);
    cat_free_text(p.text[1]);
    pair_release(f.texts_);
    f.texts_ = 0;
}

// Every text of the catalogue, whichever record holds it, and the pairs.
static void release_pairs() {
    for (uint32_t i = 0; i < cat.pairs_used; ++i) {
        text_pair& p = cat.text_pairs[i];
        if (p.text[1] == pair_free_mark) continue;
        cat_free_text(p.text[0]);
        cat_free_text(p.text[1]);
    }
    std::free(cat.text_pairs);
    cat.text_pairs = nullptr;
    cat.pairs_used = cat.pairs_room = cat.pairs_free = cat.pairs_mapped = 0;
}

void free_catalogue() {
    if (cat.subdir_name)
        for (uint32_t i = 0; i < cat.ns; ++i) {
            cat_free_text(cat.subdir_name[i]);
            cat.subdir_name[i] = nullptr;
        }
    // The texts go by their pairs, not record by record: no pass over a
    // million records to find the few that have one. The records' slots
    // are filled whole before they are used again.
    release_pairs();
    release_arena();  // no text is left to point into it
    cat.nf = cat.nv = cat.ns = 0;
}

void init_root() {
    if (!cat.subdir_name || cat.max_subdirs == 0) return;
    cat_free_text(cat.subdir_name[0]);
    int ok = 1;
    cat.subdir_name[0] = cat_strdup("Root", &ok);
    cat.subdir_volume[0] = 0;
    cat.ns = 1;
}

// A limit ends the disk's indexing; the caller tells the user (tell_limit).
static void limit_reached() { cat.index_stopped = 1; }

// ---- Growth (extended edition) ---------------------------------------------

// Resizes one array from old_cap to cap entries. The new part is zeroed
// when `zero`; the file records and the selection list are not: every
// slot is filled whole before it is used (a load writes each record
// once), and zeroing them first would touch every page twice and make the
// selection list resident before any selection. `large` asks for large
// pages: for growth one record at a time, where they save faults; a
// reservation ahead of a load leaves them out, as the load maps its pages
// in one call (cat_populate_files) and fresh large pages cost some hosts
// more than that.
template <typename T>
static bool resize_array(T*& a, uint32_t old_cap, uint32_t cap, bool zero, bool large) {
    T* p = static_cast<T*>(std::realloc(a, size_t(cap) * sizeof(T)));
    if (!p) return false;
    if (large) mem_hint_large(p, size_t(cap) * sizeof(T));  // before the new part is touched
    if (zero && cap > old_cap) std::memset(static_cast<void*>(p + old_cap), 0, size_t(cap - old_cap) * sizeof(T));
    a = p;
    return true;
}

// The doubled room for at least `need` entries, at most CAPACITY_MAX; 0
// when need itself is more than that. A step past a doubling (the room a
// load reserves for the records its file holds) is taken exactly: a
// database of 600,000 records gets no room for 450,000 more.
static uint32_t grown_capacity(uint32_t cur, uint64_t need) {
    if (need > CAPACITY_MAX) return 0;
    if (need > 2 * uint64_t(cur)) return uint32_t(need);
    uint64_t c = cur ? cur : 1;
    while (c < need) c *= 2;
    return uint32_t(c > CAPACITY_MAX ? uint64_t(CAPACITY_MAX) : c);
}

// A failed step leaves the capacity as it was: an array that did grow is
// only larger than its recorded room. `large`: as resize_array.
static int grow_files(uint64_t need, bool large) {
    if (need <= cat.max_files) return 0;
    uint32_t cap = grown_capacity(cat.max_files, need);
    if (!cap || !resize_array(cat.file, cat.max_files, cap, false, large) ||
        !resize_array(cat.sel_list, cat.max_files, cap, false, large))
        return -1;
    cat.max_files = rec_count(cap);
    return 0;
}

static int grow_subdirs(uint64_t need, bool large) {
    if (need <= cat.max_subdirs) return 0;
    uint32_t cap = grown_capacity(cat.max_subdirs, need);
    if (!cap || !resize_array(cat.subdir_name, cat.max_subdirs, cap, true, large) ||
        !resize_array(cat.subdir_volume, cat.max_subdirs, cap, true, large))
        return -1;
    cat.max_subdirs = rec_count(cap);
    return 0;
}

static int grow_disks(uint64_t need, bool large) {
    if (need <= cat.max_disks) return 0;
    uint32_t cap = grown_capacity(cat.max_disks, need);
    if (!cap || !resize_array(cat.vol, cat.max_disks, cap, true, large)) return -1;
    cat.max_disks = rec_count(cap);
    return 0;
}

int cat_reserve(uint64_t files, uint64_t subdirs, uint64_t disks) {
    if constexpr (CAT_EXTENDED) {
        if (!cat.file || grow_files(files, false) || grow_subdirs(subdirs, false) || grow_disks(disks, false))
            return -1;
        return 0;
    }
    return files <= cat.max_files && subdirs <= cat.max_subdirs && disks <= cat.max_disks ? 0 : -1;
}

void cat_populate_files(uint32_t first, uint32_t count) {
    if (!cat.file || first >= cat.max_files) return;
    if (count > cat.max_files - first) count = cat.max_files - first;
    mem_populate(cat.file + first, size_t(count) * sizeof(file_rec));
}

// True when entry n may be filled: within the room, or (extended) after
// the arrays have grown to hold it.
static bool file_slot(uint32_t n) {
    return n < cat.max_files || (CAT_EXTENDED && grow_files(uint64_t(n) + 1, true) == 0);
}
static bool subdir_slot(uint32_t n) {
    return n < cat.max_subdirs || (CAT_EXTENDED && grow_subdirs(uint64_t(n) + 1, true) == 0);
}

int add_file() {
    // At full capacity (a database loaded with exactly max_files records)
    // there is no free slot at all: fail the same way without counting.
    if (cat.nf < cat.max_files) {
        if (file_slot(uint32_t(cat.nf) + 1)) {
            ++cat.nf;
            return 0;
        }
        rec_free_texts(cat.file[cat.nf]);  // the dropped record owns nothing any more
    }
    limit_reached();
    return 1;
}

int add_subdir() {
    if (cat.ns < cat.max_subdirs) {
        if (subdir_slot(uint32_t(cat.ns) + 1)) {
            ++cat.ns;
            return 0;
        }
        cat_free_text(cat.subdir_name[cat.ns]);  // the dropped entry's path copy
        cat.subdir_name[cat.ns] = nullptr;
    }
    limit_reached();
    return 1;
}

int file_room() { return file_slot(uint32_t(cat.nf) + 1); }
int subdir_room() { return subdir_slot(uint32_t(cat.ns) + 1); }

int disk_limit() {
    if (cat.nv >= cat.max_disks && !(CAT_EXTENDED && grow_disks(uint64_t(cat.nv) + 1, true) == 0)) {
        limit_reached();
        return 1;
    }
    return 0;
}

int remove_disk(const char* label, rec_index first) {
    uint32_t b = first;
    while (b < cat.nv && std::strncmp(cat.vol[b].label, label, LABEL_LEN) != 0) ++b;
    if (b >= cat.nv) return 1;

    --cat.nv;
    std::memmove(&cat.vol[b], &cat.vol[b + 1], (cat.nv - b) * sizeof(vol_rec));
    std::memset(&cat.vol[cat.nv], 0, sizeof(vol_rec));
    cat.sel_valid = 0;

    // One pass, order kept. A member's archive lies before it on the same
    // disk, so it moves down by the records dropped so far.
    uint32_t out = 0, dropped = 0;
    for (uint32_t i = 0; i < cat.nf; ++i) {
        file_rec f = cat.file[i];
        rec_index d = disk_of(f);
        if (d == b) {
            rec_free_texts(f);
            ++dropped;
            continue;
        }
        if (d > b) {
            f.volume = rec_index((f.volume & MEMBER_BIT) | (d - 1));
            if (is_member(f)) f.parent = rec_index(f.parent - dropped);
        }
        cat.file[out++] = f;
    }
    for (uint32_t i = out; i < cat.nf; ++i) std::memset(&cat.file[i], 0, sizeof(file_rec));
    cat.nf = rec_count(out);

    uint32_t sout = 1, first_dropped = 0, m = 0;
    for (uint32_t j = 1; j < cat.ns; ++j) {
        rec_index v = cat.subdir_volume[j];
        if (v == b) {
            if (m == 0) first_dropped = j;
            cat_free_text(cat.subdir_name[j]);
            ++m;
            continue;
        }
        cat.subdir_name[sout] = cat.subdir_name[j];
        cat.subdir_volume[sout] = v > b ? rec_index(v - 1) : v;
        ++sout;
    }
    for (uint32_t j = sout; j < cat.ns; ++j) {
        cat.subdir_name[j] = nullptr;
        cat.subdir_volume[j] = 0;
    }
    if (m > 0) {
        for (uint32_t i = 0; i < cat.nf; ++i) {
            file_rec& f = cat.file[i];
            if (!is_member(f) && f.parent >= first_dropped) f.parent = rec_index(f.parent - m);
        }
        cat.ns = rec_count(cat.ns - m);
    }
    cat.unsaved = 1;
    return 0;
}

void cat_release() {
    free_catalogue();
    std::free(cat.file);
    std::free(cat.sel_list);
    std::free(cat.subdir_name);
    std::free(cat.subdir_volume);
    std::free(cat.vol);
    cat.file = nullptr;
    cat.sel_list = nullptr;
    cat.subdir_name = nullptr;
    cat.subdir_volume = nullptr;
    cat.vol = nullptr;
    cat.max_files = cat.max_subdirs = cat.max_disks = 0;
    cat.asked_files = cat.asked_subdirs = cat.asked_disks = 0;
}

void cat_reset() {
    cat_release();
    cat = catalogue_state{};
}

static rec_count clamp_capacity(uint32_t v) {
    if (v < 1) return 1;  // a zero-length array would make init_root write outside it
    return rec_count(v >= uint32_t(SETTING_CAPACITY_MAX) ? uint32_t(SETTING_CAPACITY_MAX) : v);
}

int cat_allocate(uint32_t files, uint32_t subdirs, uint32_t disks) {
    cat_release();
    cat.sel_valid = 0;
    cat.disk_name.clear();
    cat.disk_stamp.clear();
    rec_count f = clamp_capacity(files), s = clamp_capacity(subdirs), d = clamp_capacity(disks);
    cat.file = static_cast<file_rec*>(std::calloc(f, sizeof(file_rec)));
    cat.sel_list = cat.file ? static_cast<sel_entry*>(std::calloc(f, sizeof(sel_entry))) : nullptr;
    cat.subdir_name = cat.sel_list ? static_cast<char**>(std::calloc(s, sizeof(char*))) : nullptr;
    cat.subdir_volume =
        cat.subdir_name ? static_cast<rec_index*>(std::calloc(s, sizeof(rec_index))) : nullptr;
    cat.vol = cat.subdir_volume ? static_cast<vol_rec*>(std::calloc(d, sizeof(vol_rec))) : nullptr;
    if (!cat.vol) {
        cat_release();
        return -1;
    }
    cat.max_files = f;
    cat.max_subdirs = s;
    cat.max_disks = d;
    cat.asked_files = f;
    cat.asked_subdirs = s;
    cat.asked_disks = d;
    init_root();
    return 0;
}
