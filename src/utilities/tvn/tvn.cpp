// tvn's command line and its subcommands: index, find, ls, du, export.
#include "utilities/tvn/tvn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/database.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "indexing/indexing.h"
#include "drives/alias.h"
#include "drives/collection.h"
#include "platform/dos.h"
#include "platform/replace.h"
#include "platform/term.h"
#include "selection/access.h"
#include "selection/select.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

const char VERSION_TEXT[] = "tvn (TALVOREN) 5.31\n";

// ---- Help -------------------------------------------------------------------

const char HELP_MAIN[] =
    "Usage: tvn COMMAND [OPTIONS] [ARGUMENTS]\n"
    "The TALVOREN disk catalogue from the command line and from scripts.\n"
    "\n"
    "Commands:\n"
    "  index SOURCE...     index folders, disk images or collections of images\n"
    "  find PATTERN...     files by file spec (*.ZIP, READ*), or words with --text\n"
    "  ls [DISK[:\\PATH]]   the disks, or one disk's tree\n"
    "  du [DISK[:\\PATH]]   size per disk, or per folder of one disk\n"
    "  export [PATTERN...] every record, or the matches, as csv, jsonl or html\n"
    "\n"
    "Common options:\n"
    "  -d FILE   database file (default $TVNIDIR, else TALVOREN.DIR here)\n"
    "  -c FILE   configuration file (default $TVNICNF, else TALVOREN.CNF here;\n"
    "            the default settings when there is none)\n"
    "  --help    help on a command: tvn COMMAND --help\n"
    "  --version\n"
    "\n"
    "Exit status: 0 done or found, 1 nothing matched, 2 an error.\n";

const char HELP_INDEX[] =
    "Usage: tvn index [-d DB] [-c CNF] [--label NAME] [--extended] SOURCE...\n"
    "Indexes each SOURCE as \"Start Indexing\" does, without questions, and saves\n"
    "the database (the old file becomes the .BAK file when the configuration\n"
    "says so). A SOURCE is a folder, a FAT or ISO 9660 image, or a collection:\n"
    "a folder's images by a wildcard, quoted (\"/srv/images/*.img\").\n"
    "A disk already in the database under the same name is replaced, its\n"
    "comments and categories carried over to the same files.\n"
    "  --label NAME  the name of a disk without a volume label (one SOURCE\n"
    "                only); otherwise the folder's or the image's name\n"
    "  --extended    write the extended database file (for more than 16384\n"
    "                files, folders or disks); a new file is otherwise standard\n"
    "                and an existing one keeps its form\n"
    "On a terminal a progress line is shown on standard error.\n";

const char HELP_FIND[] =
    "Usage: tvn find [-d DB] [--text] [--format text|csv|jsonl] PATTERN...\n"
    "Lists the files that match one of the file specs, as \"^F quick find\" takes\n"
    "them (*.TXT, READ*, ?ISK.ZIP; archive members included), or with --text the\n"
    "records whose name, extension, comment or category holds one of the words,\n"
    "as \"Zippy text search\" does. Case does not matter.\n"
    "One line per match: disk, full DOS path, size, date, comment (tab-separated).\n";

const char HELP_LS[] =
    "Usage: tvn ls [-d DB] [--format text|csv|jsonl] [DISK[:\\PATH]]\n"
    "Without an argument: the disks, with their file counts, sizes and the date\n"
    "they were indexed. With a disk name: every record of that disk (below PATH\n"
    "when one is given), as tvn find lists them.\n";

const char HELP_DU[] =
    "Usage: tvn du [-d DB] [--format text|csv|jsonl] [DISK[:\\PATH]]\n"
    "Without an argument: the bytes of the files on each disk. With a disk name:\n"
    "the bytes below each folder of that disk (below PATH when one is given).\n"
    "Archive members are not counted again.\n";

const char HELP_EXPORT[] =
    "Usage: tvn export [-d DB] [--format csv|jsonl|html] [-o FILE] [PATTERN...]\n"
    "Every record, or those matching the file specs, in UTF-8:\n"
    "  csv    RFC 4180 with a header row (the default)\n"
    "  jsonl  one JSON object per line: disk, path, name, extension, size, date\n"
    "         (ISO 8601), attributes, comment, category, archive\n"
    "  html   one page, a table per disk and a filter box; it uses no network\n"
    "         and opens in any browser (a #filter=TEXT address filters at once)\n"
    "  -o FILE  write to FILE instead of standard output\n";

// ---- Command line -------------------------------------------------------------

struct options {
    std::string command;
    std::string db, cnf, label, format, output;
    bool db_given = false, cnf_given = false, label_given = false;
    bool extended = false, text = false, help = false, version = false;
    std::vector<std::string> args;
};

void err_line(const std::string& text) { std::fprintf(stderr, "tvn: %s\n", text.c_str()); }

int usage_error(const std::string& text, const char* command) {
    err_line(text);
    std::fprintf(stderr, "Try 'tvn %s%s--help'.\n", command, *command ? " " : "");
    return TVN_ERROR;
}

// 0, or TVN_ERROR after a message.
int parse(int argc, char** argv, options& o) {
    bool no_more = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& to, bool& given) {
            if (i + 1 >= argc) return false;
            to = argv[++i];
            given = true;
            return true;
        };
        bool dummy = false;
        if (!no_more && a.size() > 1 && a[0] == '-') {
            if (a == "--") {
                no_more = true;
            } else if (a == "-d" || a == "--database") {
                if (!value(o.db, o.db_given)) return usage_error("option " + a + " needs a file name", o.command.c_str());
            } else if (a == "-c" || a == "--config") {
                if (!value(o.cnf, o.cnf_given)) return usage_error("option " + a + " needs a file name", o.command.c_str());
            } else if (a == "--label") {
                if (!value(o.label, o.label_given)) return usage_error("option --label needs a name", o.command.c_str());
            } else if (a == "-o" || a == "--output") {
                if (!value(o.output, dummy)) return usage_error("option " + a + " needs a file name", o.command.c_str());
            } else if (a == "--format" || a == "-f") {
                if (!value(o.format, dummy)) return usage_error("option " + a + " needs a format", o.command.c_str());
            } else if (a.rfind("--format=", 0) == 0) {
                o.format = a.substr(9);
            } else if (a == "--extended") {
                o.extended = true;
            } else if (a == "--text") {
                o.text = true;
            } else if (a == "--help" || a == "-h") {
                o.help = true;
            } else if (a == "--version") {
                o.version = true;
            } else {
                return usage_error("unknown option " + a, o.command.c_str());
            }
            continue;
        }
        if (o.command.empty()) o.command = a;
        else o.args.push_back(a);
    }
    return 0;
}

// ---- Output --------------------------------------------------------------------

