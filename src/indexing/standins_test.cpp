// Weak stand-ins for drive readiness, critical errors and labels, used by
// the indexing tests only while those modules are not linked in; the real
// definitions win whenever they are.
#include <cstdlib>
#include <cstring>
#include "catalogue/catalogue.h"
#include "indexing/walkpriv.h"
#include "indexing/indexing.h"
#include "platform/dos.h"
#include "ui/screen.h"
#define WEAK __attribute__((weak))
WEAK uint16_t crit_error;
static int depth;
static void hook(int c) { crit_error = uint16_t(c + 1); }
WEAK void crit_install() { crit_error = 0; if (depth++ == 0) dos_crit_hook = hook; }
WEAK void crit_remove() { if (depth > 0 && --depth == 0) dos_crit_hook = nullptr; }
WEAK int Readychk(const char*) { return 0; }
WEAK void disk_error_report(int listing, vol_rec* v) { crit_remove(); scr_puts("X error reading disk.\n",1); if (!listing) { pad_label(v->label, "Sick Disk"); cat.nv++; } }
WEAK char* read_label(const char* mask, int mode) {
  idx.label_date = idx.label_time = 0;
  char l[12]; uint16_t d, t;
  if (dos_getlabel((mask[0] & 0x1F) - 1, l, &d, &t) != 0) return nullptr;
  if (mode == MODE_LIST) return nullptr;
  idx.label_date = d; idx.label_time = t;
  char* r = (char*)std::malloc(12); std::memcpy(r, l, 12); return r;
}
WEAK char* write_label(const char*) { return nullptr; }
