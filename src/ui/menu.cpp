// The generic menu driver: drawing a menu from its table, the selector bar,
// hot keys and cursor links, and activating items (fields edit their
// setting in place, commands go to the one dispatcher).
#include "ui/menu.h"

#include <cstring>

#include "config/settings.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/prompt.h"
#include "ui/screen.h"


namespace {

// Code page 437 double-line box characters.
enum : uint8_t {
    BOX_TL = 201, BOX_TR = 187, BOX_BL = 200, BOX_BR = 188, BOX_H = 205, BOX_V = 186,
};

// Under METHOD_DOS this is false, and both the selector bar and the box with its shadow are left
// out; items are then drawn as plain text.
bool cell_method() { return scr.screen_method != METHOD_DOS; }

// Table columns count from the screen's centre, so a negative one lies to its left: with the
// centre at 40, -30 gives column 10.
int col_of(int relative) { return int(scr.centre) + relative; }

// For a choice item, target is a list of texts closed by an empty string and extra points to the
// chosen index. The walk stops at the closing text, so a large index never reads past the list.
const char* choice_text(const menu_item* it) {
    auto texts = static_cast<const char* const*>(it->target);
    int idx = *static_cast<const uint16_t*>(it->extra);
    for (int i = 0; texts[i][0]; i++)
        if (i == idx) return texts[i];
    return "";  // an index outside the list shows nothing
}

int command_arg(const menu_item* it) {
    return it->extra ? *static_cast<const int16_t*>(it->extra) : 0;
}

// Cursor motion after an activation.
enum motion { MOVE_NONE, MOVE_ENTER, MOVE_SPACE, MOVE_HOT, MOVE_TYPED };

bool is_toggle(int kind) { return kind == MI_TOGGLE || kind == MI_TOGGLE_INV; }
// Kinds whose hot key sends the bar on to the next item, as Enter does; after other kinds' hot
// keys the bar rests on the activated item.
bool moves_on_hot_key(int kind) {
    return kind == MI_NUMBER || kind == MI_NUMBER_MAX || kind == MI_NUMBER_LIMIT ||
           kind == MI_TEXT || is_toggle(kind);
}

}  // namespace

// Draws the label in three pieces, with the lit hot-key part in the middle, then the current value
// read through target. Drawing an item again is also how menu_run takes the selector bar off it.
void menu_draw_item(const menu_item* it) {
    scr_goto(col_of(it->label_col), it->row, 1);
    const char* l = it->label;
    int w = it->label_width, off = it->lit_offset, lit = it->lit_length;
    if (off + lit > w) off = lit = 0;  // a bad table never reads past the label
    scr_field(off, l, 1);
    scr_field_hi(lit, l + off);
    scr_field(w - off - lit, l + off + lit, 1);
    // Relies on the order of the kinds: those after MI_CHOICE have no value to show, and their
    // target must not be read as one.
    if (it->kind == MI_HEADING || it->kind > MI_CHOICE) return;

    scr_goto(col_of(it->value_col), it->row, 1);
    int vw = it->value_width;
    switch (it->kind) {
    case MI_DRIVE:
    case MI_DRIVE_HI: {
        // The setting is a single letter without a terminator, so it is copied into a string of
        // its own.
        char s[2] = {*static_cast<const char*>(it->target), 0};
        if (it->kind == MI_DRIVE_HI) scr_field_hi(1, s);
        else scr_field(1, s, 1);
        if (vw > 1) scr_field(1, " ", 1);
        break;
    }
    case MI_NUMBER:
    case MI_NUMBER_MAX:
    case MI_NUMBER_LIMIT:
        scr_put_num(*static_cast<const uint16_t*>(it->target), vw, 1);
        break;
    case MI_TEXT: {
        auto t = static_cast<const char*>(it->target);
        scr_field(vw, t[0] ? t : "(none)", 1);
        break;
    }
    case MI_LIST:
        // A list with entries shows nothing here; only an empty one is marked. Six is the length
        // of "(none)", used when the table gives no width.
        if (!*static_cast<spec_node* const*>(it->target)) scr_field(vw ? vw : 6, "(none)", 1);
        break;
    case MI_TOGGLE:
    case MI_TOGGLE_INV: {
        bool on = *static_cast<const int16_t*>(it->target) != 0;
        if (it->kind == MI_TOGGLE_INV) on = !on;
        // Always three cells: some tables give a toggle its menu's wider
        // field width, which would overwrite the box border.
        scr_field(3, on ? "YES" : " NO", 1);
        break;
    }
    case MI_CHOICE:
        scr_field(vw, choice_text(it), 1);
        break;
    }
}