// Standard output or a file, written in large blocks.
struct sink {
    int fd = 1;
    bool failed = false;
    std::string buf;
    void flush() {
        size_t at = 0;
        while (at < buf.size() && !failed) {
            ssize_t w = ::write(fd, buf.data() + at, buf.size() - at);
            if (w < 0) {
                if (errno == EINTR) continue;
                failed = true;
                break;
            }
            at += size_t(w);
        }
        buf.clear();
    }
    void maybe_flush() {
        if (buf.size() >= (1u << 20)) flush();
    }
};

int open_sink(const options& o, sink& s) {
    if (o.output.empty() || o.output == "-") return 0;
    s.fd = ::open(o.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (s.fd < 0) {
        err_line("Unable to open file " + o.output + " for output: " + std::strerror(errno));
        return TVN_ERROR;
    }
    return 0;
}

int close_sink(sink& s) {
    s.flush();
    bool bad = s.failed;
    if (s.fd != 1 && ::close(s.fd) != 0) bad = true;
    if (bad) {
        err_line("Output error (full disk?)");
        return TVN_ERROR;
    }
    return 0;
}

// ---- Settings and the database --------------------------------------------------

std::string env_or(const char* name, const char* dflt) {
    const char* v = std::getenv(name);
    return v && *v ? v : dflt;
}

// A file named for reading. A FIFO is opened without waiting for a writer
// (one that has none then reads as an empty file, one with a writer, as a
// shell's <(...), as any file).
int open_input(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

// The configuration file by its host name: the defaults when there is none.
int read_config(const options& o) {
    settings_defaults(false);
    std::string name = o.cnf_given ? o.cnf : env_or("TVNICNF", "TALVOREN.CNF");
    int cfd = open_input(name);
    FILE* f = cfd < 0 ? nullptr : fdopen(cfd, "rb");
    if (cfd >= 0 && !f) ::close(cfd);
    if (!f) {
        if (errno == ENOENT && !o.cnf_given) return 0;
        if (errno == ENOENT) {
            err_line("Configuration file " + name + " not found");
            return TVN_ERROR;
        }
        err_line("Error reading configuration file " + name + ": " + std::strerror(errno));
        return TVN_ERROR;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && data.size() < (1u << 20))
        data.insert(data.end(), chunk, chunk + got);
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad || conf_parse(data.data(), data.size()) != CONF_OK) {
        err_line("Error reading configuration file " + name);
        return TVN_ERROR;
    }
    return 0;
}

long fill_fd(void* ctx, uint8_t* buf, size_t cap) {
    int fd = *static_cast<int*>(ctx);
    for (;;) {
        ssize_t r = ::read(fd, buf, cap);
        if (r < 0 && errno == EINTR) continue;
        return long(r);
    }
}

struct database {
    std::string name;   // host path
    bool exists = false;
    int width = DB_STANDARD;
    std::string stamp;  // the file as it was before it was read (dos_file_stamp)
};

// Loads the database; a missing file is an empty catalogue when missing_ok.
// The messages are the load command's.
int load_database(database& d, bool missing_ok) {
    if (cat_allocate(1000, 200, 100) != 0) {
        err_line("Out of memory in routine gettvn, quit and restart recommended");
        return TVN_ERROR;
    }
    int fd = open_input(d.name);
    if (fd < 0) {
        if (errno == ENOENT && missing_ok) return 0;
        if (errno == ENOENT) err_line("File " + d.name + " not found");
        else err_line("Unable to read " + d.name + ": " + std::strerror(errno));
        return TVN_ERROR;
    }
    d.exists = true;
    struct stat st;
    uint64_t size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        err_line(d.name + " is a folder, not a database file");
        return TVN_ERROR;
    }
    char magic[9] = {};
    if (::pread(fd, magic, sizeof magic, 0) == 9 && std::memcmp(magic, "TVNEXTND\n", 9) == 0) d.width = DB_EXTENDED;
    std::unique_ptr<db_in> in(new db_in);
    db_in_source(in.get(), fill_fd, &fd, size);
    load_report r;
    int rc = db_load(in.get(), 0, &r);
    ::close(fd);
    char text[512];
    switch (rc) {
    case LOAD_OK: break;
    case LOAD_READ_ERROR:
        std::snprintf(text, sizeof text, "Error reading database, nv, ns, nf = %d, %d, %d.", int(r.prog_v),
                      int(r.prog_s), int(r.prog_f));
        err_line(d.name + ": " + text);
        return TVN_ERROR;
    case LOAD_FOREIGN:
        err_line(d.name + " is not a TALVOREN database!");
        return TVN_ERROR;
    case LOAD_TOO_LARGE:
        std::snprintf(text, sizeof text, "Database too large, requires %lu files, %lu subdirectories, %lu disks",
                      (unsigned long)r.need_files, (unsigned long)r.need_subdirs, (unsigned long)r.need_disks);
        err_line(d.name + ": " + text);
        return TVN_ERROR;
    default:
        err_line("Out of memory in routine gettvn, quit and restart recommended");
        return TVN_ERROR;
    }
    if (r.truncated) err_line("Warning, long comment(s) were found and truncated");
    for (const load_event& e : r.events) {
        std::string label = tvn_utf8(e.label);
        if (e.kind == EV_INCONSISTENT_SUBDIR) err_line("Inconsistent subdirectory info found starting at disk " + label);
        else if (e.kind == EV_MEMBER_WARNING)
            err_line("Invalid volume number found for archive file member(s); some disks may be flagged for reindexing");
        else err_line("Please reindex " + label);
    }
    return 0;
}

std::string dir_part(const std::string& path) {
    size_t s = path.rfind('/');
    if (s == std::string::npos) return ".";
    return s == 0 ? "/" : path.substr(0, s);
}

