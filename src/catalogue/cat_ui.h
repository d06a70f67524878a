// The few screen calls the catalogue store makes, gathered so the store's
// logic stays testable without a terminal.
#pragma once

void cat_message(const char* text, int flags);  // a notice, as the prompt layer shows it
void cat_print(const char* text);               // plain text at the cursor
int cat_ask_yn(int dflt);                       // 1 Y, 0 N
