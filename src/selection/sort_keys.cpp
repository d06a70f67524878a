// Prepared sort keys. Every key of the list becomes a fixed-width segment
// of a byte string whose byte-wise order is the key's order in its
// direction:
//   1, 2, 10, 11  a flag byte (0 for an .ID entry, which comes first in
//                 either direction and leaves the segment zero), then the
//                 name or extension padded with NULs;
//   3, 5, 8, 9    the rank of the text among all the texts of that kind
//                 (labels, directories, categories, comments; 0 for none);
//   4, 6, 7       the number, big-endian;
//   12            0 on the disk being checked, else 1; everything after it
//                 stays zero on that disk, where the comparison ends equal;
// and for stable sorts the record index last. Segments of decreasing keys
// are inverted bit by bit (the .ID and backup-disk bytes are not).
// The one rule that is not a property of each file alone, the archive
// before its own members under 1 or 2 once 10 and 11 compared equal, is
// applied in the comparison when the keys agree up to that segment.
#include "selection/sort_keys.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "config/settings.h"
#include "platform/bigmem.h"
#include "selection/access.h"
#include "selection/qsort_impl.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "ui/prompt.h"

namespace {

enum { KEY_BYTES_MAX = 64, KEY_WORDS_MAX = KEY_BYTES_MAX / 8 };

struct key_plan {
    int offset[SORT_MAX_KEYS];  // segment start of each key
    int width = 0;              // bytes of the whole key
    int tie_offset = -1;        // the record index (stable sorts), -1 none
    int archive_offset = -1;    // key 1 or 2 with the archive rule, -1 none
    bool backup_before_archive = false;  // key 12 ends the comparison before it
    // Ranks of the texts compared by keys 3, 5, 8 and 9.
    std::vector<uint32_t> label_rank, subdir_rank, category_rank, comment_rank;
};

int segment_width(int key) {
    switch (key) {
    case 1: case 10: return 9;
    case 2: case 11: return 4;
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: return 4;
    case 12: return 1;
    default: return 0;
    }
}

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

int compare_blind(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = uint8_t(upper(*a)), y = uint8_t(upper(*b));
        if (x != y || !x) return int(x) - int(y);
    }
}

// Dense ranks (equal texts share one) of n texts, in the order of less.
template <typename Text, typename Less>
void rank_texts(uint32_t n, Text text, Less less, std::vector<uint32_t>* rank, uint32_t first) {
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return less(text(x), text(y)); });
    rank->assign(n, 0);
    uint32_t r = first;
    for (uint32_t k = 0; k < n; ++k) {
        if (k > 0 && less(text(order[k - 1]), text(order[k]))) ++r;
        (*rank)[order[k]] = r;
    }
}

// The case-blind text ranks of the listed entries' comments or categories:
// 0 for none, the others from 1. The first eight upper-cased bytes decide
// most comparisons without walking the texts.
void rank_blind(const sel_entry* list, uint32_t count, bool category, std::vector<uint32_t>* rank) {
    struct item { uint64_t head; const char* text; uint32_t pos; };
    std::vector<item> items;
    rank->assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const file_rec& f = cat.file[list[i] & SEL_INDEX_MASK];
        const char* t = category ? rec_category(f) : rec_comment(f);
        if (!t) continue;
        uint64_t head = 0;
        int k = 0;
        for (; k < 8 && t[k]; ++k) head = head << 8 | uint8_t(upper(t[k]));
        if (k) head <<= 8 * (8 - k);
        items.push_back({head, t, i});
    }
    auto cmp = [](const item& x, const item& y) {
        if (x.head != y.head) return x.head < y.head ? -1 : 1;
        // Equal heads: both texts are at least 8 long or end at the same place.
        if ((x.head & 0xFF) == 0) return 0;
        return compare_blind(x.text + 8, y.text + 8);
    };
    std::sort(items.begin(), items.end(), [&](const item& x, const item& y) { return cmp(x, y) < 0; });
    uint32_t r = 1;
    for (size_t k = 0; k < items.size(); ++k) {
        if (k > 0 && cmp(items[k - 1], items[k]) < 0) ++r;
        (*rank)[items[k].pos] = r;
    }
}