std::string base_part(const std::string& path) {
    size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

std::string upper_text(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

// The drive letter the database's folder is seen through while it is saved.
constexpr int DB_DRIVE = 25;  // Z:

// Saves with the save command's steps (.BAK rule, the new file takes the
// name in one step). The messages are the save command's.
// The database file by its DOS name, its folder seen through DB_DRIVE.
std::string db_dos_name(const database& d) {
    dos_map_drive(DB_DRIVE, dir_part(d.name).c_str());
    return std::string("Z:\\") + upper_text(base_part(d.name));
}

int save_database(const database& d) {
    std::string dos_name = db_dos_name(d);
    char bak[FILE_NAME_MAX + 8];
    int make_bak = cfg.flag[F_CREATE_BAK] != 0;
    if (replace_ext(bak, sizeof bak, dos_name.c_str(), ".BAK") != 0) {
        err_line(d.name + ": file name too long");
        return TVN_ERROR;
    }
    if (make_bak && std::strcmp(bak, dos_name.c_str()) == 0) {
        err_line("You don't really want to use .BAK as the file extension do you?");
        return TVN_ERROR;
    }
    save_report r;
    // A file another program saved while this one indexed is not
    // overwritten: the question of the save command, answered No.
    save_hooks hooks;
    hooks.stamp = d.stamp.c_str();
    hooks.changed = [](const char*) { return 0; };
    int rc = save_file(dos_name.c_str(), bak, make_bak, &r, hooks, d.width);
    dos_map_drive(DB_DRIVE, nullptr);
    std::string bak_host = dir_part(d.name) + "/" + base_part(bak);
    switch (rc) {
    case SAVE_OK: return 0;
    case SAVE_NOT_CONFIRMED:
        err_line(d.name + " was changed by another program while the disks were read; not saved (index again)");
        return TVN_ERROR;
    case SAVE_CANT_CREATE:
        err_line(r.crit ? std::string("Can't write, check disk for write protection")
                        : "Unable to open file " + d.name + " for output");
        return TVN_ERROR;
    case SAVE_WRITE_ERROR: err_line("Error writing file " + d.name); return TVN_ERROR;
    case SAVE_CLOSE_ERROR: err_line("Error closing file " + d.name); return TVN_ERROR;
    case SAVE_BAK_ERASE: err_line("Unable to erase old .BAK file, new file not saved"); return TVN_ERROR;
    case SAVE_RENAME_OLD:
        err_line("Unable to rename " + d.name + " as " + bak_host + ", new file not saved");
        return TVN_ERROR;
    default:
        err_line("Unable to rename " + dir_part(d.name) + "/" + base_part(r.temp_name) + " as " + d.name +
                 ", new file not saved");
        return TVN_ERROR;
    }
}

std::string database_name(const options& o) { return o.db_given ? o.db : env_or("TVNIDIR", "TALVOREN.DIR"); }

// The UI's questions answered by their defaults, messages to standard error
// and no screen: the engines run as they do under the menus.
void notice(const char* text, int flags) {
    if (flags & MSG_LAST_ROW) return;  // page pauses of listings nobody reads
    std::string t = tvn_utf8(text);
    for (char& c : t)
        if (c == '\n') c = ' ';
    while (!t.empty() && t[0] == ' ') t.erase(0, 1);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (!t.empty()) err_line(t);
}

void unattended() {
    con_choose(&headless_console());
    prm.unattended = 1;
    ui_hook.notice = notice;
    int16_t method = METHOD_DOS;
    display_setup(&method);
    scr_stream_set(nullptr);
    // Output into a pipe that closed (tvn find ... | head) ends the program
    // quietly, as it ends the standard tools; the console set-up had
    // ignored the signal for the full screen's sake.
    std::signal(SIGPIPE, SIG_DFL);
    prog.today = dos_getdate();
}

// ---- index ------------------------------------------------------------------------

struct progress_state {
    bool on = false;
    std::chrono::steady_clock::time_point start, last;
    std::string disk;
    uint32_t first = 0;
    bool shown = false;
    uint64_t files = 0;  // files (members included) on the disks read
};
progress_state prg;

void progress(const char* dir) {
    auto now = std::chrono::steady_clock::now();
    if (now - prg.last < std::chrono::milliseconds(100)) return;
    prg.last = now;
    double secs = std::chrono::duration<double>(now - prg.start).count();
    uint32_t files = cat.nf - prg.first;
    std::string d = tvn_utf8(dir);
    if (d.size() > 40) d = "..." + d.substr(d.size() - 37);
    std::fprintf(stderr, "\r\033[K%s: %u files, %.0f files/s, %s", prg.disk.c_str(), files,
                 secs > 0 ? files / secs : 0.0, d.c_str());
    std::fflush(stderr);
    prg.shown = true;
}

void progress_end() {
    if (prg.shown) std::fputs("\r\033[K", stderr);
    prg.shown = false;
}

bool has_wildcard(const std::string& s) { return base_part(s).find_first_of("*?") != std::string::npos; }

// The name a disk without a label takes: --label, else the image's or the
// folder's name.
void name_for(const std::string& source, const options& o, bool image) {
    std::string n;
    if (o.label_given) {
        n = o.label;
    } else if (image) {
        char dn[12];
        if (dos_disk_name(0, dn) == 0) n = dn;
    }
    if (n.empty()) {
        char real[4096];
        std::string p = realpath(source.c_str(), real) ? real : source;
        n = upper_text(base_part(p));
        if (n.empty()) n = "ROOT";
    }
    if (n.size() > LABEL_LEN) n.resize(LABEL_LEN);
    std::snprintf(idx.unattended_name, sizeof idx.unattended_name, "%s", n.c_str());
}

enum disk_outcome { DISK_READ, DISK_SICK, DISK_NOT_READ };

// One disk from drive A:. A disk error partway keeps what was read as
// "Sick Disk", as the menu does (any older copy of the disk stays too).
disk_outcome index_disk(const std::string& shown) {
    uint32_t kept = idx.disks_kept, sick = idx.disks_sick;
    prg.disk = shown;
    prg.first = cat.nf;
    diskadd(MODE_INDEX);
    progress_end();
    if (idx.disks_kept == kept) return DISK_NOT_READ;
    // The disk read is the last one; an older copy it replaced is gone.
    if (cat.nv) prg.files += cat.vol[cat.nv - 1].file_count;
    if (idx.disks_sick == sick) return DISK_READ;
    err_line(shown + " indexed with a disk error: what was read is kept as \"Sick Disk\"");
    return DISK_SICK;
}

int run_index(const options& o) {
    if (o.args.empty()) return usage_error("index needs a folder, an image or a collection", "index");
    if (o.label_given && (o.args.size() > 1 || has_wildcard(o.args[0])))
        return usage_error("--label names one disk: give one folder or image", "index");
    if (o.label_given && o.label.empty()) return usage_error("--label needs a name", "index");
    for (const std::string& s : o.args) {
        struct stat st;
        std::string where = has_wildcard(s) ? dir_part(s) : s;
        if (::stat(where.c_str(), &st) != 0 || (has_wildcard(s) && !S_ISDIR(st.st_mode))) {
            err_line(s + ": no such folder, image or collection");
            return TVN_ERROR;
        }
    }
    if (int rc = read_config(o)) return rc;
    database d;
    d.name = database_name(o);
    std::string base = base_part(d.name);
    if (!alias_is_83(upper_text(base))) {
        err_line(d.name + ": a database file needs a DOS name (8 characters, a period and 3)");
        return TVN_ERROR;
    }
    struct stat st;
    if (::stat(d.name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        err_line(d.name + " is read-only, nothing indexed");
        return TVN_ERROR;
    }
    unattended();
    if (dos_file_stamp(db_dos_name(d).c_str(), &d.stamp) != 0) d.stamp.clear();
    if (int rc = load_database(d, true)) return rc;
    if (o.extended) d.width = DB_EXTENDED;

    // Every disk through drive A:, read with the settings of the configuration.
    cfg.drive[DRV_INDEX1] = cfg.drive[DRV_INDEX2] = 'A';
    idx.unattended = 1;
    prg.on = isatty(2);
    if (prg.on) idx_hook.progress = progress;
    prg.start = std::chrono::steady_clock::now();
    uint32_t tried = 0, failed = 0;
    for (const std::string& s : o.args) {
        dos_map_drive(0, s.c_str());
        dos_reset();
        if (has_wildcard(s)) {
            // One image after another until the drive is empty.
            size_t guard = 0;
            while (dos_next_disk(0) == 1 && guard++ < COLLECTION_MAX_IMAGES) {
                name_for(s, o, true);
                std::string status = dos_disk_status(0);
                ++tried;
                disk_outcome got = index_disk(status.empty() ? s : status);
                if (got != DISK_READ) ++failed;
                if (got == DISK_NOT_READ) {
                    err_line(s + ": " + (status.empty() ? std::string("a disk") : status) + " not indexed");
                    dos_disk_done(0);  // on to the next image
                }
            }
            continue;
        }
        struct stat ss;
        bool image = ::stat(s.c_str(), &ss) == 0 && !S_ISDIR(ss.st_mode);
        name_for(s, o, image);
        ++tried;
        disk_outcome got = index_disk(s);
        if (got != DISK_READ) ++failed;
        if (got == DISK_NOT_READ) err_line(s + " not indexed");
    }
    dos_map_drive(0, nullptr);
    idx.unattended = 0;
    if (idx.disks_kept == 0) {
        err_line("no disk indexed, " + d.name + " not written");
        return TVN_ERROR;
    }
    if (d.width == DB_STANDARD && !db_fits_standard()) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%u files, %u folders and %u disks do not fit a standard database (16384 of each); "
                      "index with --extended to write an extended one. %s not written",
                      unsigned(cat.nf), unsigned(cat.ns), unsigned(cat.nv), d.name.c_str());
        err_line(text);
        return TVN_ERROR;
    }
    if (int rc = save_database(d)) return rc;
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - prg.start).count();
    std::string sick;
    if (idx.disks_sick) sick = " (" + std::to_string(idx.disks_sick) + " with a disk error)";
    std::printf("tvn: %u of %u disk(s) indexed%s, %llu files; %u disks in %s (%s), %.1f s\n",
                unsigned(idx.disks_kept), unsigned(tried), sick.c_str(), (unsigned long long)prg.files,
                unsigned(cat.nv), d.name.c_str(), d.width == DB_EXTENDED ? "extended" : "standard", secs);
    // 2 whenever a disk was not read whole, kept or not: the catalogue
    // lacks part of it. A damaged archive on a disk read whole is told on
    // standard error but is no disk error (its record is kept, as the menu
    // keeps it).
    return failed ? TVN_ERROR : TVN_OK;
}

