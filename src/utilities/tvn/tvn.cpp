// tvn's command line and its subcommands: index, find, ls, du, export.
#include "utilities/tvn/tvn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The configuration file by its host name: the defaults when there is none.
int read_config(const options& o) {
    settings_defaults(false);
    std::string name = o.cnf_given ? o.cnf : env_or("TVNICNF", "TALVOREN.CNF");
    FILE* f = std::fopen(name.c_str(), "rb");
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
};

// Loads the database; a missing file is an empty catalogue when missing_ok.
// The messages are the load command's.
int load_database(database& d, bool missing_ok) {
    if (cat_allocate(1000, 200, 100) != 0) {
        err_line("Out of memory in routine gettvn, quit and restart recommended");
        return TVN_ERROR;
    }
    int fd = ::open(d.name.c_str(), O_RDONLY | O_CLOEXEC);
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
int save_database(const database& d) {
    std::string base = upper_text(base_part(d.name));
    dos_map_drive(DB_DRIVE, dir_part(d.name).c_str());
    std::string dos_name = std::string("Z:\\") + base;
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
    int rc = save_file(dos_name.c_str(), bak, make_bak, &r, save_hooks{}, d.width);
    dos_map_drive(DB_DRIVE, nullptr);
    std::string bak_host = dir_part(d.name) + "/" + base_part(bak);
    switch (rc) {
    case SAVE_OK: return 0;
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
    if (!t.empty()) err_line(t);
}

void unattended() {
    con_choose(&headless_console());
    prm.unattended = 1;
    prm.notice = notice;
    int16_t method = METHOD_DOS;
    display_setup(&method);
    scr_stream_write = nullptr;
    prog.today = dos_getdate();
}

// ---- index ------------------------------------------------------------------------

struct progress_state {
    bool on = false;
    std::chrono::steady_clock::time_point start, last;
    std::string disk;
    uint32_t first = 0;
    bool shown = false;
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

// One disk from drive A:; true when it joined the catalogue whole.
bool index_disk(const std::string& shown) {
    uint32_t kept = idx.disks_kept, sick = idx.disks_sick;
    prg.disk = shown;
    prg.first = cat.nf;
    diskadd(MODE_INDEX);
    progress_end();
    return idx.disks_kept > kept && idx.disks_sick == sick;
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
    if (int rc = load_database(d, true)) return rc;
    if (o.extended) d.width = DB_EXTENDED;

    // Every disk through drive A:, read with the settings of the configuration.
    cfg.drive[DRV_INDEX1] = cfg.drive[DRV_INDEX2] = 'A';
    idx.unattended = 1;
    prg.on = isatty(2);
    if (prg.on) idx.progress = progress;
    prg.start = std::chrono::steady_clock::now();
    uint32_t nf0 = cat.nf, tried = 0, failed = 0;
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
                if (!index_disk(status.empty() ? s : status)) {
                    ++failed;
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
        if (!index_disk(s)) {
            ++failed;
            err_line(s + " not indexed");
        }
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
    std::printf("tvn: %u of %u disk(s) indexed, %ld records added, %u disks in %s (%s), %.1f s\n",
                unsigned(idx.disks_kept), unsigned(tried), long(cat.nf) - long(nf0), unsigned(cat.nv),
                d.name.c_str(), d.width == DB_EXTENDED ? "extended" : "standard", secs);
    return failed ? TVN_ERROR : TVN_OK;
}

// ---- Formats of the listings ---------------------------------------------------------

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

void put_record(sink& s, int f, const tvn_record& r) {
    std::string& b = s.buf;
    if (f == FMT_TEXT) {
        b += text_field(r.disk);
        b += '\t';
        b += text_field(r.path);
        b += '\t';
        b += std::to_string(r.size);
        b += '\t';
        b += tvn_iso_date(r.date, r.time, ' ');
        b += '\t';
        b += text_field(r.comment);
        b += '\n';
    } else if (f == FMT_CSV) {
        tvn_csv_append(b, r.disk);
        b += ',';
        tvn_csv_append(b, r.path);
        b += ',';
        tvn_csv_append(b, r.name);
        b += ',';
        tvn_csv_append(b, r.ext);
        b += ',';
        b += std::to_string(r.size);
        b += ',';
        b += tvn_iso_date(r.date, r.time);
        b += ',';
        b += r.attributes;
        b += ',';
        tvn_csv_append(b, r.comment);
        b += ',';
        tvn_csv_append(b, r.category);
        b += ',';
        tvn_csv_append(b, r.archive);
        b += "\r\n";
    } else {
        b += "{\"disk\":";
        tvn_json_append(b, r.disk);
        b += ",\"path\":";
        tvn_json_append(b, r.path);
        b += ",\"name\":";
        tvn_json_append(b, r.name);
        b += ",\"extension\":";
        tvn_json_append(b, r.ext);
        b += ",\"size\":";
        b += std::to_string(r.size);
        b += ",\"date\":";
        std::string date = tvn_iso_date(r.date, r.time);
        if (date.empty()) b += "null";
        else tvn_json_append(b, date);
        b += ",\"attributes\":";
        tvn_json_append(b, r.attributes);
        b += ",\"comment\":";
        if (r.comment.empty()) b += "null";
        else tvn_json_append(b, r.comment);
        b += ",\"category\":";
        if (r.category.empty()) b += "null";
        else tvn_json_append(b, r.category);
        b += ",\"archive\":";
        if (r.archive.empty()) b += "null";
        else tvn_json_append(b, r.archive);
        b += "}\n";
    }
    s.maybe_flush();
}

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
    sink& s;
    std::string disk;
    bool open = false;
    explicit html_writer(sink& out) : s(out) { s.buf += HTML_HEAD; }
    void record(const tvn_record& r) {
        std::string& b = s.buf;
        if (!open || r.disk != disk) {
            if (open) b += "</tbody></table></section>\n";
            disk = r.disk;
            open = true;
            b += "<section><h2>";
            tvn_html_append(b, r.disk);
            b += "</h2>\n<table data-disk=\"";
            tvn_html_append(b, r.disk);
            b += "\"><thead><tr><th>Path</th><th>Size</th><th>Date</th><th>Comment</th><th>Category</th>"
                 "</tr></thead><tbody>\n";
        }
        b += "<tr><td>";
        tvn_html_append(b, r.path);
        b += "</td><td class=\"n\">";
        b += std::to_string(r.size);
        b += "</td><td>";
        b += tvn_iso_date(r.date, r.time, ' ');
        b += "</td><td>";
        tvn_html_append(b, r.comment);
        b += "</td><td>";
        tvn_html_append(b, r.category);
        b += "</td></tr>\n";
        s.maybe_flush();
    }
    void end() {
        if (open) s.buf += "</tbody></table></section>\n";
        s.buf += HTML_TAIL;
    }
};

// Loads the database for reading: the commands that only look.
int open_for_reading(const options& o) {
    if (int rc = read_config(o)) return rc;
    unattended();
    database d;
    d.name = database_name(o);
    return load_database(d, false);
}

std::vector<rec_index> all_records() {
    std::vector<rec_index> v(cat.nf);
    for (rec_index i = 0; i < cat.nf; ++i) v[i] = i;
    return v;
}

int write_records(const options& o, int f, const std::vector<rec_index>& recs) {
    sink s;
    if (int rc = open_sink(o, s)) return rc;
    if (f == FMT_CSV) s.buf += RECORD_HEADER;
    if (f == FMT_HTML) {
        html_writer h(s);
        for (rec_index i : recs) h.record(tvn_record_of(i));
        h.end();
    } else {
        for (rec_index i : recs) {
            put_record(s, f, tvn_record_of(i));
            if (s.failed) break;
        }
    }
    return close_sink(s);
}

// ---- find, export ------------------------------------------------------------------

int run_find(const options& o) {
    int f;
    if (int rc = format_of(o, FMT_TEXT, false, &f)) return rc;
    if (o.args.empty()) return usage_error(o.text ? "find --text needs a word" : "find needs a file spec", "find");
    if (int rc = open_for_reading(o)) return rc;
    std::vector<rec_index> hits = tvn_select(o.args, o.text);
    if (int rc = write_records(o, f, hits)) return rc;
    return hits.empty() ? TVN_NONE : TVN_OK;
}

int run_export(const options& o) {
    int f;
    if (int rc = format_of(o, FMT_CSV, true, &f)) return rc;
    if (int rc = open_for_reading(o)) return rc;
    std::vector<rec_index> recs = o.args.empty() ? all_records() : tvn_select(o.args, o.text);
    if (int rc = write_records(o, f, recs)) return rc;
    return recs.empty() && !o.args.empty() ? TVN_NONE : TVN_OK;
}

// ---- ls, du ---------------------------------------------------------------------------

std::string label_of(rec_index v) {
    std::string l(cat.vol[v].label, strnlen(cat.vol[v].label, LABEL_LEN));
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l;
}

// DISK or DISK:\PATH: the disks of that name (case does not matter) and
// the path below which records count ("" for all).
bool parse_place(const std::string& arg, std::vector<rec_index>& disks, std::string& path) {
    std::string name = arg;
    path.clear();
    size_t colon = arg.find(':');
    if (colon != std::string::npos) {
        name = arg.substr(0, colon);
        path = arg.substr(colon + 1);
        for (char& c : path)
            if (c == '/') c = '\\';
        if (path.empty() || path[0] != '\\') path.insert(path.begin(), '\\');
        while (path.size() > 1 && path.back() == '\\') path.pop_back();
        if (path == "\\") path.clear();
        path = upper_text(path);
    }
    std::string want = upper_text(name);
    for (rec_index v = 0; v < cat.nv; ++v)
        if (upper_text(tvn_utf8(label_of(v).c_str())) == want) disks.push_back(v);
    return !disks.empty();
}

// True when the DOS path p is the folder or lies below it.
bool below(const std::string& p, const std::string& folder) {
    if (folder.empty()) return true;
    if (p.size() < folder.size() || upper_text(p.substr(0, folder.size())) != folder) return false;
    return p.size() == folder.size() || p[folder.size()] == '\\';
}

// The records of the given disks below the path, in catalogue order.
std::vector<rec_index> records_of(const std::vector<rec_index>& disks, const std::string& path) {
    std::vector<rec_index> out;
    for (rec_index i = 0; i < cat.nf; ++i) {
        rec_index d = file_disk(cat.file[i]);
        bool wanted = false;
        for (rec_index v : disks) wanted |= v == d;
        if (wanted && below(tvn_folder_of(i), path)) out.push_back(i);
    }
    return out;
}

uint64_t disk_bytes(rec_index v) {
    uint64_t sum = 0;
    for (rec_index i = 0; i < cat.nf; ++i) {
        const file_rec& f = cat.file[i];
        if (file_disk(f) == v && !is_member(f)) sum += f.size;
    }
    return sum;
}

int run_ls(const options& o) {
    int f;
    if (int rc = format_of(o, FMT_TEXT, false, &f)) return rc;
    if (o.args.size() > 1) return usage_error("ls takes one disk", "ls");
    if (int rc = open_for_reading(o)) return rc;
    if (!o.args.empty()) {
        std::vector<rec_index> disks;
        std::string path;
        if (!parse_place(o.args[0], disks, path)) {
            err_line("no disk " + o.args[0] + " in the database");
            return TVN_NONE;
        }
        std::vector<rec_index> recs = records_of(disks, path);
        if (int rc = write_records(o, f, recs)) return rc;
        return recs.empty() ? TVN_NONE : TVN_OK;
    }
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
        for (rec_index v = 0; v < cat.nv; ++v)
            put_size(s, f, tvn_utf8(label_of(v).c_str()), "", disk_bytes(v));
        int rc = close_sink(s);
        return rc ? rc : cat.nv ? TVN_OK : TVN_NONE;
    }
    std::vector<rec_index> disks;
    std::string path;
    if (!parse_place(o.args[0], disks, path)) {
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
            if (!below(p, path) && !(path.empty())) continue;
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