// Lays out the segments; false when they would not fit (never with the
// keys the prompt allows).
bool plan_keys(const sel_entry* list, uint32_t count, key_plan* p) {
    int n = sel.key_count < SORT_MAX_KEYS ? sel.key_count : SORT_MAX_KEYS;
    // The rule applies at the first key 1 or 2 reached with exactly two
    // archive keys (10, 11) before it, all of them found equal.
    int archive_keys = 0;
    bool seen12 = false;
    int at = 0;
    for (int k = 0; k < n; ++k) {
        int key = sel.key[k];
        p->offset[k] = at;
        if ((key == 1 || key == 2) && archive_keys == 2 && p->archive_offset < 0) {
            p->archive_offset = at;
            p->backup_before_archive = seen12;
        }
        archive_keys += key == 10 || key == 11;
        seen12 |= key == 12;
        at += segment_width(key);
        bool need = true;
        for (int j = 0; j < k; ++j) need &= sel.key[j] != key;
        if (!need) continue;
        if (key == 3) {
            auto label = [](uint32_t v) { return cat.vol[v].label; };
            auto less = [](const char* x, const char* y) { return strcmp(x, y) < 0; };
            rank_texts(cat.nv, label, less, &p->label_rank, 0);
        } else if (key == 5) {
            auto name = [](uint32_t s) { const char* t = cat.subdir_name[s]; return t ? t : "Root"; };
            auto less = [](const char* x, const char* y) { return strcmp(x, y) < 0; };
            rank_texts(cat.ns, name, less, &p->subdir_rank, 0);
        } else if (key == 8) {
            rank_blind(list, count, true, &p->category_rank);
        } else if (key == 9) {
            rank_blind(list, count, false, &p->comment_rank);
        }
    }
    if (cfg.flag[F_STABLE_SORT]) {
        p->tie_offset = at;
        at += 4;
    }
    p->width = at;
    return at <= KEY_BYTES_MAX;
}