// ---- Records as the outputs show them ------------------------------------------------

enum fmt { FMT_TEXT, FMT_CSV, FMT_JSONL, FMT_HTML };

int format_of(const options& o, int dflt, bool html_ok, int* f) {
    if (o.format.empty()) {
        *f = dflt;
        return 0;
    }
    if (o.format == "text") *f = FMT_TEXT;
    else if (o.format == "csv") *f = FMT_CSV;
    else if (o.format == "jsonl" || o.format == "json") *f = FMT_JSONL;
    else if (o.format == "html" && html_ok) *f = FMT_HTML;
    else return usage_error("unknown format " + o.format, o.command.c_str());
    if (*f == FMT_TEXT && o.command == "export") return usage_error("export writes csv, jsonl or html", "export");
    return 0;
}

const char RECORD_HEADER[] = "disk,path,name,extension,size,date,attributes,comment,category,archive\r\n";

std::string text_field(const std::string& s) {
    std::string t = s;
    for (char& c : t)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return t;
}

std::string label_of(rec_index v) {
    std::string l(cat.vol[v].label, strnlen(cat.vol[v].label, LABEL_LEN));
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l;
}

// One record on its way out: the record, a member's archive, its texts
// (null for none) and whether members follow it.
struct view {
    const file_rec* f;
    const file_rec* arc;
    const char* comment;
    const char* category;
    bool archive;
};

// The disks' and folders' names in UTF-8, made once the tables are read.
struct names_state {
    std::vector<std::string> label;   // without the padding blanks
    std::vector<std::string> folder;  // "\" or "\DIR\SUB\": ends in a backslash
};
names_state nm;

void make_names() {
    nm.label.assign(cat.nv, std::string());
    for (rec_index v = 0; v < cat.nv; ++v) nm.label[v] = tvn_utf8(label_of(v).c_str());
    nm.folder.assign(cat.ns, "\\");
    for (rec_index j = 1; j < cat.ns; ++j)
        if (cat.subdir_name[j]) nm.folder[j] = tvn_utf8(cat.subdir_name[j]) + "\\";
}

const std::string& label_text(const view& v) { return nm.label[file_disk(*v.f)]; }
const std::string& folder_text(const view& v) { return nm.folder[file_subdir(v.arc ? *v.arc : *v.f)]; }

void dos_name_append(std::string& b, const file_rec& f) {
    tvn_utf8_append(b, f.name, sizeof f.name);
    if (f.ext[0]) {
        b.push_back('.');
        tvn_utf8_append(b, f.ext, sizeof f.ext);
    }
}

// A string literal appended without measuring it.
template <size_t N>
void add(std::string& b, const char (&text)[N]) {
    b.append(text, N - 1);
}

