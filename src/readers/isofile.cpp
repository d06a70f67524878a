// CD images (.ISO files) lying on a disk: the project's own ISO 9660 reader
// lists the image, so its files are catalogued as they would be with the
// image mapped as a drive (the same 8.3 names and dates), as members of
// the image's record. The folders of the image have no records of their
// own: a member's path in the image is its long name, made of the disc's
// own names (Joliet, else Rock Ridge, else ISO 9660) in UTF-8.
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "drives/iso9660.h"
#include "platform/dos.h"
#include "readers/libarc.h"

namespace {

enum {
    DEPTH_MAX = 64,   // deeper folders end the listing as damage
};

long iso_source_read(void* ctx, uint64_t offset, uint8_t* buf, size_t n) {
    return long(src_read(*static_cast<const byte_source*>(ctx), offset, buf, n));
}

struct folder {
    std::string dos;   // DOS path in the image ("" for the root)
    std::string path;  // the same with the image's own names, '/'-separated, ending in '/'
    int depth;
};

}  // namespace

int iso_scan(const byte_source& src, const member_run& r, const char** why) {
    if (why) *why = ISO_CORRUPT;
    iso_volume v;
    if (iso_open_reader(v, iso_source_read, const_cast<byte_source*>(&src), src.size) != ISO_OK) return READ_CORRUPTED;
    // The disc's own names (Joliet, else Rock Ridge), as on a CD-ROM drive.
    v.long_names = !dos_classic();
    std::vector<folder> todo{{"", "", 0}};
    std::vector<iso_entry> list;
    std::vector<std::string> names, longs;
    while (!todo.empty()) {
        folder f = std::move(todo.back());
        todo.pop_back();
        int rc = iso_list_dir(v, f.dos.empty() ? "\\" : f.dos.c_str(), list, &names, &longs);
        if (rc != ISO_OK) return READ_CORRUPTED;
        // Files first, then the folders, as the walk reads a disk: the
        // folders go on the stack last to first so the first comes next.
        std::vector<folder> subs;
        for (size_t i = 0; i < list.size(); i++) {
            const iso_entry& e = list[i];
            if (e.name[0] == '.') continue;
            const std::string& own = i < longs.size() && !longs[i].empty() ? longs[i]
                                     : i < names.size()                   ? names[i]
                                                                          : std::string(e.name);
            std::string path = f.path + own;
            if (e.attr & ISO_ATTR_DIR) {
                if (f.depth + 1 > DEPTH_MAX) return READ_CORRUPTED;
                subs.push_back({f.dos + "\\" + e.name, path + "/", f.depth + 1});
                continue;
            }
            // A file whose data lies beyond the end of the image file: the
            // image was cut short, and the listing ends there. An empty
            // extent holds nothing to lose, wherever it points.
            iso_file data;
            std::string dos = f.dos + "\\" + e.name;
            if (iso_file_open(v, dos.c_str(), data) != ISO_OK) return READ_CORRUPTED;
            for (const iso_segment& g : data.segments)
                if (g.length > 0 && g.offset + g.length > src.size) return READ_CORRUPTED;
            if (r.setting != 1) continue;
            file_rec* m = member_new(r, e.name, std::strlen(e.name), MEMBER_UPPER, e.date, e.time, e.size);
            if (member_full()) return READ_STOPPED;
            if (m && attach_long_path(m, path.data(), path.size(), 1)) return member_out_of_memory(r);
            if (m && member_commit()) return READ_STOPPED;
            if (member_memory_low()) return READ_STOPPED;
        }
        for (size_t i = subs.size(); i-- > 0;) todo.push_back(std::move(subs[i]));
    }
    // Damage is what the image lists lying past the file's end (folders
    // fail to list above, files are checked one by one): a volume size
    // that counts padding sectors a copy left out is none, as on a drive.
    return READ_DONE;
}

int isoadd(const char* mask, const char* name, int setting) {
    if (!ask_extract(name)) return READ_DECLINED;
    member_run r = member_start("isoadd", setting);
    int h = open_member_file(mask, name);
    if (h < 0) return READ_CANNOT_OPEN;
    const char* why = ISO_CORRUPT;
    int rc = iso_scan(file_source(h), r, &why);
    member_close(h);
    if (rc == READ_CORRUPTED) member_corrupt(why);
    return rc;
}
