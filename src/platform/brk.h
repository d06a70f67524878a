// The break flags: set by the Ctrl-C handler and by key polling, cleared
// by whoever acts on them. They live at the bottom layer so that every
// layer above can read them.
#pragma once
#include <csignal>

extern volatile std::sig_atomic_t user_break;  // interrupt the current listing or search
extern volatile std::sig_atomic_t stop_flag;   // stop the current indexing run