// Writes records in one format, its strings kept from record to record.
struct renderer {
    int fmt;
    std::string path, arc, comment, category, date;
    void prepare(const view& v) {
        path = folder_text(v);
        arc.clear();
        if (v.arc) {
            dos_name_append(path, *v.arc);
            arc = path;
            path.push_back('\\');
            dos_name_append(path, *v.f);
        } else if (!is_id_entry(*v.f)) {
            dos_name_append(path, *v.f);
        }
        comment.clear();
        tvn_utf8_append(comment, v.comment);
        category.clear();
        tvn_utf8_append(category, v.category);
    }
    static const char* attributes(const view& v) {
        return v.arc ? "member" : is_id_entry(*v.f) ? "id" : v.archive ? "archive" : "";
    }
    static void text_append(std::string& b, const std::string& s) {
        size_t at = b.size();
        b += s;
        for (size_t i = at; i < b.size(); ++i)
            if (b[i] == '\t' || b[i] == '\n' || b[i] == '\r') b[i] = ' ';
    }
    void json_or_null(std::string& b, const std::string& s) {
        if (s.empty()) add(b, "null");
        else tvn_json_append(b, s);
    }
    void put(std::string& b, const view& v) {
        prepare(v);
        const file_rec& f = *v.f;
        date.clear();
        if (fmt == FMT_TEXT) {
            text_append(b, label_text(v));
            b.push_back('\t');
            text_append(b, path);
            b.push_back('\t');
            b += std::to_string(f.size);
            b.push_back('\t');
            tvn_iso_date_append(b, f.date, f.time, ' ');
            b.push_back('\t');
            text_append(b, comment);
            b.push_back('\n');
        } else if (fmt == FMT_CSV) {
            tvn_csv_append(b, label_text(v));
            b.push_back(',');
            tvn_csv_append(b, path);
            b.push_back(',');
            date.clear();
            tvn_utf8_append(date, f.name, sizeof f.name);
            tvn_csv_append(b, date);
            b.push_back(',');
            date.clear();
            tvn_utf8_append(date, f.ext, sizeof f.ext);
            tvn_csv_append(b, date);
            b.push_back(',');
            b += std::to_string(f.size);
            b.push_back(',');
            tvn_iso_date_append(b, f.date, f.time, 'T');
            b.push_back(',');
            b += attributes(v);
            b.push_back(',');
            tvn_csv_append(b, comment);
            b.push_back(',');
            tvn_csv_append(b, category);
            b.push_back(',');
            tvn_csv_append(b, arc);
            add(b, "\r\n");
        } else {
            add(b, "{\"disk\":");
            tvn_json_append(b, label_text(v));
            add(b, ",\"path\":");
            tvn_json_append(b, path);
            add(b, ",\"name\":");
            tvn_utf8_append(date, f.name, sizeof f.name);
            tvn_json_append(b, date);
            add(b, ",\"extension\":");
            date.clear();
            tvn_utf8_append(date, f.ext, sizeof f.ext);
            tvn_json_append(b, date);
            add(b, ",\"size\":");
            b += std::to_string(f.size);
            add(b, ",\"date\":");
            date.clear();
            if (tvn_iso_date_append(date, f.date, f.time, 'T')) {
                b.push_back('"');
                b += date;
                b.push_back('"');
            } else {
                add(b, "null");
            }
            add(b, ",\"attributes\":\"");
            b += attributes(v);
            add(b, "\",\"comment\":");
            json_or_null(b, comment);
            add(b, ",\"category\":");
            json_or_null(b, category);
            add(b, ",\"archive\":");
            json_or_null(b, arc);
            add(b, "}\n");
        }
    }
};

// The HTML page: a table per disk, one row per record, a filter box whose
// script hides the rows that do not hold the typed text. No address outside
// the page is named, and the page's policy forbids fetching any.
const char HTML_HEAD[] =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
    "script-src 'unsafe-inline'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>TALVOREN catalogue</title>\n<style>\n"
    "body{font-family:sans-serif;margin:1em}table{border-collapse:collapse;margin-bottom:1.5em}\n"
    "th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}\n"
    "td.n{text-align:right}th{background:#eee}tr[hidden],section[hidden]{display:none}\n"
    "#filter{font-size:1.1em;width:30em;max-width:90%}\n"
    "</style></head><body>\n<h1>TALVOREN catalogue</h1>\n"
    "<p><label for=\"filter\">Filter: </label><input id=\"filter\" type=\"search\" autofocus "
    "placeholder=\"part of a name, path, comment or category\"> <span id=\"count\"></span></p>\n";

const char HTML_TAIL[] =
    "<script>\n"
    "(function(){\n"
    "var box=document.getElementById('filter'),count=document.getElementById('count');\n"
    "var rows=[].slice.call(document.querySelectorAll('tbody tr'));\n"
    "var texts=rows.map(function(r){return r.textContent.toLowerCase();});\n"
    "var sections=[].slice.call(document.querySelectorAll('section'));\n"
    "function apply(){\n"
    " var q=box.value.toLowerCase(),shown=0;\n"
    " for(var i=0;i<rows.length;i++){var hit=!q||texts[i].indexOf(q)>=0;rows[i].hidden=!hit;if(hit)shown++;}\n"
    " sections.forEach(function(s){s.hidden=!!q&&!s.querySelector('tbody tr:not([hidden])');});\n"
    " count.textContent=shown+' of '+rows.length+' records';\n"
    " document.body.setAttribute('data-shown',shown);\n"
    "}\n"
    "box.addEventListener('input',apply);\n"
    "var m=/^#filter=(.*)$/.exec(location.hash);\n"
    "if(m){box.value=decodeURIComponent(m[1]);}\n"
    "apply();\n"
    "})();\n"
    "</script>\n</body></html>\n";

struct html_writer {
    renderer r{FMT_HTML};
    rec_index disk = 0;
    bool open = false;
    void start(std::string& b) { b += HTML_HEAD; }
    void put(std::string& b, const view& v) {
        r.prepare(v);
        rec_index d = file_disk(*v.f);
        if (!open || d != disk) {
            if (open) b += "</tbody></table></section>\n";
            disk = d;
            open = true;
            b += "<section><h2>";
            tvn_html_append(b, label_text(v));
            b += "</h2>\n<table data-disk=\"";
            tvn_html_append(b, label_text(v));
            b += "\"><thead><tr><th>Path</th><th>Size</th><th>Date</th><th>Comment</th><th>Category</th>"
                 "</tr></thead><tbody>\n";
        }
        b += "<tr><td>";
        tvn_html_append(b, r.path);
        b += "</td><td class=\"n\">";
        b += std::to_string(v.f->size);
        b += "</td><td>";
        tvn_iso_date_append(b, v.f->date, v.f->time, ' ');
        b += "</td><td>";
        tvn_html_append(b, r.comment);
        b += "</td><td>";
        tvn_html_append(b, r.category);
        b += "</td></tr>\n";
    }
    void end(std::string& b) {
        if (open) b += "</tbody></table></section>\n";
        b += HTML_TAIL;
    }
};

// ---- Reading the records -----------------------------------------------------------------

// Loads the database for reading: the commands that only look.
int open_for_reading(const options& o) {
    if (int rc = read_config(o)) return rc;
    unattended();
    database d;
    d.name = database_name(o);
    if (int rc = load_database(d, false)) return rc;
    make_names();
    return 0;
}

// Streaming a database file record by record, without loading it: only the
// disks and the subdirectory table go into the catalogue, and each file
// record in turn into its first slot, where the selection tests it. Used
// while the file is one the loader takes as it stands; at anything it would
// repair, cut or report (or a read error) the stream stops and tells where,
// and the loader's way goes on from there with the loader's messages.
// A comment or category field of the stream: its marker and, after 'C',
// its line. The text is copied into out (bound bytes) only when copy is
// set; out is empty otherwise. -1 at a read error, or when the text is
// longer than keep (keep 0: any length), which the loader would cut.
int read_text_field(db_in* in, char* out, size_t bound, bool copy, size_t keep) {
    out[0] = '\0';
    uint8_t marker;
    if (db_read(in, &marker, 1) != 1) return -1;
    if (marker != 'C') return 0;
    const char* t;
    long n = db_take_line(in, &t, bound);
    if (n < 0) {
        if (db_read_line(in, out, bound) < 0) return -1;
        if (keep && std::strlen(out) > keep) return -1;
        if (!copy) out[0] = '\0';
        return 0;
    }
    size_t len = strnlen(t, size_t(n));  // a text ends at a NUL, as the loader reads it
    if (keep && len > keep) return -1;
    if (copy) {
        std::memcpy(out, t, len);
        out[len] = '\0';
    }
    return 0;
}

