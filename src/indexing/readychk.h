// The drive-readiness check every disk operation runs first, and the drive
// root and mask strings of the drive settings.
#pragma once

// path: a drive or path string ("A:\", "A:\DOS\*.*", or without a drive:
// the current drive). 0 = the drive answered; 1 = cancelled or no such drive.
int Readychk(const char* path);

// "A:\" and "A:\*.*" for cfg.drive[which] (DRV_INDEX1, DRV_INDEX2,
// DRV_LABEL). Valid until the next call for the same drive setting.
const char* drive_root(int which);
const char* drive_mask(int which);

// Where those strings live, one pair per drive setting.
struct drive_strings {
    char root[3][4];
    char mask[3][7];
};
extern drive_strings drv_str;
void drive_strings_reset();
