// The catalogue's records as tvn shows them: UTF-8 texts, full DOS paths,
// ISO dates, the quoting of CSV, JSON and HTML, and the selection.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/term.h"
#include "selection/access.h"
#include "selection/select.h"
#include "utilities/tvn/tvn.h"

void tvn_utf8_append(std::string& out, const char* s, size_t n) {
    if (!s) return;
    for (size_t i = 0; i < n && s[i]; ++i) {
        uint8_t c = uint8_t(s[i]);
        if (c < 0x7F) {
            out.push_back(char(c));
            continue;
        }
        char u[4];
        out.append(u, size_t(cp437_utf8(c, u)));
    }
}

std::string tvn_utf8(const char* s, size_t n) {
    std::string out;
    tvn_utf8_append(out, s, n);
    return out;
}

void tvn_csv_append(std::string& out, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void tvn_json_append(std::string& out, const std::string& text) {
    out.push_back('"');
    for (char ch : text) {
        uint8_t c = uint8_t(ch);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
}

void tvn_html_append(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
}

std::string tvn_iso_date(uint16_t date, uint16_t time, char sep) {
    unsigned day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
    if (date == 0 || day == 0 || month == 0 || month > 12) return "";
    unsigned sec = (time & 31) * 2, minute = (time >> 5) & 63, hour = time >> 11;
    if (hour > 23 || minute > 59 || sec > 59) hour = minute = sec = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u%c%02u:%02u:%02u", year, month, day, sep, hour, minute, sec);
    return buf;
}

namespace {

// The DOS name of a record: NAME.EXT, NAME, or .EXT for a member named
// only by its extension.
std::string dos_name(const file_rec& f) {
    std::string n(f.name, strnlen(f.name, sizeof f.name));
    size_t e = strnlen(f.ext, sizeof f.ext);
    if (e) n += "." + std::string(f.ext, e);
    return n;
}

std::string label_text(const char* label) {
    size_t n = strnlen(label, LABEL_LEN);
    while (n > 0 && label[n - 1] == ' ') --n;
    return std::string(label, n);
}

}  // namespace

std::string tvn_folder_of(rec_index i) {
    const file_rec& a = archive_of(cat.file[i]);
    rec_index s = file_subdir(a);
    if (s == 0 || !cat.subdir_name[s]) return "\\";
    return cat.subdir_name[s];
}

tvn_record tvn_record_of(rec_index i) {
    const file_rec& f = cat.file[i];
    tvn_record r;
    r.disk = tvn_utf8(label_text(vol_label(f)).c_str());
    std::string folder = tvn_folder_of(i);
    std::string in = folder == "\\" ? "\\" : folder + "\\";
    if (is_member(f)) {
        const file_rec& a = archive_of(f);
        std::string arc = in + dos_name(a);
        r.archive = tvn_utf8(arc.c_str());
        r.path = tvn_utf8((arc + "\\" + dos_name(f)).c_str());
        r.attributes = "member";
    } else if (is_id_entry(f)) {
        r.path = tvn_utf8(in.c_str());
        r.attributes = "id";
    } else {
        r.path = tvn_utf8((in + dos_name(f)).c_str());
        // An archive's members follow it directly.
        if (i + 1 < cat.nf && is_member(cat.file[i + 1]) && cat.file[i + 1].parent == i) r.attributes = "archive";
    }
    r.name = tvn_utf8(f.name, sizeof f.name);
    r.ext = tvn_utf8(f.ext, sizeof f.ext);
    r.comment = tvn_utf8(rec_comment(f));
    r.category = tvn_utf8(rec_category(f));
    r.size = f.size;
    r.date = f.date;
    r.time = f.time;
    return r;
}

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

std::string upper_text(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = upper(c);
    return u;
}

}  // namespace

std::vector<rec_index> tvn_select(const std::vector<std::string>& patterns, bool text) {
    // The lists as the prompts would leave them: upper case, as typed there.
    spec_list_free(sel.spec_list);
    sel.spec_list = nullptr;
    zip_list_free(sel.zip_list);
    sel.zip_list = nullptr;
    spec_node** spec_tail = &sel.spec_list;
    zip_node** zip_tail = &sel.zip_list;
    for (const std::string& p : patterns) {
        std::string u = upper_text(p);
        if (text) {
            auto* n = static_cast<zip_node*>(std::calloc(1, sizeof(zip_node)));
            if (!n) break;
            n->text = static_cast<char*>(std::malloc(u.size() + 2));
            if (!n->text) {
                std::free(n);
                break;
            }
            n->text[0] = '*';
            std::memcpy(n->text + 1, u.c_str(), u.size() + 1);
            *zip_tail = n;
            zip_tail = &n->next;
        } else {
            auto* n = static_cast<spec_node*>(std::calloc(1, sizeof(spec_node)));
            if (!n) break;
            split_filespec(u.c_str(), n->name, n->ext);
            *spec_tail = n;
            spec_tail = &n->next;
        }
    }
    sel.option[0] = text ? 17 : 1;
    sel.option_count = 1;
    sel.exclude_id = 0;
    sel.backup_restrict = 0;
    sel.count = 0;
    rec_count n = run_selection();
    std::vector<rec_index> out(cat.sel_list, cat.sel_list + n);
    return out;
}
