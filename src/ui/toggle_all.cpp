// "TogglE all" of the archive, graphics and self-extracting menus.
#include "config/settings.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace {
const uint8_t archive_rows[] = {X_ARC, X_ARK, X_LBR, X_LZH, X_LZS, X_PAK,
                                X_PKA, X_ZIP, X_ZOO, X_ARJ, X_SDN, X_HYP};
const uint8_t graphics_rows[] = {X_GIF, X_BMP, X_PCX, X_TIF, X_JPG};
}  // namespace

void toggle_all(int group) {
    if (group < 0 || group > 2) return;
    // Every field of the menu changes, not only the command's own line.
    scr.menu_intact = 0;
    if (group == 2) {
        int16_t v = cfg.sfx_flag[SFX_ARJ] == 0 ? 1 : 0;
        for (auto& f : cfg.sfx_flag) f = v;
        return;
    }
    const uint8_t* rows = group == 0 ? archive_rows : graphics_rows;
    size_t n = group == 0 ? sizeof archive_rows : sizeof graphics_rows;
    int16_t v = cfg.ext_flag[rows[0]] == 0 ? 1 : 0;
    for (size_t i = 0; i < n; i++) cfg.ext_flag[rows[i]] = v;
}