inline void put32(uint8_t* b, uint32_t v) {
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

// A NUL-terminated field of at most len bytes, padded with NULs.
inline void put_text(uint8_t* b, const char* s, int len) {
    for (int i = 0; i < len && s[i]; ++i) b[i] = uint8_t(s[i]);
}

// The key bytes of the entry at position pos (buffer zeroed by the caller).
void build_key(const key_plan& p, const sel_entry* list, uint32_t pos, uint8_t* out) {
    uint32_t index = list[pos] & SEL_INDEX_MASK;
    const file_rec& f = cat.file[index];
    const file_rec& a = archive_of(f);
    int n = sel.key_count < SORT_MAX_KEYS ? sel.key_count : SORT_MAX_KEYS;
    for (int k = 0; k < n; ++k) {
        int key = sel.key[k];
        uint8_t* b = out + p.offset[k];
        int w = segment_width(key), from = 0;
        switch (key) {
        case 1: case 2: case 10: case 11:
            if (id_record(f)) continue;  // all zero
            b[0] = 1;
            from = 1;
            if (key == 1) put_text(b + 1, f.name, 8);
            else if (key == 2) put_text(b + 1, f.ext, 3);
            else if (key == 10) put_text(b + 1, a.name, 8);
            else put_text(b + 1, a.ext, 3);
            break;
        case 3: put32(b, cat.nv ? p.label_rank[file_disk(a)] : 0); break;
        case 4: put32(b, (cat.nv ? disk_name_number(vol_label(a)) : 0) ^ 0x80000000u); break;
        case 5: put32(b, cat.ns ? p.subdir_rank[file_subdir(a)] : 0); break;
        case 6: put32(b, f.size); break;
        case 7: put32(b, uint32_t(f.date) << 16 | f.time); break;
        case 8: put32(b, p.category_rank[pos]); break;
        case 9: put32(b, p.comment_rank[pos]); break;
        case 12:
            if (file_disk(f) == sel.backup_disk) return;  // equal from here on
            b[0] = 1;
            continue;
        default: continue;
        }
        if (sel.dir[k] < 0)
            for (int i = from; i < w; ++i) b[i] = uint8_t(~b[i]);
    }
    if (p.tie_offset >= 0) put32(out + p.tie_offset, index);
}

// Eight key bytes as one word whose order is theirs, and back.
inline uint64_t big_endian_word(const uint8_t* b) {
    uint64_t v;
    std::memcpy(&v, b, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}
inline void put_big_endian_word(uint8_t* b, uint64_t v) {
    if (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(b, &v, 8);
}

template <int NW>
struct keyed {
    uint64_t w[NW];
    sel_entry entry;
};

// The archive-before-members rule between two entries whose keys agree up
// to its segment.
int archive_rule(const key_plan& p, sel_entry ea, sel_entry eb) {
    uint32_t ia = ea & SEL_INDEX_MASK, ib = eb & SEL_INDEX_MASK;
    const file_rec& a = cat.file[ia];
    const file_rec& b = cat.file[ib];
    if (p.backup_before_archive && file_disk(a) == sel.backup_disk) return 0;
    if (is_member(b) && !is_member(a) && b.parent == ia) return -1;
    if (is_member(a) && !is_member(b) && a.parent == ib) return 1;
    return 0;
}

// The sort's working memory: at least bytes, kept in sel between sorts;
// null when there is none to be had.
uint8_t* scratch(size_t bytes) {
    if (sel.sort_scratch_size >= bytes) return sel.sort_scratch;
    std::free(sel.sort_scratch);
    sel.sort_scratch_size = 0;
    sel.sort_scratch = static_cast<uint8_t*>(std::malloc(bytes));
    if (!sel.sort_scratch) return nullptr;
    sel.sort_scratch_size = bytes;
    mem_hint_large(sel.sort_scratch, bytes);
    return sel.sort_scratch;
}

inline size_t round16(size_t n) { return (n + 15) & ~size_t(15); }

// ---- Radix order of distinct keys -----------------------------------------
// When the comparison is a plain byte order of the keys (no archive rule)
// and no two keys are equal, there is one sorted order, and every correct
// sort gives the quicksort's; a radix sort gives it in time linear in the
// count: the first key word of every entry is sorted eight bits at a time,
// then each run that shares it by the next word, and so on; short runs by
// comparison. Stable sorts end every key with the record index, so their
// keys always differ. Equal keys (the quicksort alone decides their order)
// are found on the way, and the quicksort then does the sort.

// A key word, the position of its entry in the keyed array and the entry.
struct slot {
    uint64_t word;
    uint32_t pos;
    sel_entry entry;
};

enum {
    RADIX_MIN = 256,
    RUN_BY_COMPARISON = 48,
    // The runs reach into the keyed array all over it: their items are
    // asked for this many slots ahead.
    GATHER_AHEAD = 32,
};

// Sorts a by word, least significant byte first, skipping the bytes that
// every word shares; tmp holds n slots.
void radix_by_word(slot* a, slot* tmp, uint32_t n) {
    uint32_t count[8][256] = {};
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t w = a[i].word;
        for (int d = 0; d < 8; ++d) ++count[d][(w >> (8 * d)) & 0xFF];
    }
    slot* src = a;
    slot* dst = tmp;
    for (int d = 0; d < 8; ++d) {
        if (count[d][(a[0].word >> (8 * d)) & 0xFF] == n) continue;  // all alike
        uint32_t at[256], sum = 0;
        for (int b = 0; b < 256; ++b) {
            at[b] = sum;
            sum += count[d][b];
        }
        for (uint32_t i = 0; i < n; ++i) dst[at[(src[i].word >> (8 * d)) & 0xFF]++] = src[i];
        std::swap(src, dst);
    }
    if (src != a) std::memcpy(a, src, sizeof(slot) * n);
}

// a[0..n) agree on the words before `word` and are in order by it; every
// run that also agrees on it is put in order by the words after it. False
// as soon as two keys are found equal (the order is then left unfinished).
template <int NW>
bool refine_runs(const keyed<NW>* items, slot* a, slot* tmp, uint32_t n, int word) {
    uint32_t ahead = 0;
    for (uint32_t s = 0, e; s < n; s = e) {
        for (e = s + 1; e < n && a[e].word == a[s].word;) ++e;
        uint32_t len = e - s;
        if (len < 2) continue;
        if (word + 1 >= NW) return false;  // every word alike
        for (uint32_t stop = e + GATHER_AHEAD < n ? e + GATHER_AHEAD : n; ahead < stop; ++ahead)
            if (ahead >= s) __builtin_prefetch(items[a[ahead].pos].w);
        int next = word + 1;
        if (len <= RUN_BY_COMPARISON) {
            auto order = [items, next](const slot& x, const slot& y) {
                const uint64_t* wx = items[x.pos].w;
                const uint64_t* wy = items[y.pos].w;
                for (int w = next; w < NW; ++w)
                    if (wx[w] != wy[w]) return wx[w] < wy[w];
                return false;
            };
            std::sort(a + s, a + e, order);
            for (uint32_t i = s + 1; i < e; ++i)
                if (!order(a[i - 1], a[i])) return false;
            continue;
        }
        for (uint32_t i = s; i < e; ++i) a[i].word = items[a[i].pos].w[next];
        radix_by_word(a + s, tmp, len);
        if (!refine_runs(items, a + s, tmp, len, next)) return false;
    }
    return true;
}

// Puts the slots of count keyed items in order; tmp holds as many slots,
// sorted as many items. Once the first words are in order the items are
// copied into that order (one pass that reaches all over them), so that
// the runs and the caller's reading of the keys find them close together;
// the slots' positions then index sorted. False when two keys are equal.
template <int NW>
bool radix_order(const keyed<NW>* items, uint32_t count, slot* a, slot* tmp, keyed<NW>* sorted) {
    for (uint32_t i = 0; i < count; ++i) a[i] = {items[i].w[0], i, items[i].entry};
    radix_by_word(a, tmp, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (i + GATHER_AHEAD < count) __builtin_prefetch(items[a[i + GATHER_AHEAD].pos].w);
        sorted[i] = items[a[i].pos];
        a[i].pos = i;
    }
    return refine_runs(sorted, a, tmp, count, 0);
}

template <int NW>
bool sort_keyed(const key_plan& p, sel_entry* list, uint32_t count, const uint8_t** head, int head_bytes) {
    // One block: the keyed entries, the key heads, and for the radix
    // order two arrays of slots and the keyed entries copied in order
    // (without the room for those, the quicksort does the sort). All of it
    // is taken before the list changes: running out later would leave a
    // sorted list to be sorted again, not the caller's.
    size_t hb = head && head_bytes > 0 ? size_t(head_bytes < NW * 8 ? head_bytes : NW * 8) : 0;
    bool radix = p.archive_offset < 0 && count >= RADIX_MIN;
    size_t items_bytes = round16(sizeof(keyed<NW>) * count), head_size = round16(hb * count);
    size_t slots_bytes = sizeof(slot) * count, radix_bytes = 2 * slots_bytes + items_bytes;
    uint8_t* block = radix ? scratch(items_bytes + head_size + radix_bytes) : nullptr;
    if (!block) {
        radix = false;
        block = scratch(items_bytes + head_size);
    }
    if (!block) return false;
    auto* items = reinterpret_cast<keyed<NW>*>(block);
    uint8_t* heads = block + items_bytes;
    auto* a = reinterpret_cast<slot*>(heads + head_size);
    slot* tmp = a + count;
    auto* sorted = reinterpret_cast<keyed<NW>*>(block + items_bytes + head_size + 2 * slots_bytes);
    uint8_t bytes[NW * 8];
    for (uint32_t i = 0; i < count; ++i) {
        std::memset(bytes, 0, sizeof bytes);
        build_key(p, list, i, bytes);
        for (int w = 0; w < NW; ++w) items[i].w[w] = big_endian_word(bytes + 8 * w);
        items[i].entry = list[i];
    }
    auto put_head = [hb](uint8_t* h, const keyed<NW>& item) {
        uint8_t key[NW * 8];
        for (int w = 0; w < NW; ++w) put_big_endian_word(key + 8 * w, item.w[w]);
        std::memcpy(h, key, hb);
    };
    if (hb) *head = heads;
    if (radix && radix_order(items, count, a, tmp, sorted)) {
        for (uint32_t i = 0; i < count; ++i) list[i] = a[i].entry;
        if (hb)
            for (uint32_t i = 0; i < count; ++i) put_head(heads + size_t(i) * hb, sorted[a[i].pos]);
        return true;
    }
    const int rule_at = p.archive_offset;
    auto cmp = [&p, rule_at](const keyed<NW>& x, const keyed<NW>& y) {
        int w = 0;
        while (w < NW && x.w[w] == y.w[w]) ++w;
        if (rule_at >= 0) {
            int differ = w < NW ? w * 8 + (__builtin_clzll(x.w[w] ^ y.w[w]) >> 3) : NW * 8;
            if (differ >= rule_at) {
                int r = archive_rule(p, x.entry, y.entry);
                if (r) return r;
            }
        }
        if (w == NW) return 0;
        return x.w[w] < y.w[w] ? -1 : 1;
    };
    if (!sort_detail::quicksort(items, count, cmp)) message("qsort failure", 0);
    for (uint32_t i = 0; i < count; ++i) list[i] = items[i].entry;
    if (hb)
        for (uint32_t i = 0; i < count; ++i) put_head(heads + size_t(i) * hb, items[i]);
    return true;
}

bool sort_prepared(sel_entry* list, uint32_t count, const uint8_t** head, int head_bytes) {
    key_plan p;
    if (!plan_keys(list, count, &p)) return false;
    switch ((p.width + 7) / 8) {
    case 0: case 1: return sort_keyed<1>(p, list, count, head, head_bytes);
    case 2: return sort_keyed<2>(p, list, count, head, head_bytes);
    case 3: return sort_keyed<3>(p, list, count, head, head_bytes);
    case 4: return sort_keyed<4>(p, list, count, head, head_bytes);
    case 5: return sort_keyed<5>(p, list, count, head, head_bytes);
    case 6: return sort_keyed<6>(p, list, count, head, head_bytes);
    case 7: return sort_keyed<7>(p, list, count, head, head_bytes);
    case 8: return sort_keyed<8>(p, list, count, head, head_bytes);
    default: return false;
    }
}

}  // namespace

void sort_entries(sel_entry* list, uint32_t count, const uint8_t** head, int head_bytes) {
    if (head) *head = nullptr;
    if (count < 2) return;
    try {
        if (sort_prepared(list, count, head, head_bytes)) {
            if (!head) sort_scratch_release();  // nobody reads the keys any more
            return;
        }
    } catch (const std::bad_alloc&) {
        if (head) *head = nullptr;
    }
    sort_scratch_release();
    // No memory for the keys: the same order, only slower.
    qsort(list, count, compare_files);
}

void sort_scratch_release() {
    // A block this large came from the system by itself (malloc maps
    // blocks of many megabytes alone), so freeing it gives the pages back.
    std::free(sel.sort_scratch);
    sel.sort_scratch = nullptr;
    sel.sort_scratch_size = 0;
}