// Sets where messages may start, then draws the frame. With bottom at 20 messages start on row 21,
// or on row 22 when a shadow takes row 21.
void menu_box(int left, int top, int right, int bottom) {
    scr.msg_line = scr.menu_bottom = uint16_t(bottom + 1);
    if (!cell_method()) return;
    scr.msg_line = scr.menu_bottom = uint16_t(bottom + 2);

    int x0 = col_of(left), x1 = col_of(right), width = right - left + 1;
    // On 80 columns a right edge at 77 leaves two shadow cells, at 78 one and at 79 none.
    int cols = scr.columns;
    // The side shadow is two cells wide, clipped at the screen edge.
    int side = x1 + 1 < cols ? (cols - (x1 + 1) < 2 ? cols - (x1 + 1) : 2) : 0;
    auto shadow_right = [&](int row) {
        if (side) {
            scr_goto(x1 + 1, row, 1);
            scr_paint_shadow(side);
        }
    };
    auto line = [&](int row, int l, int m, int r) {
        scr_goto(x0, row, 1);
        scr_putc(l, 1);
        for (int i = 0; i < width - 2; i++) scr_putc(m, 1);
        scr_putc(r, 1);
    };
    // The shadow falls one row down and two columns right: none beside the top.
    line(top, BOX_TL, BOX_H, BOX_TR);
    for (int row = top + 1; row < bottom; row++) {
        scr_goto(x0, row, 1);
        scr_putc(BOX_V, 1);
        scr_goto(x1, row, 1);
        scr_putc(BOX_V, 1);
        shadow_right(row);
    }
    line(bottom, BOX_BL, BOX_H, BOX_BR);
    shadow_right(bottom);
    if (bottom + 1 < scr.rows) {
        // The bottom shadow starts two columns in, so a box as wide as the screen gets two cells
        // fewer: 78 of 80.
        int n = width < cols - 2 ? width : cols - 2;
        scr_goto(x0 + 2, bottom + 1, 1);
        scr_paint_shadow(n);
    }
}

// Makes room for a command's output. A menu already overwritten costs the whole screen; an intact
// one stays, and only the rows below it are cleared if something was written there.
void menu_prepare() {
    if (!scr.menu_intact) {
        scr_clear(1);
        scr.msg_line = 0;
    } else if (scr.screen_dirty) {
        scr_clear_lines(scr.menu_bottom, scr.rows - 1);
        scr.msg_line = scr.menu_bottom;
    }
    scr.screen_dirty = 0;
}

