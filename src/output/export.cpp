// Export records: one line of delimited fields per file. Every text field is
// quoted when it holds the separator, a double quote or a line break (inner
// quotes doubled), so member names from other systems keep their columns.
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "output/listing.h"
#include "output/output.h"
#include "selection/access.h"

namespace {
// Writes one catalogue file as a line of separated fields. export_record collects the fields up to
// the archive name in one string and writes it, then sends comment and category through
// export_text_field and ends the line. export_quote decides on the quotes for text fields, using
// the separator held in out, which must be set before the first record. A field switched off in
// cfg leaves no separator, while an empty one before the comments keeps its place.
void put_export(const std::string& s) { out_write_raw(s.data(), s.size()); }
}  // namespace

// Appends to rec without a separator; a null text counts as empty. A text such as a"b becomes
// "a""b".
void export_quote(std::string& rec, const char* text, int force) {
    if (!text) text = "";
    // The separator is tested for 0 first because strchr finds the terminator when asked for 0,
    // which would put quotes around every text.
    bool need = force || std::strchr(text, '"') || std::strchr(text, '\n') || std::strchr(text, '\r') ||
                (out.separator && std::strchr(text, out.separator));
    if (!need) {
        rec += text;
        return;
    }
    rec += '"';
    for (const char* p = text; *p; p++) {
        if (*p == '"') rec += '"';
        rec += *p;
    }
    rec += '"';
}

// The separator goes out even when the text is empty, so the fields after it keep their column.
void export_text_field(const char* text, int to_screen) {
    std::string f(1, out.separator);
    if (text && *text) export_quote(f, text, out.quote_all);
    else if (out.quote_all) f += "\"\"";
    if (to_screen) out_puts(f.c_str(), 1);
    else put_export(f);
}

// An ID record gets an empty name and the extension .ID. Its size, date and time stay empty but
// keep their separators, so its columns match those of file records. A prev that is not negative
// must be a valid index, as it is not checked against the catalogue.
void export_record(rec_index index, int prev) {
    const file_rec& f = cat.file[index];
    const file_rec& a = archive_of(f);
    const bool id = id_record(f);
    const char s = out.separator;
    std::string r;
    char num[32];

    export_quote(r, id ? "" : f.name, out.quote_all);
    r += s;
    export_quote(r, id ? ".ID" : f.ext, out.quote_all);
    if (cfg.flag[F_DUP_FLAG]) {
        r += s;
        if (!id) {
            bool same = prev >= 0 && std::strcmp(cat.file[prev].name, f.name) == 0 &&
                        std::strcmp(cat.file[prev].ext, f.ext) == 0;
            // Not forced, so the blank is quoted only when the separator is itself a blank.
            export_quote(r, same ? "*" : " ", 0);
        }
    }
    if (cfg.flag[F_SIZE]) {
        r += s;
        if (!id) {
            std::snprintf(num, sizeof num, "%lu", (unsigned long)f.size);
            r += num;
        }
    }
    if (cfg.flag[F_DATE]) {
        unsigned v[3];
        date_numbers(f.date, v);
        for (int i = 0; i < 3; i++) {
            r += s;
            if (!id) r += std::to_string(v[i]);
        }
        if (cfg.flag[F_TIME]) {
            r += s;
            if (!id) r += std::to_string(unsigned(f.time >> 11));
            r += s;
            if (!id) r += std::to_string(unsigned((f.time >> 5) & 63));
            if (cfg.flag[F_SECONDS]) {
                r += s;
                if (!id) r += std::to_string(unsigned(f.time & 31) * 2);
            }
        }
    }
    if (cfg.flag[F_VOLUME]) {
        r += s;
        export_quote(r, vol_label(f), 1);
    }
    if (cfg.flag[F_SUBDIR]) {
        r += s;
        export_quote(r, subdir_of(a), out.quote_all);
    }
    if (cfg.flag[F_ARCHIVE_NAME]) {
        r += s;
        if (is_member(f) && &a != &f) {
            char name[16];
            format_name(name, sizeof name, a.name, a.ext, 1);
            export_quote(r, name, out.quote_all);
        } else if (out.quote_all) {
            r += "\"\"";
        }
    }
    // With a blank separator the trailing blanks are separators of empty
    // fields, and removing them would move the texts below into them.
    if (s != ' ')
        while (!r.empty() && r.back() == ' ') r.pop_back();
    put_export(r);

    const bool comment_first = cfg.flag[F_COMMENTS_BEFORE] != 0;
    for (int i = 0; i < 2; i++) {
        // True in the first pass when comments come first, and in the second pass otherwise.
        bool comment = (i == 0) == comment_first;
        if (comment && cfg.flag[F_COMMENT]) export_text_field(rec_comment(f), 0);
        if (!comment && cfg.flag[F_CATEGORY]) export_text_field(rec_category(f), 0);
    }
    put_export("\n");
}
