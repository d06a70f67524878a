// Products that describe whole disks for the physical media.
#pragma once

// Disk labels: several across a row, one per selected disk. Always 0.
int print_labels();
