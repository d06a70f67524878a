// The break flags (see brk.h).
#include "platform/brk.h"

volatile std::sig_atomic_t user_break = 0;
volatile std::sig_atomic_t stop_flag = 0;