// Activates one item and tells menu_run what to do next: MENU_DONE goes on, MENU_INVALID sounds
// the alarm and keeps the bar there, MENU_REDRAW repaints the whole menu, MENU_LEAVE closes it.
// Fields that change in place break out of the switch to be redrawn at the end.
int menu_do(menu_item* it) {
    if (cell_method()) {
        scr_goto(col_of(it->label_col) + it->current, it->row, 1);
        scr_paint_bar(it->label_width);
    }
    int vcol = col_of(it->value_col);
    scr_goto(vcol, it->row, 1);
    switch (it->kind) {
    case MI_DRIVE:
    case MI_DRIVE_HI: {
        auto p = static_cast<char*>(it->target);
        int c = get_answer_key(uint8_t(*p));
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        // Anything but a letter leaves the setting as it was; the redraw removes what the prompt
        // left in the field.
        if (c < 'A' || c > 'Z') {
            menu_draw_item(it);
            return MENU_INVALID;
        }
        *p = char(c);
        // An item may name a second variable in extra that must hold the same drive letter.
        if (it->extra) *static_cast<char*>(const_cast<void*>(it->extra)) = char(c);
        break;
    }
    case MI_NUMBER:
    case MI_NUMBER_MAX:
    case MI_NUMBER_LIMIT: {
        auto p = static_cast<uint16_t*>(it->target);
        long v = getnum(*p, it->value_width);
        if (number_error) {
            menu_draw_item(it);
            return MENU_INVALID;
        }
        // The setting is 16 bits; more than that is taken as the largest.
        uint16_t u = v > 0xFFFF ? 0xFFFF : uint16_t(v);
        // Narrowing comes first, so 70000 becomes 65535 and then the maximum; a plain cast would
        // wrap it to 4464, which could pass as a valid entry.
        if (it->kind == MI_NUMBER_MAX && u >= it->maximum) u = it->maximum;
        *p = u;
        break;
    }
    case MI_TEXT: {
        auto buf = static_cast<char*>(it->target);
        uint16_t opt = ED_MACROS | ED_ALARM | (buf[0] ? 0 : ED_PLACEHOLDER);
        edit_line(it->value_width, it->value_width, vcol, it->row, buf, opt);
        break;
    }
    case MI_LIST: {
        // The grid shows the entries there are; line prompts would start
        // from an empty list.
        auto head = static_cast<spec_node**>(it->target);
        int mode = LIST_GRID_MODE;
        *head = list_edit(head, &mode);
        return MENU_REDRAW;
    }
    case MI_TOGGLE:
    case MI_TOGGLE_INV: {
        // An inverted toggle stores its value the same way; only menu_draw_item swaps YES and NO.
        auto p = static_cast<int16_t*>(it->target);
        *p = *p ? 0 : 1;
        break;
    }
    case MI_CHOICE: {
        auto texts = static_cast<const char* const*>(it->target);
        auto p = static_cast<uint16_t*>(const_cast<void*>(it->extra));
        // Steps to the next text and wraps: with three texts 0, 1, 2 and back to 0. A stored index
        // beyond the list also returns to 0.
        int n = 0;
        while (texts[n][0]) n++;
        *p = *p + 1 < n ? uint16_t(*p + 1) : 0;
        break;
    }
    case MI_SUBMENU:
        // The submenu runs its own loop on the same screen, so the caller's menu has to be painted
        // afresh afterwards.
        menu_run(static_cast<menu_item*>(it->target), 0);
        return MENU_REDRAW;
    case MI_RETURN:
        // A return item may carry a command, which can veto the leaving: a result of 1 keeps the
        // menu open.
        if (it->target && ui_hook.menu_command &&
            ui_hook.menu_command(*static_cast<const int16_t*>(it->target), command_arg(it)) == 1)
            return MENU_DONE;
        return MENU_LEAVE;
    case MI_COMMAND:
        menu_prepare();
        scr_goto(0, scr.menu_bottom, 1);
        if (ui_hook.menu_command) ui_hook.menu_command(*static_cast<const int16_t*>(it->target), command_arg(it));
        // Set after the command, because menu_prepare has just cleared it; the next command then
        // wipes this one's output.
        scr.screen_dirty = 1;
        return MENU_DONE;
    case MI_HEADING:
        return MENU_DONE;
    default:
        message("Undefined case in menu_do", 0);
        return MENU_LEAVE;
    }
    menu_draw_item(it);
    return MENU_DONE;
}

