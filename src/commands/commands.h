// The catalogue's commands: allocating it, loading or merging a database,
// saving it and the statistics, each with its prompts and messages.
#pragma once

// Requests of the allocation step.
enum alloc_request {
    ALLOC_STARTUP = 0,
    ALLOC_CONFIG_DB = 1,
    ALLOC_MENU = 2,     // "Allocate Memory and display status": ends with the statistics
    ALLOC_LIMITS = 3,   // the size-limit settings changed: reallocate, no statistics
};

// Before the catalogue's disks are dropped (free_catalogue, cat_allocate):
// says so while there are any.
void tell_freeing();
int alloc_catalogue(int request);  // 1 when memory was not available and the user went on, else 0
void gettvn(int g_flag);   // "Get or merge database" (0), "^G get database and CNF file" (1)
void save_database();      // "Write database to disk"
void show_statistics();    // "Display statistics"
