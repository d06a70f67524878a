// Arbitrary bytes as a file on an indexed disk, read by the reader its
// extension chooses (the first byte picks the extension, from every row of
// the reader tables and a few no reader takes): the readers' own way in,
// through the DOS file and its byte source wrapper, their messages on a
// virtual screen.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "config/settings.h"
#include "indexing/walkpriv.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "readers/fuzz_catalogue.h"

namespace {

const char* const exts[] = {"ZIP", "ARC", "ARK", "LBR", "LZH", "LZS", "PAK", "PKA", "ZOO", "ARJ", "A01",
                            "GIF", "SDN", "BMP", "PCX", "TIF", "HYP", "JPG", "EXE", "TXT", "Z"};
const int EXTENSIONS = sizeof exts / sizeof exts[0];
const int DRIVE_T = 'T' - 'A';

struct fuzz_disk {
    std::string dir;  // the host folder of drive T:
};

fuzz_disk the_disk;

// The file is removed after every input: only the folder is left.
void remove_disk() { rmdir(the_disk.dir.c_str()); }

fuzz_disk& disk() {
    fuzz_disk& d = the_disk;
    if (d.dir.empty()) {
        char tmpl[] = "/tmp/tvn_readerchoice_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        d.dir = tmpl;
        dos_map_drive(DRIVE_T, d.dir.c_str());
        std::atexit(remove_disk);
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_disk& d = disk();
    const char* ext = exts[data[0] % EXTENSIONS];
    std::string name = std::string("FUZZ.") + ext;
    std::string host = d.dir + "/" + name;
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f) std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) std::abort();
    std::fclose(f);

    // Messages go to a virtual screen; a key it waits for is Esc.
    vcon_attach(25, 80);
    fuzz_start("fuzz", ext, 1);
    for (auto& e : cfg.ext_flag) e = 1;
    for (auto& e : cfg.sfx_flag) e = 1;
    cfg.flag[F_ASK_EXTRACT] = 0;
    stop_flag = 0;
    run_readers("T:\\*.*", name.c_str(), ext);
    vcon_detach();
    unlink(host.c_str());
    return 0;
}