// A text field taken in place (db_take_record) into out: its bytes up to
// a NUL, as the loader keeps it.
void text_copy(const db_text_ref& t, char* out) {
    size_t len = t.text ? strnlen(t.text, t.len) : 0;
    if (len) std::memcpy(out, t.text, len);
    out[len] = '\0';
}

struct stream_state {
    rec_index resume = 0;  // records from here on were not handed out
    bool whole = false;    // every record was handed out
};

template <class Each>
void stream_records(const std::string& name, bool select, bool texts_selected, Each&& each, stream_state& st) {
    int fd = open_input(name);
    if (fd < 0) return;
    struct stat sb;
    // A pipe can be read once: left whole to the load.
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        return;
    }
    uint64_t size = uint64_t(sb.st_size);
    std::unique_ptr<db_in> in(new db_in);
    db_in_source(in.get(), fill_fd, &fd, size);
    db_header h;
    auto give_up = [&] {
        ::close(fd);
        if (cat.file && cat.max_files) cat.file[0] = file_rec{};
        cat.nf = 0;
    };
    if (db_get_header(in.get(), &h) != DB_HEADER_OK || h.ns == 0 || db_least_size(h) > size ||
        h.nv >= MEMBER_BIT || cat_allocate(1000, 200, 100) != 0 || cat_reserve(1, uint64_t(h.ns) + 1, uint64_t(h.nv) + 1) != 0)
        return give_up();
    for (uint32_t i = 0; i < h.nv; ++i) {
        db_volume dv;
        if (db_get_volume(in.get(), h.width, &dv) != 0) return give_up();
        vol_rec& v = cat.vol[i];
        std::memcpy(v.label, dv.label, LABEL_LEN + 1);
        v.total_bytes = dv.total_bytes;
        v.free_bytes = dv.free_bytes;
        v.file_count = rec_count(dv.file_count);
        v.subdir_count = dv.subdir_count;
        v.date_indexed = dv.date_indexed;
        v.system_flag = dv.system_flag;
    }
    cat.nv = rec_count(h.nv);
    char line[DB_COMMENT_BOUND];
    for (uint32_t j = 0; j < h.ns; ++j) {
        uint32_t sv;
        if (db_get_subdir(in.get(), h.width, &sv, line) != 0) return give_up();
        size_t n = std::strlen(line) + 1;
        char* copy = static_cast<char*>(std::malloc(n));
        if (!copy) return give_up();
        std::memcpy(copy, line, n);
        std::free(cat.subdir_name[j]);  // the root's name from cat_allocate
        cat.subdir_name[j] = copy;
        cat.subdir_volume[j] = sv;
        cat.ns = rec_count(j + 1);
    }
    make_names();
    size_t keep = cfg.num[N_MAX_COMMENT];
    if (keep > DB_COMMENT_BOUND - 1) keep = DB_COMMENT_BOUND - 1;
    // The record read last waits for the next one, which tells whether
    // members follow it: two slots, the texts read straight into them.
    struct held {
        file_rec f;
        file_rec arc;
        bool member, wanted;
        char comment[DB_COMMENT_BOUND];
        char category[DB_CATEGORY_BOUND];
    };
    std::unique_ptr<held[]> slots(new held[2]);
    int c = 0;                      // the slot being read; the other is held
    bool have_prev = false;
    file_rec last_plain{};          // the last record that is no member
    int64_t last_plain_index = -1;
    uint32_t U = 0;                 // the disk of the last record whose disk is valid
    auto hand_out = [&](held& r, bool archive) {
        if (!r.wanted) return;
        view v{&r.f, r.member ? &r.arc : nullptr, r.comment[0] ? r.comment : nullptr,
               r.category[0] ? r.category : nullptr, archive};
        each(v);
    };
    cat.nf = 1;  // the slot of the record being read
    for (uint32_t k = 0; k < h.nf; ++k) {
        // Record k-1 is the one held; everything before it was handed out.
        st.resume = have_prev ? k - 1 : k;
        held& cur = slots[c];
        db_file d;
        db_text_ref ct, kt;
        bool whole = db_take_record(in.get(), h.width, h.release1, &d, &ct, &kt) == 0;
        if (!whole && db_get_file(in.get(), h.width, &d) != 0) return give_up();
        // Built in the catalogue's one slot, where the selection looks, and
        // copied into the held slot once tested.
        file_rec& f = cat.file[0];
        f = file_rec{};
        std::memcpy(f.name, d.name, sizeof f.name);
        std::memcpy(f.ext, d.ext, sizeof f.ext);
        f.date = d.date;
        f.size = d.size;
        f.time = d.time;
        f.volume = rec_index((d.volume >= MEMBER_BIT ? DISK_MASK : d.volume) | (d.member ? MEMBER_BIT : 0));
        f.parent = d.parent;
        cur.member = d.member != 0;
        // The loader's link checks: anything it would repair or report.
        if (!cur.member && f.parent > 0 && (f.parent >= h.ns || cat.subdir_volume[f.parent] != f.volume))
            return give_up();
        if (cur.member && (disk_of(f) != U || last_plain_index < 0 || f.parent != uint64_t(last_plain_index) ||
                           last_plain.volume != U))
            return give_up();
        if (disk_of(f) < h.nv) U = disk_of(f);
        // A file spec looks at the name alone: then the texts of a record
        // that is not wanted are only stepped over, never copied.
        cur.wanted = true;
        if (select && !texts_selected) cur.wanted = !test_file(0);
        if (whole) {
            // Most fields are only measured: a comment the loader would cut
            // hands over to it; the texts of a wanted record are copied.
            if (ct.text && ct.len > keep && strnlen(ct.text, ct.len) > keep) return give_up();
            cur.comment[0] = cur.category[0] = '\0';
            if (cur.wanted) {
                text_copy(ct, cur.comment);
                text_copy(kt, cur.category);
            }
        } else {
            if (read_text_field(in.get(), cur.comment, DB_COMMENT_BOUND, cur.wanted, keep) != 0) return give_up();
            cur.category[0] = 0;
            if (!h.release1 && read_text_field(in.get(), cur.category, DB_CATEGORY_BOUND, cur.wanted, 0) != 0)
                return give_up();
        }
        if (select && texts_selected) {
            int ok = 1;
            rec_set_comment(f, cat_strdup(cur.comment, &ok));
            rec_set_category(f, cat_strdup(cur.category, &ok));
            cur.wanted = ok && !test_file(0);
            rec_free_texts(f);
            if (!ok) return give_up();
        }
        // Only a record that is handed out is kept whole.
        if (cur.wanted) {
            cur.f = f;
            if (cur.member) cur.arc = last_plain;
        }
        if (have_prev) hand_out(slots[1 - c], cur.member && d.parent == k - 1);
        if (!cur.member) {
            last_plain = f;
            last_plain_index = k;
        }
        c = 1 - c;
        have_prev = true;
    }
    held& prev = slots[1 - c];
    cat.file[0] = file_rec{};
    cat.nf = 0;
    if (have_prev) hand_out(prev, false);
    st.resume = h.nf;
    st.whole = true;
    ::close(fd);
}

