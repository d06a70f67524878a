// The directory lists of the file picker, which the ui reaches through
// ui_hook.list_names.
#include "indexing/indexing.h"

char* picker_names(const char* mask, int dirs) {
    return filedirx(mask, dirs ? FD_DIRS : FD_FILES, MODE_NAMES);
}
