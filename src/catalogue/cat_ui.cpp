// Screen calls of the catalogue store. Until the prompt layer is linked in,
// notices go to standard error so nothing is lost.
#include "catalogue/cat_ui.h"

#include <cstdio>

#if __has_include("ui/prompt.h")
#include "ui/prompt.h"
#define TVN_HAVE_PROMPT 1
#endif

void cat_message(const char* text, int flags) {
#ifdef TVN_HAVE_PROMPT
    message(text, flags);
#else
    std::fprintf(stderr, "%s\n", text);
#endif
}

void cat_print(const char* text) {
    std::fputs(text, stdout);
}

int cat_ask_yn(int dflt) {
#ifdef TVN_HAVE_PROMPT
    return ask_yn(dflt);
#else
    return dflt == 1;
#endif
}
