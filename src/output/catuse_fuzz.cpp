// A damaged database used after it loaded: arbitrary bytes are loaded as
// the catalogue, then selected with a few options, sorted, laid out as
// listing entries and export records, and run through the duplicate and
// backup analyses. Whatever the loader accepted must be safe to use.
//
// Input: 16 bytes of choices, then the database.
//   0: option count (low 2 bits), 1-4: options (-10..19, not 1, -1, 17)
//   5: sort key count (low 2 bits), 6-9: keys (1..11, bit 7 decreasing)
//   10: layout flags, 11: analysis, 12-15: the text of the text options
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/database.h"
#include "config/settings.h"
#include "output/listing.h"
#include "output/output.h"
#include "platform/dos.h"
#include "selection/analysis.h"
#include "selection/select.h"
#include "selection/sort.h"

namespace {

const size_t HEADER = 16;

void set_options(const uint8_t* h) {
    sel.option_count = 0;
    for (int i = 0; i < (h[0] & 3); i++) {
        int o = int(h[1 + i] % 30) - 10;
        if (o == 1 || o == -1 || o == 17 || o == 0) continue;  // lists the prompts build
        sel.option[sel.option_count++] = int16_t(o);
    }
    char text[5] = {};
    std::memcpy(text, h + 12, 4);
    for (auto& side : sel.p.text)
        for (auto& t : side) std::snprintf(t, sizeof t, "%s", text);
    sel.p.disk_number[0] = h[12];
    sel.p.disk_number[1] = h[13];
    sel.p.date_low = uint16_t(h[12] << 8);
    sel.p.date_high = uint16_t(h[13] << 8 | 0xFF);
    sel.p.size_low = h[14];
    sel.p.size_high = uint32_t(h[15]) << 16;
    std::snprintf(sel.p.arc_name, sizeof sel.p.arc_name, "%.4s", text);
    std::snprintf(sel.p.arc_ext, sizeof sel.p.arc_ext, "*");
    sel.key_count = 0;
    for (int i = 0; i < (h[5] & 3); i++) {
        sel.key[sel.key_count] = uint16_t(1 + (h[6 + i] & 0x7F) % 11);
        sel.dir[sel.key_count] = h[6 + i] & 0x80 ? -1 : 1;
        sel.key_count++;
    }
    for (int i = sel.key_count; i < SORT_MAX_KEYS; i++) sel.key[i] = 0;
}

void set_layout(uint8_t flags) {
    cfg.num[N_NAME_STYLE] = flags & 1;
    cfg.flag[F_DUP_FLAG] = flags >> 1 & 1;
    cfg.flag[F_COMMENT] = flags >> 2 & 1;
    cfg.flag[F_CATEGORY] = flags >> 3 & 1;
    cfg.flag[F_ARCHIVE_NAME] = flags >> 4 & 1;
    cfg.flag[F_SUBDIR] = flags >> 5 & 1;
    out.quote_all = flags >> 6 & 1;
    std::snprintf(out.quote, sizeof out.quote, "%s", out.quote_all ? "\"" : "");
    out.separator = flags & 0x80 ? ';' : ',';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        settings_defaults(false);
        if (cat_allocate(256, 64, 16) != 0) std::abort();
        ready = true;
    }
    if (size < HEADER) return 0;
    free_catalogue();
    init_root();
    db_in in;
    db_in_memory(&in, data + HEADER, size - HEADER);
    load_report r;
    db_load(&in, 0, &r);

    set_options(data);
    set_layout(data[10]);
    uint16_t n = run_selection();
    if (n > cat.nf) std::abort();
    sort_files(SORT_SILENT);

    // Entries and export records of every selected file, written nowhere.
    out.handle = dos_create("NUL");
    lst.line_width = 80;
    int prev = -1;
    for (uint16_t i = 0; i < sel.count; i++) {
        uint16_t k = cat.sel_list[i] & SEL_INDEX_MASK;
        if (k >= cat.nf) std::abort();
        format_entry(k);
        entry_lines(20 + data[10] % 60);
        export_record(k, prev);
        first_key_changed(prev, i);
        prev = k;
    }
    if (out.handle >= 0) dos_close(out.handle);
    out.handle = -1;
    out.buffered = 0;

    // The analyses over the same selection.
    switch (data[11] % 3) {
    case 0: dup_scan(ANALYSE_DUPLICATES, data[11] & 8, data[11] & 16, data[11] & 32); break;
    case 1: dup_scan(ANALYSE_UNIQUE, data[11] & 8, data[11] & 16, data[11] & 32); break;
    case 2: unbacked_scan(uint16_t(cat.nv ? data[11] % cat.nv : 0)); break;
    }
    if (compact_marked() > cat.nf) std::abort();
    return 0;
}
