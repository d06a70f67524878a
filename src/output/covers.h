// Products that describe whole disks for the physical media.
#pragma once
#include <cstdint>
#include <string>

// Disk covers: a boxed sheet per selected disk with its files in columns.
// Always 0.
int print_covers();
// Disk labels: several across a row, one per selected disk. Always 0.
int print_labels();
// The date of a disk as covers and labels show it.
std::string disk_date_text(uint16_t date);
// The second header line of a disk on covers and labels: the date it was
// indexed, its files and subdirectories.
struct vol_rec;
std::string disk_count_text(const vol_rec& v);
