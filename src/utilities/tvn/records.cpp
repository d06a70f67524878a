// The catalogue's records as tvn shows them: UTF-8 texts, full DOS paths,
// ISO dates, the quoting of CSV, JSON and HTML, and the selection.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/term.h"
#include "readers/member.h"
#include "selection/select.h"
#include "utilities/tvn/tvn.h"

// Appends to out and leaves what is already there; a null s appends nothing. Reading ends at n
// bytes or at a NUL, whichever comes first, so fixed-width name fields and terminated texts both
// work.
void tvn_utf8_append(std::string& out, const char* s, size_t n) {
    if (!s) return;
    size_t i = 0;
    for (;;) {
        // A run of plain ASCII at once; each other byte through the table.
        size_t run = i;
        while (run < n && s[run] && uint8_t(s[run]) < 0x7F) ++run;
        out.append(s + i, run - i);
        // The length is tested before the byte, so a field filled to its last byte without a NUL
        // is not read past its end.
        if (run >= n || !s[run]) return;
        char u[4];
        out.append(u, size_t(cp437_utf8(uint8_t(s[run]), u)));
        i = run + 1;
    }
}

std::string tvn_utf8(const char* s, size_t n) {
    std::string out;
    tvn_utf8_append(out, s, n);
    return out;
}

// A field is quoted only when it holds a comma, a quote, CR or LF, and inner quotes are doubled:
// a"b becomes "a""b".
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
    size_t i = 0, n = text.size();
    const char* t = text.data();
    for (;;) {
        size_t run = i;
        while (run < n && t[run] != '"' && t[run] != '\\' && uint8_t(t[run]) >= 0x20) ++run;
        out.append(t + i, run - i);
        if (run >= n) break;
        uint8_t c = uint8_t(t[run]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        }
        i = run + 1;
    }
    out.push_back('"');
}

// Both kinds of quote are escaped too, because html_writer also puts the result inside a quoted
// attribute.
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

// Unpacks the DOS bit fields: date 0x5A21 has 45 in its top seven bits, then month 1 and day 1,
// giving 2025-01-01. An unusable date returns false with out untouched, which lets the JSON output
// write null.
bool tvn_iso_date_append(std::string& out, uint16_t date, uint16_t time, char sep) {
    unsigned day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
    if (date == 0 || day == 0 || month == 0 || month > 12) return false;
    unsigned sec = (time & 31) * 2, minute = (time >> 5) & 63, hour = time >> 11;
    // The bit fields can hold hour 31, minute 63 or second 62; such a time becomes midnight and
    // the date is kept.
    if (hour > 23 || minute > 59 || sec > 59) hour = minute = sec = 0;
    char buf[24] = {char('0' + year / 1000), char('0' + year / 100 % 10), char('0' + year / 10 % 10),
                    char('0' + year % 10), '-', char('0' + month / 10), char('0' + month % 10), '-',
                    char('0' + day / 10), char('0' + day % 10), sep, char('0' + hour / 10), char('0' + hour % 10),
                    ':', char('0' + minute / 10), char('0' + minute % 10), ':', char('0' + sec / 10),
                    char('0' + sec % 10)};
    // Ten characters of date, the separator and eight of time; run_ls relies on this when it cuts
    // the first ten.
    out.append(buf, 19);
    return true;
}

std::string tvn_iso_date(uint16_t date, uint16_t time, char sep) {
    std::string s;
    tvn_iso_date_append(s, date, time, sep);
    return s;
}

namespace {

// Only a to z change; code page 437 letters above ASCII stay as they are.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

std::string upper_text(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = upper(c);
    return u;
}

}  // namespace

// Replaces the selection left in sel: words go to zip_list, file specs to spec_list. It must run
// before the records are visited, since the selection reads these lists.
void tvn_select_prepare(const std::vector<std::string>& patterns, bool text) {
    // The lists as the prompts would leave them: upper case, as typed there.
    spec_list_free(sel.spec_list);
    sel.spec_list = nullptr;
    zip_list_free(sel.zip_list);
    sel.zip_list = nullptr;
    // Each tail points at the link to fill next, so patterns keep their order and the first needs
    // no special case.
    spec_node** spec_tail = &sel.spec_list;
    zip_node** zip_tail = &sel.zip_list;
    for (const std::string& p : patterns) {
        // Typed in UTF-8, matched against code page 437 texts.
        std::string cp(p.size() + 1, '\0');
        cp.resize(utf8_to_cp437(p.data(), p.size(), cp.data(), '?'));
        std::string u = upper_text(cp);
        if (text) {
            auto* n = static_cast<zip_node*>(std::calloc(1, sizeof(zip_node)));
            if (!n) break;
            // Room for the leading asterisk and the final NUL: READ takes six bytes.
            n->text = static_cast<char*>(std::malloc(u.size() + 2));
            if (!n->text) {
                // The node is not linked yet, so freeing the list later would not reach it.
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
    // The option must match the list filled above, so the same flag chooses both.
    sel.option[0] = text ? 17 : 1;
    sel.option_count = 1;
    sel.exclude_id = 0;
    sel.backup_restrict = 0;
    sel.count = 0;
}