// Entry 0 is the heading and also the menu's own record: current is the selected item, and up,
// down, left and right hold the box's left, top, right and bottom. Items start at 1, and a zero
// right link marks one the bar cannot rest on.
void menu_run(menu_item* menu, int idle_check) {
    const int last = menu_length(menu) - 1;
    auto selectable = [&](int i) { return i >= 1 && i <= last && menu[i].right != 0; };
    auto first_selectable = [&]() {
        for (int i = 1; i <= last; i++)
            if (selectable(i)) return i;
        return 1;
    };
    int f = menu[0].current;
    if (!selectable(f)) f = first_selectable();
    // f is the item the bar belongs on, g the one it was last painted on; when they differ, g is
    // redrawn to erase the bar.
    int g = f;
    bool bar = true;
    scr.menu_intact = 0;

    for (;;) {
        if (!scr.menu_intact) {
            scr_clear(1);
            scr_colour(COL_NORMAL);
            for (int i = 0; i <= last; i++) menu_draw_item(&menu[i]);
            menu_box(menu[0].up, menu[0].down, menu[0].left, menu[0].right);
            scr.scroll_top = scr.menu_bottom;
            scr.screen_dirty = 0;
            scr.menu_intact = 1;
            bar = true;
        }
        // Runs once per pass, before key_get blocks; submenus pass 0 and skip it.
        if (idle_check && ui_hook.menu_idle) ui_hook.menu_idle();
        if (bar) {
            if (f != g) menu_draw_item(&menu[g]);
            menu_draw_item(&menu[f]);
            scr_goto(col_of(menu[f].label_col) + menu[f].current, menu[f].row, 1);
            scr_paint_bar(menu[f].label_width);
            g = f;
            bar = false;
        }

        uint16_t key = key_get();
        int a = 0;                    // item to activate
        int target = 0;               // item to move to
        motion how = MOVE_NONE;
        switch (key) {
        case K_ENTER: a = f; how = MOVE_ENTER; break;
        case K_SPACE: a = f; how = MOVE_SPACE; break;
        case K_ESC:
            // Esc acts as the first return item, so that item's command still runs and may keep
            // the menu open. Without such an item the menu just closes.
            for (int i = 1; i <= last && !a; i++)
                if (menu[i].kind == MI_RETURN) a = i;
            if (!a) return;
            break;
        case K_UP: target = menu[f].up; break;
        case K_DOWN: target = menu[f].down; break;
        case K_LEFT: target = menu[f].left; break;
        case K_RIGHT: target = menu[f].right; break;
        case K_HOME: target = first_selectable(); break;
        case K_END: target = last; break;
        default:
            if (key >= 0x100) break;  // other extended keys are ignored
            {
                // Letters are compared in upper case, so a table must give its hot keys that way;
                // 0 means none.
                int c = key >= 'a' && key <= 'z' ? key - ('a' - 'A') : key;
                for (int i = 1; i <= last && !a; i++)
                    if (menu[i].hot_key && menu[i].hot_key == c) a = i;
                if (a) {
                    how = MOVE_HOT;
                } else if (menu[f].kind <= MI_TEXT) {
                    // A field takes the character as the first key of its editor.
                    key_push(key);
                    a = f;
                    how = MOVE_TYPED;
                } else {
                    alarm();
                }
            }
        }

        if (a) {
            if (a != g) menu_draw_item(&menu[g]);
            g = a;
            int r = menu_do(&menu[a]);
            bar = true;
            if (r == MENU_LEAVE) return;
            if (r == MENU_REDRAW) scr.menu_intact = 0;
            if (r == MENU_INVALID) {
                alarm();
                f = a;
            } else if (cfg.flag[F_MANUAL_CURSOR] || how == MOVE_NONE) {
                // With the manual cursor the bar goes to the activated item but follows no link.
                // After Esc, which has no motion, it stays where it was.
                if (how != MOVE_NONE) f = a;
            } else {
                int k = menu[a].kind;
                bool down = how == MOVE_ENTER || how == MOVE_TYPED ||
                            (how == MOVE_HOT && moves_on_hot_key(k)) ||
                            (how == MOVE_SPACE && is_toggle(k));
                f = a;
                // A target equal to a means stay, since the test below ignores a move to the
                // current item.
                target = down ? menu[a].down : a;
            }
        }
        // Missing links (0) and links to unselectable items are dropped here, which also covers
        // End on such a last item.
        if (target && selectable(target) && target != f) {
            f = target;
            bar = true;
        }
        // Kept in the table, so the next run of this menu opens on the same item.
        menu[0].current = uint8_t(f);
    }
}