// Every record (select: those the selection keeps) in catalogue order, as
// views: streamed where the file allows, else from the loaded catalogue.
// A limit stops the output early (a full sink); TVN_ERROR after a message.
template <class Each>
int visit_records(const options& o, bool select, Each&& each) {
    if (int rc = read_config(o)) return rc;
    unattended();
    database d;
    d.name = database_name(o);
    stream_state st;
    stream_records(d.name, select, o.text, each, st);
    if (st.whole) return 0;
    if (int rc = load_database(d, false)) return rc;
    make_names();
    auto give = [&](rec_index i) {
        if (i < st.resume) return;
        const file_rec& f = cat.file[i];
        const file_rec* arc = is_member(f) && f.parent < cat.nf ? &cat.file[f.parent] : nullptr;
        bool archive = i + 1 < cat.nf && is_member(cat.file[i + 1]) && cat.file[i + 1].parent == i;
        view v{&f, arc, rec_comment(f), rec_category(f), archive};
        each(v);
    };
    if (select) {
        rec_count n = run_selection();
        for (rec_count k = 0; k < n; ++k) give(cat.sel_list[k] & SEL_INDEX_MASK);
    } else {
        for (rec_index i = 0; i < cat.nf; ++i) give(i);
    }
    return 0;
}

// The records to standard output or -o FILE in one format; *count gets
// the number written. A failed run leaves no output file behind.
template <class Keep>
int write_records(const options& o, int f, bool select, uint64_t* count, Keep&& keep) {
    sink s;
    if (int rc = open_sink(o, s)) return rc;
    if (f == FMT_CSV) s.buf += RECORD_HEADER;
    html_writer h;
    renderer r{f};
    if (f == FMT_HTML) h.start(s.buf);
    *count = 0;
    int rc = visit_records(o, select, [&](const view& v) {
        if (!keep(v)) return;
        ++*count;
        if (f == FMT_HTML) h.put(s.buf, v);
        else r.put(s.buf, v);
        s.maybe_flush();
    });
    if (rc) {
        s.buf.clear();
        if (s.fd != 1) {
            ::close(s.fd);
            ::unlink(o.output.c_str());
        }
        return rc;
    }
    if (f == FMT_HTML) h.end(s.buf);
    return close_sink(s);
}

// ---- find, export ------------------------------------------------------------------

int run_find(const options& o) {
    int f;
    if (int rc = format_of(o, FMT_TEXT, false, &f)) return rc;
    if (o.args.empty()) return usage_error(o.text ? "find --text needs a word" : "find needs a file spec", "find");
    tvn_select_prepare(o.args, o.text);
    uint64_t n;
    if (int rc = write_records(o, f, true, &n, [](const view&) { return true; })) return rc;
    return n ? TVN_OK : TVN_NONE;
}

int run_export(const options& o) {
    int f;
    if (int rc = format_of(o, FMT_CSV, true, &f)) return rc;
    bool select = !o.args.empty();
    if (select) tvn_select_prepare(o.args, o.text);
    uint64_t n;
    if (int rc = write_records(o, f, select, &n, [](const view&) { return true; })) return rc;
    return n == 0 && select ? TVN_NONE : TVN_OK;
}

// ---- ls, du ---------------------------------------------------------------------------

// DISK or DISK:\PATH: the disk's name in upper case and the path below
// which records count, in upper case with a backslash at its end ("" for
// the whole disk).
void parse_place(const std::string& arg, std::string& disk, std::string& path) {
    disk = arg;
    path.clear();
    size_t colon = arg.find(':');
    if (colon == std::string::npos) {
        disk = upper_text(disk);
        return;
    }
    disk = upper_text(arg.substr(0, colon));
    path = arg.substr(colon + 1);
    for (char& c : path)
        if (c == '/') c = '\\';
    if (path.empty() || path[0] != '\\') path.insert(path.begin(), '\\');
    while (!path.empty() && path.back() == '\\') path.pop_back();
    path = path.empty() ? "" : upper_text(path) + "\\";
}

// True when the folder ("\DIR\", ending in a backslash) is the path or lies
// below it.
bool below(const std::string& folder, const std::string& path) {
    return path.empty() || (folder.size() >= path.size() && upper_text(folder.substr(0, path.size())) == path);
}

std::vector<rec_index> disks_named(const std::string& upper_name) {
    std::vector<rec_index> v;
    for (rec_index i = 0; i < cat.nv; ++i)
        if (upper_text(nm.label[i]) == upper_name) v.push_back(i);
    return v;
}

int run_ls(const options& o) {
    int f;
    if (int rc = format_of(o, FMT_TEXT, false, &f)) return rc;
    if (o.args.size() > 1) return usage_error("ls takes one disk", "ls");
    if (!o.args.empty()) {
        std::string disk, path;
        parse_place(o.args[0], disk, path);
        uint64_t n;
        if (int rc = write_records(o, f, false, &n, [&](const view& v) {
                return upper_text(label_text(v)) == disk && below(folder_text(v), path);
            }))
            return rc;
        if (n == 0) {
            if (disks_named(disk).empty()) err_line("no disk " + o.args[0] + " in the database");
            return TVN_NONE;
        }
        return TVN_OK;
    }
    if (int rc = open_for_reading(o)) return rc;
    sink s;
    if (int rc = open_sink(o, s)) return rc;
    if (f == FMT_CSV) s.buf += "disk,files,subdirectories,bytes,total_bytes,free_bytes,indexed,system\r\n";
    std::vector<uint64_t> bytes(cat.nv, 0);
    for (rec_index i = 0; i < cat.nf; ++i)
        if (!is_member(cat.file[i])) bytes[file_disk(cat.file[i])] += cat.file[i].size;
    for (rec_index v = 0; v < cat.nv; ++v) {
        const vol_rec& d = cat.vol[v];
        std::string label = tvn_utf8(label_of(v).c_str());
        std::string date = tvn_iso_date(d.date_indexed, 0).substr(0, 10);
        std::string flag(1, d.system_flag);
        if (f == FMT_TEXT) {
            char line[128];
            std::snprintf(line, sizeof line, "\t%u files\t%llu bytes\t%s\n", unsigned(d.file_count),
                          (unsigned long long)bytes[v], date.c_str());
            s.buf += text_field(label) + line;
        } else if (f == FMT_CSV) {
            tvn_csv_append(s.buf, label);
            s.buf += "," + std::to_string(d.file_count) + "," + std::to_string(vol_subdirs(d)) + "," +
                     std::to_string(bytes[v]) + "," + std::to_string(d.total_bytes) + "," +
                     std::to_string(d.free_bytes) + "," + date + ",";
            tvn_csv_append(s.buf, tvn_utf8(flag.c_str()));
            s.buf += "\r\n";
        } else {
            s.buf += "{\"disk\":";
            tvn_json_append(s.buf, label);
            s.buf += ",\"files\":" + std::to_string(d.file_count) + ",\"subdirectories\":" +
                     std::to_string(vol_subdirs(d)) + ",\"bytes\":" + std::to_string(bytes[v]) +
                     ",\"total_bytes\":" + std::to_string(d.total_bytes) + ",\"free_bytes\":" +
                     std::to_string(d.free_bytes) + ",\"indexed\":";
            if (date.empty()) s.buf += "null";
            else tvn_json_append(s.buf, date);
            s.buf += ",\"system\":";
            tvn_json_append(s.buf, tvn_utf8(flag.c_str()));
            s.buf += "}\n";
        }
    }
    int rc = close_sink(s);
    if (rc) return rc;
    return cat.nv ? TVN_OK : TVN_NONE;
}

