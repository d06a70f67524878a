// Collections of disk images behind one drive letter: listing a folder by
// pattern, telling images from other files by their contents, and the
// cursor of the image in the drive.
#include "drives/collection.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>

#include "drives/fat.h"
#include "drives/image_io.h"
#include "drives/iso9660.h"

// Enough of an image to know it: an ISO 9660 volume descriptor lies at
// 32768, a FAT boot sector and the starts of both FATs of a raw floppy
// within the first 5.5 KiB.
enum { HEAD_BYTES = 32768 + 2048, BOOT_BYTES = 512 * 11 + 3 };

// The ISO 9660 probe runs first, so an image that passes both tests counts as a CD-ROM. The FAT
// test falls back to the raw floppy sizes, which is why it needs the size of the whole image and
// not just n.
int image_kind_of_head(const uint8_t* head, size_t n, uint64_t image_size) {
    if (iso_probe(head, n)) return IMAGE_ISO9660;
    fat_geometry g;
    if (fat_parse_boot(head, n, image_size, g) == FAT_OK) return IMAGE_FAT;
    return IMAGE_NONE;
}

int image_kind_of_path(const char* host_path) {
    int fd = open(host_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return IMAGE_NONE;
    struct stat st;
    int kind = IMAGE_NONE;
    // The type and size come from the open descriptor, so they describe the same file the bytes
    // are read from.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::vector<uint8_t> head(HEAD_BYTES);
        long n = image_read_at(fd, 0, head.data(), head.size());
        uint64_t size = uint64_t(st.st_size);
        if (n > 0) kind = image_kind_of_head(head.data(), size_t(n), size);
        uint64_t start, length;
        // A hard-disk image: its first FAT partition decides.
        if (kind == IMAGE_NONE && n > 0 && fat_mbr_partition(head.data(), size_t(n), size, start, length) == FAT_OK) {
            uint8_t boot[BOOT_BYTES];
            // A partition needs its own read because the head may hold too little of it: one at
            // sector 63 starts at byte 32256, leaving 2560 of the 34816 head bytes, while the FAT
            // test wants up to 5635. The cap at length keeps bytes past the partition out of the
            // test.
            long k = image_read_at(fd, start, boot, std::min<uint64_t>(sizeof boot, length));
            fat_geometry g;
            if (k > 0 && fat_parse_boot(boot, size_t(k), length, g) == FAT_OK) kind = IMAGE_FAT;
        }
    }
    close(fd);
    return kind;
}

bool collection_is_pattern(const std::string& drive_path) {
    size_t slash = drive_path.rfind('/');
    std::string last = slash == std::string::npos ? drive_path : drive_path.substr(slash + 1);
    return last.find_first_of("*?") != std::string::npos;
}

// Folds ASCII letters only, whatever the locale; the unsigned parameter keeps bytes above 127 from
// turning negative.
static int lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Walks both names with an index each, as equal numbers may differ in width. For DISK2 and DISK10
// the letters tie, then a one-digit run meets a two-digit run and DISK2 comes first.
bool natural_less(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char x = a[i], y = b[j];
        bool dx = x >= '0' && x <= '9', dy = y >= '0' && y <= '9';
        if (dx && dy) {
            // Compare the numbers without their leading zeros: first by
            // length, then digit by digit, so any length works.
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == '0') si++;
            while (sj < b.size() && b[sj] == '0') sj++;
            size_t ei = si, ej = sj;
            while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ei++;
            while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ej++;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0;
            // Equal values, such as 002 and 2: each index skips its own run, leading zeros
            // included.
            i = ei;
            j = ej;
            continue;
        }
        if (lower(x) != lower(y)) return lower(x) < lower(y);
        i++;
        j++;
    }
    // One name is a prefix of the other as far as compared, and the one that ended first sorts
    // first.
    if (i < a.size() || j < b.size()) return j < b.size();
    // Separates names that tie in value and case: DISK002 comes before DISK2 because '0' is below
    // '2'. Identical names give false, as std::sort requires.
    return a < b;
}

void collection_reset(collection& c) { c = collection{}; }

// The reset comes first, so a failed open leaves no images of an earlier listing and listed stays
// false.
int collection_open(collection& c, const std::string& drive_path) {
    collection_reset(c);
    c.pattern = drive_path;
    size_t slash = drive_path.rfind('/');
    std::string glob = slash == std::string::npos ? drive_path : drive_path.substr(slash + 1);
    // A slash at index 0 is the root itself; cutting before it would give an empty folder name.
    c.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : drive_path.substr(0, slash);
    DIR* d = opendir(c.folder.c_str());
    if (!d) return -1;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
        // The cap counts matching names before their contents are checked, and capped is set only
        // when one more match turns up.
        if (names.size() >= COLLECTION_MAX_IMAGES) {
            c.capped = true;
            break;
        }
        names.push_back(std::move(name));
    }
    closedir(d);
    // Sorting before the probe puts images and kinds in natural order together, since readdir
    // promises none.
    std::sort(names.begin(), names.end(), natural_less);
    std::string base = c.folder == "/" ? "" : c.folder;
    for (const std::string& n : names) {
        std::string path = base + "/" + n;
        int kind = image_kind_of_path(path.c_str());
        if (kind == IMAGE_NONE) {
            // Folders and other files the pattern matched.
            struct stat st;
            // Regular files that could not be opened or read are counted here too.
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) c.skipped++;
            continue;
        }
        // Both lists grow together, because pos indexes images and kinds alike.
        c.images.push_back(path);
        c.kinds.push_back(kind);
    }
    c.listed = true;
    return 0;
}

// The pointer refers to a string inside c.images, so it must not be used after the collection is
// reopened or reset.
const char* collection_current(const collection& c) {
    return c.pos < c.images.size() ? c.images[c.pos].c_str() : nullptr;
}

int collection_current_kind(const collection& c) { return c.pos < c.kinds.size() ? c.kinds[c.pos] : IMAGE_NONE; }

// pos stops at images.size(), so further calls on an empty drive change nothing.
int collection_next(collection& c) {
    if (c.pos < c.images.size()) c.pos++;
    return c.pos < c.images.size();
}

std::string collection_status(const collection& c) {
    const char* p = collection_current(c);
    if (!p) return "";
    std::string name = p;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    return name + ", " + std::to_string(c.pos + 1) + " of " + std::to_string(c.images.size());
}