void put_size(sink& s, int f, const std::string& disk, const std::string& place, uint64_t bytes) {
    if (f == FMT_TEXT) {
        s.buf += std::to_string(bytes) + "\t" + text_field(disk) + (place.empty() ? "" : ":" + text_field(place)) + "\n";
    } else if (f == FMT_CSV) {
        tvn_csv_append(s.buf, disk);
        s.buf += ",";
        tvn_csv_append(s.buf, place);
        s.buf += "," + std::to_string(bytes) + "\r\n";
    } else {
        s.buf += "{\"disk\":";
        tvn_json_append(s.buf, disk);
        s.buf += ",\"path\":";
        if (place.empty()) s.buf += "null";
        else tvn_json_append(s.buf, place);
        s.buf += ",\"bytes\":" + std::to_string(bytes) + "}\n";
    }
}

int run_du(const options& o) {
    int f;
    if (int rc = format_of(o, FMT_TEXT, false, &f)) return rc;
    if (o.args.size() > 1) return usage_error("du takes one disk", "du");
    if (int rc = open_for_reading(o)) return rc;
    sink s;
    if (int rc = open_sink(o, s)) return rc;
    if (f == FMT_CSV) s.buf += "disk,path,bytes\r\n";
    if (o.args.empty()) {
        std::vector<uint64_t> bytes(cat.nv, 0);
        for (rec_index i = 0; i < cat.nf; ++i)
            if (!is_member(cat.file[i])) bytes[file_disk(cat.file[i])] += cat.file[i].size;
        for (rec_index v = 0; v < cat.nv; ++v) put_size(s, f, nm.label[v], "", bytes[v]);
        int rc = close_sink(s);
        return rc ? rc : cat.nv ? TVN_OK : TVN_NONE;
    }
    std::string disk, path;
    parse_place(o.args[0], disk, path);
    std::vector<rec_index> disks = disks_named(disk);
    if (disks.empty()) {
        close_sink(s);
        err_line("no disk " + o.args[0] + " in the database");
        return TVN_NONE;
    }
    bool any = false;
    for (rec_index v : disks) {
        // Every folder of the disk at or below the path, in the order of the
        // subdirectory table, with the bytes of the files in it and below it:
        // each folder's own bytes are added to it and to each of its parents.
        std::vector<uint64_t> own(cat.ns, 0);
        for (rec_index i = 0; i < cat.nf; ++i) {
            const file_rec& r = cat.file[i];
            if (file_disk(r) != v || is_member(r)) continue;
            own[file_subdir(r)] += r.size;
        }
        std::map<std::string, uint64_t> sums;
        std::vector<std::string> order;
        auto add_folder = [&](const std::string& p) {
            if (sums.emplace(upper_text(p), 0).second) order.push_back(p);
        };
        add_folder("\\");
        for (rec_index j = 1; j < cat.ns; ++j)
            if (cat.subdir_volume[j] == v && cat.subdir_name[j]) add_folder(cat.subdir_name[j]);
        for (rec_index j = 0; j < cat.ns; ++j) {
            if (!own[j]) continue;
            std::string p = j == 0 || !cat.subdir_name[j] ? "\\" : upper_text(cat.subdir_name[j]);
            for (;;) {
                auto it = sums.find(p);
                if (it != sums.end()) it->second += own[j];
                if (p == "\\") break;
                size_t cut = p.rfind('\\');
                p = cut == 0 || cut == std::string::npos ? "\\" : p.substr(0, cut);
            }
        }
        std::string label = tvn_utf8(label_of(v).c_str());
        for (const std::string& p : order) {
            if (!below(p == "\\" ? p : p + "\\", path)) continue;
            any = true;
            put_size(s, f, label, tvn_utf8(p.c_str()), sums[upper_text(p)]);
        }
    }
    int rc = close_sink(s);
    return rc ? rc : any ? TVN_OK : TVN_NONE;
}

const char* help_of(const std::string& c) {
    if (c == "index") return HELP_INDEX;
    if (c == "find") return HELP_FIND;
    if (c == "ls") return HELP_LS;
    if (c == "du") return HELP_DU;
    if (c == "export") return HELP_EXPORT;
    return nullptr;
}

// Every engine back to its start-up state, so that runs in one process
// (the tests) do not meet what an earlier one left.
void reset_all() {
    con_choose(nullptr);
    con_reset();
    dos_state_reset();
    settings_reset();
    program_reset();
    cat_reset();
    selection_reset();
    indexing_reset();
    keys_reset();
    prompt_reset();
    screen_reset();
    prg = progress_state{};
}

}  // namespace

int tvn_main(int argc, char** argv) {
    reset_all();
    options o;
    if (int rc = parse(argc, argv, o)) return rc;
    if (o.version) {
        std::fputs(VERSION_TEXT, stdout);
        return TVN_OK;
    }
    if (o.command == "help") {
        const char* h = o.args.empty() ? HELP_MAIN : help_of(o.args[0]);
        if (!h) return usage_error("no command " + o.args[0], "");
        std::fputs(h, stdout);
        return TVN_OK;
    }
    if (o.command.empty()) {
        if (o.help) {
            std::fputs(HELP_MAIN, stdout);
            return TVN_OK;
        }
        std::fputs(HELP_MAIN, stderr);
        return TVN_ERROR;
    }
    const char* h = help_of(o.command);
    if (!h) return usage_error("no command " + o.command, "");
    if (o.help) {
        std::fputs(h, stdout);
        return TVN_OK;
    }
    if (o.text && o.command != "find" && o.command != "export")
        return usage_error("--text is an option of find and export", o.command.c_str());
    if ((o.extended || o.label_given) && o.command != "index")
        return usage_error("--extended and --label are options of index", o.command.c_str());
    std::fflush(stdout);
    if (o.command == "index") return run_index(o);
    if (o.command == "find") return run_find(o);
    if (o.command == "ls") return run_ls(o);
    if (o.command == "du") return run_du(o);
    return run_export(o);
}
