// Compressed-file layer: recognises the packing of a file, unpacks it into a temporary
// file (zlib for gzip, outside programs for the rest) and hands out a stream on the copy.
// Copies opened for writing are packed back on close (gzip and bzip2); the caller's file
// is backed up while packing and restored when packing fails, so nothing is lost.
//
// Outside programs run through sys_spawn with an argument list, never a shell. Names of
// archive members come from the archive's listing: a member whose name could act as an
// option or reach outside the archive is not used.

#include "framework/zfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include <strings.h>
#include <zlib.h>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/hostfs.h"
#include "system/sys.h"

namespace {

// A record for one stream handed out by zfile_open. Opening tries the unpackers in turn; the first
// one that recognises the file decides type and leaves the copy's name for tmp_name, and the
// stream then works on that copy. Closing finds the record by its stream, packs a written copy
// back over orig_name, removes the copy and carries out the action. Files opened as they are get a
// record too, with has_tmp false, so close actions work on them as well.
struct zfile_entry {
    std::string tmp_name;    // the unpacked copy, empty when the file was opened as it is
    bool has_tmp = false;
    std::string orig_name;   // the name the caller gave
    int write_mode = 0;
    FILE *stream = nullptr;
    int type = COMPR_NONE;
    int action = ZFILE_KEEP;
    std::string request_string;
    bool has_request = false;
};

bool zinit_done = false;
log_t zlog = LOG_DEFAULT;
// The order matters: zfile_set_close_action takes the first record with a matching name, which is
// the newest open when a file is open more than once.
std::list<zfile_entry> zfile_list; // new entries at the front

// One row is one way to handle an extension. listopts must print the member names and extractopts
// must write members to standard output, because run_program captures that stream in a temporary
// file. search is a heading in the listing whose column marks where the names start; null means
// they start at the first column.
struct archive_tool {
    const char *program;
    const char *listopts;
    const char *extractopts;
    const char *extension;
    const char *search;
};

// Rows are tried from top to bottom and may share an extension: for game.tar.gz the gtar row comes
// first, and the tar row is the fallback when gtar is missing or fails.
const archive_tool valid_archives[] = {
    { "unzip", "-l", "-p", ".zip", "Name" },
    { "lha", "lv", "pq", ".lzh", nullptr },
    { "lha", "lv", "pq", ".lha", nullptr },
    { "gtar", "-tf", "-xOf", ".tar", nullptr },
    { "tar", "-tf", "-xOf", ".tar", nullptr },
    { "gtar", "-ztf", "-zxOf", ".tar.gz", nullptr },
    { "tar", "-ztf", "-zxOf", ".tar.gz", nullptr },
    { "gtar", "-ztf", "-zxOf", ".tgz", nullptr },
    { "tar", "-ztf", "-zxOf", ".tgz", nullptr },
    { "zoo", "lf1q", "xpq", ".zoo", nullptr },
};

const char *const extensions[] = {
    ".d64", ".d71", ".d80", ".d81", ".d82", ".g64", ".g41", ".x64",
    ".dsk", ".t64", ".p00", ".prg", ".lnx", ".tap",
};

void zinit(void)
{
    if (!zinit_done) {
        zlog = log_open("ZFile");
        zfile_list.clear();
        zinit_done = true;
    }
}

bool ends_with_nocase(const std::string &s, const char *ending)
{
    size_t n = strlen(ending);
    // The name must be longer than the ending, so a file called just `.zip' does not count. The
    // size test also keeps the subtraction after it from going below zero.
    return s.size() > n && strcasecmp(s.c_str() + s.size() - n, ending) == 0;
}

bool is_zipcode_prefix(const char *s)
{
    // s[1] is read only after s[0] has proved to be a digit, so an empty string is not read past
    // its end.
    return s[0] >= '1' && s[0] <= '4' && s[1] == '!';
}

// An argument for an outside program that can never be taken as an option.
std::string file_argument(const char *name)
{
    std::string arg = name;
    // `-x.zip' becomes `./-x.zip': the same file, but without a leading dash for the program to
    // parse.
    if (!arg.empty() && arg[0] == '-') {
        arg = "./" + arg;
    }
    return arg;
}

// A member name that is safe to hand to an archive tool: no option look, no way out of the
// archive, no pattern characters (unzip and tar treat these as wildcards).
bool member_name_is_safe(const std::string &member)
{
    if (member.empty() || member[0] == '-' || member[0] == '/') {
        return false;
    }
    // Two dots are refused anywhere in the name, not just as a path component, so `a..b.prg' is
    // turned down as well.
    if (member.find("..") != std::string::npos) {
        return false;
    }
    // The unsigned type matters: as negative signed values, bytes from 0x80 up would compare below
    // 0x20 and be refused as control characters.
    for (unsigned char c : member) {
        if (c < 0x20 || c == 0x7f || c == '*' || c == '?' || c == '[' || c == ']'
            || c == '\\') {
            return false;
        }
    }
    return true;
}

// Programs that an attempt of the current open needed but could not find; reported when
// the file ends up opened as it is.
std::vector<std::string> missing_programs;

void note_missing(const char *program)
{
    // Several table rows can name the same program, and one message for it is enough.
    for (const std::string &p : missing_programs) {
        if (p == program) {
            return;
        }
    }
    missing_programs.push_back(program);
}

// True when the program can be found along the search path.
bool program_on_path(const char *program)
{
    if (strchr(program, '/') != nullptr) {
        return hostfs_access(program, 1) == 0;
    }
    const char *path = getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::string p = path;
    size_t start = 0;
    for (;;) {
        size_t end = p.find(':', start);
        std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH element, as in `/bin::/usr/bin' or after a trailing colon, means the
        // current directory.
        if (dir.empty()) {
            // A whole string moved in: GCC 12 at -O3 warns, wrongly, of overlapping copies when
            // the literal is assigned.
            dir = std::string(".");
        }
        std::string full = dir + "/" + program;
        if (hostfs_access(full.c_str(), 1) == 0) {
            return true;
        }
        // The last element has no colon after it; this test stands behind the lookup so that the
        // last element is searched too.
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

// Unlike program_on_path, this records a failure for the message in zfile_open.
// try_uncompress_archive uses the plain test, because a missing tool does not matter while another
// row can do the work.
bool program_available(const char *program)
{
    if (program_on_path(program)) {
        return true;
    }
    note_missing(program);
    return false;
}

// Runs a program with its arguments; its standard output goes to *out_name (a new
// temporary file when *out_name is empty). 0 on success (exit status 0).
int run_program(const char *program, const std::vector<std::string> &args, std::string *out_name,
                bool new_out)
{
    if (!program_available(program)) {
        return -1;
    }
    // argv borrows the character data of args, which stays unchanged until the spawn returns. The
    // closing null pointer marks the end of the list.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);

    int result;
    if (out_name != nullptr) {
        // A null redir asks for a new output file and brings its name back; otherwise redir
        // carries the name to write to. The name reaches *out_name even when the program failed,
        // so callers remove that file on their error paths.
        char *redir = new_out ? nullptr : lib_strdup(out_name->c_str());
        result = sys_spawn(program, argv.data(), &redir, nullptr);
        if (redir != nullptr) {
            *out_name = redir;
            lib_free(redir);
        }
    } else {
        result = sys_spawn(program, argv.data(), nullptr, nullptr);
    }
    // Any non-zero result becomes -1, so callers can test for < 0 even when a failing program's
    // exit status is positive.
    return result == 0 ? 0 : -1;
}

void remove_quietly(const std::string &name)
{
    if (!name.empty()) {
        hostfs_remove(name.c_str());
    }
}

// Finds the first eligible member name in an archive listing.
bool find_member(FILE *fd, const char *search, std::string *member)
{
    // -1 means the heading has not been seen yet; lines are then searched for it instead of for
    // names.
    int column = (search == nullptr) ? 0 : -1;
    size_t search_len = (search == nullptr) ? 0 : strlen(search);
    char buf[1024];

    while (fgets(buf, sizeof buf, fd) != nullptr) {
        int len = (int)strlen(buf);
        // l is the end of the candidate text and moves left from the last character, so the
        // longest candidate is tried first and line ends or trailing blanks drop off. For the line
        // `game.prg.d64' the whole name wins before `game.prg' is reached.
        for (int l = len - 1; l > 0; l--) {
            if (column < 0) {
                if ((size_t)l >= search_len
                    && strncasecmp(buf + l - search_len, search, search_len) == 0) {
                    // For the heading `  Length  Name' and its newline, l is 14 and column becomes
                    // 10; names in the following lines are cut from there.
                    column = l - (int)search_len;
                }
                continue;
            }
            if (l <= column) {
                break;
            }
            std::string text(buf + column, (size_t)(l - column));
            bool eligible = false;
            // A zipcode part is recognised by its start, so the text up to l is taken as its name
            // whatever its ending.
            if (text.size() > 2 && is_zipcode_prefix(text.c_str())) {
                eligible = true;
            } else {
                for (const char *ext : extensions) {
                    if (ends_with_nocase(text, ext)) {
                        eligible = true;
                        break;
                    }
                }
            }
            // A refused name does not end the search: shorter candidates and later lines are still
            // looked at.
            if (eligible && member_name_is_safe(text)) {
                *member = text;
                return true;
            }
        }
    }
    return false;
}

// NONE lets zfile_open go on to the next unpacker. DONE means that *tmp names the copy. DENIED
// stops the chain: the file was recognised but cannot be packed back, so opening it for writing
// must fail.
enum attempt_result { ATTEMPT_NONE, ATTEMPT_DONE, ATTEMPT_DENIED };

attempt_result try_uncompress_archive(const char *name, int write_mode, std::string *tmp)
{
    std::string sname = name;
    // Missing tools are collected here and reported only if no row could run. With gtar absent but
    // tar present, nothing is noted.
    std::vector<const char *> missing;
    bool any_ran = false;
    attempt_result result = ATTEMPT_NONE;
    for (const archive_tool &tool : valid_archives) {
        if (!ends_with_nocase(sname, tool.extension)) {
            continue;
        }
        if (!program_on_path(tool.program)) {
            missing.push_back(tool.program);
            continue;
        }
        any_ran = true;
        std::string listing;
        // A failed listing moves on to the next row, so a tool that cannot read the archive does
        // not hide one that can.
        if (run_program(tool.program, { tool.listopts, file_argument(name) }, &listing, true) < 0) {
            remove_quietly(listing);
            continue;
        }
        FILE *fd = fopen(listing.c_str(), "r");
        if (fd == nullptr) {
            remove_quietly(listing);
            continue;
        }
        std::string member;
        bool found = find_member(fd, tool.search, &member);
        fclose(fd);
        remove_quietly(listing);
        if (!found) {
            continue;
        }
        // Tested only after a usable member was found. An archive without one yields ATTEMPT_NONE
        // and goes on to the later checks even when opened for writing.
        if (write_mode) {
            result = ATTEMPT_DENIED;
            break;
        }
        std::vector<std::string> args = { tool.extractopts, file_argument(name) };
        if (is_zipcode_prefix(member.c_str())) {
            // A zipcode image is spread over four members that differ in their first digit. From
            // `2!game' the arguments `1!game' to `4!game' are built, and one run extracts them all
            // into the same temporary file.
            for (char d = '1'; d <= '4'; d++) {
                std::string part = member;
                part[0] = d;
                args.push_back(part);
            }
        } else {
            args.push_back(member);
        }
        std::string out;
        if (run_program(tool.program, args, &out, true) < 0) {
            remove_quietly(out);
            continue;
        }
        *tmp = out;
        result = ATTEMPT_DONE;
        break;
    }
    if (!any_ran) {
        for (const char *program : missing) {
            note_missing(program);
        }
    }
    return result;
}

attempt_result try_uncompress_with_gzip(const char *name, std::string *tmp)
{
    if (!sys_file_is_gzip(name)) {
        return ATTEMPT_NONE;
    }
    char *tmp_name = nullptr;
    FILE *ddest = sys_open_temp_file(&tmp_name, "wb");
    if (ddest == nullptr) {
        if (tmp_name != nullptr) {
            lib_free(tmp_name);
        }
        return ATTEMPT_NONE;
    }
    std::string out = tmp_name;
    lib_free(tmp_name);

    // The temporary file exists already at this point, so each failure from here on has to remove
    // it.
    gzFile fdsrc = gzopen(name, "rb");
    if (fdsrc == nullptr) {
        fclose(ddest);
        remove_quietly(out);
        return ATTEMPT_NONE;
    }
    bool ok = true;
    for (;;) {
        char buf[256];
        int len = gzread(fdsrc, buf, sizeof buf);
        if (len < 0) {
            ok = false; // damaged data: no half copy
            break;
        }
        if (len == 0) {
            break;
        }
        if (fwrite(buf, 1, (size_t)len, ddest) != (size_t)len) {
            ok = false;
            break;
        }
    }
    gzclose(fdsrc);
    // Buffered data may reach the disk only now, so a full disk can first show up in fclose.
    if (fclose(ddest) != 0) {
        ok = false;
    }
    if (!ok) {
        remove_quietly(out);
        return ATTEMPT_NONE;
    }
    *tmp = out;
    return ATTEMPT_DONE;
}

attempt_result try_uncompress_with_bzip(const char *name, std::string *tmp)
{
    std::string sname = name;
    // The choice is made by name alone; whether the data really is bzip2 shows in the program's
    // exit status. Write mode is not asked for, since zfile_close can pack this type again.
    if (sname.size() < 5 || !ends_with_nocase(sname, ".bz2")) {
        return ATTEMPT_NONE;
    }
    std::string out;
    // -c sends the unpacked data to standard output and leaves the caller's file in place; without
    // it bzip2 would replace that file.
    if (run_program("bzip2", { "-cd", file_argument(name) }, &out, true) < 0) {
        remove_quietly(out);
        return ATTEMPT_NONE;
    }
    *tmp = out;
    return ATTEMPT_DONE;
}

// Runs a program that writes its result into a new temporary file named on its command
// line (argument at index tmp_index is replaced by the name).
attempt_result run_into_tmpnam(const char *program, std::vector<std::string> args, size_t tmp_index,
                               std::string *tmp)
{
    // Checked before a temporary name is made, so a missing program leaves nothing to clean up.
    if (!program_available(program)) {
        return ATTEMPT_NONE;
    }
    char *tmp_name = sys_tmpnam();
    if (tmp_name == nullptr) {
        return ATTEMPT_NONE;
    }
    std::string out = tmp_name;
    lib_free(tmp_name);
    // args is this function's own copy; the caller passes an empty string at tmp_index to keep the
    // place.
    args[tmp_index] = out;
    if (run_program(program, args, nullptr, false) < 0) {
        remove_quietly(out);
        return ATTEMPT_NONE;
    }
    *tmp = out;
    return ATTEMPT_DONE;
}

attempt_result try_uncompress_zipcode(const char *name, int write_mode, std::string *tmp)
{
    const char *slash = strrchr(name, '/');
    const char *fname = slash ? slash + 1 : name;
    // The quick test on the name comes first, with the directory part cut off, so the contents are
    // read only for names like `1!game'.
    if (strlen(fname) < 3 || fname[1] != '!') {
        return ATTEMPT_NONE;
    }

    FILE *fd = fopen(name, "rb");
    if (fd == nullptr) {
        return ATTEMPT_NONE;
    }
    // Sector records are read from offset 4 on. The first 20 must belong to track 1, have numbers
    // from 0 to 20 and not repeat, which rules out most files that merely have a fitting name.
    bool valid = fseek(fd, 4, SEEK_SET) == 0;
    bool seen[21] = {};
    for (int count = 0; valid && count < 20; count++) {
        int sector;
        uint8_t buf[256];
        // The range test has to stand before seen[sector], which has 21 places:
        // zfile_zipcode_read_sector does not limit the number it returns.
        if (zfile_zipcode_read_sector(fd, 1, &sector, buf) != 0 || sector < 0 || sector > 20
            || seen[sector]) {
            valid = false;
            break;
        }
        seen[sector] = true;
    }
    fclose(fd);
    if (!valid) {
        return ATTEMPT_NONE;
    }
    if (write_mode) {
        return ATTEMPT_DENIED;
    }
    return run_into_tmpnam("bracken", { "-zcreate", "", file_argument(name) }, 1, tmp);
}

attempt_result try_uncompress_lynx(const char *name, int write_mode, std::string *tmp)
{
    FILE *fd = fopen(name, "rb");
    if (fd == nullptr) {
        return ATTEMPT_NONE;
    }
    bool valid = fgetc(fd) == 1 && fgetc(fd) == 8;
    if (valid) {
        // Skip the BASIC loader up to its three zero bytes.
        int zeros = 0;
        int c = 0;
        while (zeros < 3 && (c = fgetc(fd)) != EOF) {
            // zeros counts a run: after 0, 0, 5 it is back at 0, and three in a row are needed.
            zeros = (c == 0) ? zeros + 1 : 0;
        }
        valid = zeros == 3 && fgetc(fd) == 13;
    }
    if (valid) {
        char text[256];
        int n = 0;
        int c;
        // The limit of 254 characters leaves room in text for the closing zero.
        while (n < 254 && (c = fgetc(fd)) != EOF && c != 13) {
            text[n++] = (char)c;
        }
        text[n] = 0;
        const char *p = text;
        while (*p == ' ') {
            p++;
        }
        // After leading spaces the line must start with a number other than zero: ` 2' passes, `
        // 0' and ` AB' do not.
        valid = *p >= '0' && *p <= '9' && atoi(p) != 0;
    }
    fclose(fd);
    if (!valid) {
        return ATTEMPT_NONE;
    }
    if (write_mode) {
        return ATTEMPT_DENIED;
    }
    return run_into_tmpnam("bracken",
                           { "-format", "lynximage,00", "x64", "", "-unlynx", file_argument(name) },
                           3, tmp);
}

attempt_result try_uncompress_tzx(const char *name, int write_mode, std::string *tmp)
{
    std::string sname = name;
    if (sname.size() < 4 || !ends_with_nocase(sname, ".tzx")) {
        return ATTEMPT_NONE;
    }
    // The tape image made from a TZX file cannot be turned back into one, so changes
    // would be lost at close: such a file is not opened for writing at all.
    if (write_mode) {
        log_error(zlog, "Cannot open `%s' for writing: TZX files cannot be written back.", name);
        return ATTEMPT_DENIED;
    }
    std::string out;
    if (run_program("64tzxtap", { file_argument(name) }, &out, true) < 0) {
        remove_quietly(out);
        return ATTEMPT_NONE;
    }
    *tmp = out;
    return ATTEMPT_DONE;
}

// Packing back.

int compress_with_gzip(const char *src, const char *dest)
{
    FILE *fdsrc = fopen(src, "rb");
    if (fdsrc == nullptr) {
        return -1;
    }
    // The 9 asks zlib for its strongest compression. Opening discards what dest held, which is why
    // zfile_compress moves the old file away first.
    gzFile fddest = gzopen(dest, "wb9");
    if (fddest == nullptr) {
        fclose(fdsrc);
        return -1;
    }
    bool ok = true;
    char buf[256];
    size_t len;
    while ((len = fread(buf, 1, sizeof buf, fdsrc)) > 0) {
        if (gzwrite(fddest, buf, (unsigned int)len) != (int)len) {
            ok = false;
            break;
        }
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart, so a source that
    // was read only in part does not count as packed.
    if (ferror(fdsrc)) {
        ok = false;
    }
    fclose(fdsrc);
    // gzclose writes the last compressed data and the trailer, so the packed file is complete only
    // when it succeeds.
    if (gzclose(fddest) != Z_OK) {
        ok = false;
    }
    return ok ? 0 : -1;
}

int compress_with_bzip(const char *src, const char *dest)
{
    std::string out = dest;
    // new_out is false, so the output goes to dest itself instead of a new temporary file.
    return run_program("bzip2", { "-c", file_argument(src) }, &out, false);
}

// The order is check, back up, pack, then drop or restore the backup. The unpacked copy is not
// removed here: zfile_close does that after a result of 0, and after a failure the copy still
// holds the changes.
int zfile_compress(const zfile_entry &e)
{
    const char *src = e.tmp_name.c_str();
    const char *dest = e.orig_name.c_str();

    switch (e.type) {
    case COMPR_GZIP:
    case COMPR_BZIP:
        break;
    case COMPR_ARCHIVE:
        log_error(zlog, "compress: trying to compress archive-file.");
        return -1;
    case COMPR_ZIPCODE:
        log_error(zlog, "compress: trying to compress zipcode-file.");
        return -1;
    case COMPR_LYNX:
        log_error(zlog, "compress: trying to compress lynx-file.");
        return -1;
    case COMPR_TZX:
        log_error(zlog, "compress: trying to compress tzx-file.");
        return -1;
    default:
        log_error(zlog, "compress: unknown compression type");
        return -1;
    }

    if (hostfs_access(dest, 2) != 0) {
        log_error(zlog, "Cannot write `%s'; the changes are kept in `%s'.", dest, src);
        return -1;
    }

    char *backup = nullptr;
    // When this check fails, backup stays null and the later steps skip restoring and removing it.
    if (hostfs_access(dest, 4) == 0) {
        backup = sys_backup_file_name(dest);
        // Clears a file left under the backup name. There may be none, so the result is ignored.
        hostfs_remove(backup);
        if (hostfs_rename(dest, backup) != 0) {
            log_error(zlog, "Could not make pre-compression backup.");
            lib_free(backup);
            return -1;
        }
    }

    int result = (e.type == COMPR_GZIP) ? compress_with_gzip(src, dest) : compress_with_bzip(src, dest);

    if (result < 0) {
        log_error(zlog, "Cannot compress `%s'; the changes are kept in `%s'.", dest, src);
        if (backup != nullptr) {
            // A partly written dest must go before the backup can take its name back.
            hostfs_remove(dest);
            if (hostfs_rename(backup, dest) != 0) {
                log_error(zlog, "Could not restore backup file after failed compression.");
            }
        }
    } else if (backup != nullptr) {
        // A backup that cannot be removed is worth just a warning: the packed file is complete, so
        // the result stays 0.
        if (hostfs_remove(backup) != 0) {
            log_error(zlog, "Warning: could not remove backup file.");
        }
    }
    if (backup != nullptr) {
        lib_free(backup);
    }
    return result;
}

} // namespace

FILE *zfile_open(const char *name, const char *mode)
{
    zinit();

    if (name == nullptr || name[0] == 0 || mode == nullptr) {
        return nullptr;
    }

    // `r+' counts as writing too, since changes made through it have to be packed back.
    int write_mode = (strchr(mode, 'w') != nullptr || strchr(mode, '+') != nullptr) ? 1 : 0;
    if (write_mode && hostfs_access(name, 2) != 0) {
        return nullptr;
    }

    std::string tmp;
    int type = COMPR_NONE;
    attempt_result r;
    // The list is shared by the whole module; without this, programs missed by an earlier open
    // would be reported for this file.
    missing_programs.clear();

    // The order matters: game.tar.gz is also a gzip file, and the gzip step would unpack it merely
    // to a tar. Archives go first so that a member is taken out instead. The first result other
    // than ATTEMPT_NONE ends the chain.
    if ((r = try_uncompress_archive(name, write_mode, &tmp)) != ATTEMPT_NONE) {
        type = COMPR_ARCHIVE;
    } else if ((r = try_uncompress_with_gzip(name, &tmp)) != ATTEMPT_NONE) {
        type = COMPR_GZIP;
    } else if ((r = try_uncompress_with_bzip(name, &tmp)) != ATTEMPT_NONE) {
        type = COMPR_BZIP;
    } else if ((r = try_uncompress_zipcode(name, write_mode, &tmp)) != ATTEMPT_NONE) {
        type = COMPR_ZIPCODE;
    } else if ((r = try_uncompress_lynx(name, write_mode, &tmp)) != ATTEMPT_NONE) {
        type = COMPR_LYNX;
    } else if ((r = try_uncompress_tzx(name, write_mode, &tmp)) != ATTEMPT_NONE) {
        type = COMPR_TZX;
    }

    // type is set by now, but there is no copy to remove, since the unpackers refuse before they
    // make one.
    if (r == ATTEMPT_DENIED) {
        errno = EACCES;
        return nullptr;
    }

    FILE *stream;
    if (type == COMPR_NONE) {
        // A missing program does not fail the open: the caller still gets the packed file as it
        // is.
        for (const std::string &program : missing_programs) {
            log_error(zlog, "Cannot unpack `%s': the program `%s' is not installed (not found on PATH).",
                      name, program.c_str());
        }
        missing_programs.clear();
        stream = fopen(name, mode);
    } else {
        stream = fopen(tmp.c_str(), mode);
        // No record exists yet, so zfile_close could not remove the copy later; it has to go now.
        if (stream == nullptr) {
            remove_quietly(tmp);
        }
    }
    if (stream == nullptr) {
        return nullptr;
    }

    zfile_entry e;
    e.has_tmp = (type != COMPR_NONE);
    e.tmp_name = tmp;
    e.orig_name = name;
    e.write_mode = write_mode;
    e.stream = stream;
    e.type = type;
    zfile_list.push_front(std::move(e));
    return stream;
}

FILE *zfile_fopen(const char *name, const char *mode)
{
    return zfile_open(name, mode);
}

int zfile_close(FILE *stream)
{
    if (!zinit_done) {
        errno = EBADF;
        return -1;
    }

    auto it = zfile_list.begin();
    for (; it != zfile_list.end(); ++it) {
        if (it->stream == stream) {
            break;
        }
    }
    // A stream that is not in the list is simply closed.
    if (it == zfile_list.end()) {
        return fclose(stream);
    }

    if (it->stream != nullptr) {
        // Closing comes before packing because it writes out buffered data; packing first could
        // miss the end of the file. If closing fails, the copy may be incomplete and is not packed
        // over the caller's file.
        int r = fclose(it->stream);
        it->stream = nullptr;
        if (r != 0) {
            return -1;
        }
    }

    if (it->has_tmp) {
        if (it->write_mode) {
            if (zfile_compress(*it) < 0) {
                errno = EBADF;
                return -1; // the unpacked copy and the entry stay
            }
        }
        if (hostfs_remove(it->tmp_name.c_str()) != 0) {
            log_error(zlog, "Cannot unlink `%s': %s", it->tmp_name.c_str(), strerror(errno));
        }
    }

    // Both actions remove the caller's file, after any packing has succeeded. A failure is logged,
    // but the close still returns 0.
    if (it->action == ZFILE_REQUEST || it->action == ZFILE_DEL) {
        if (hostfs_remove(it->orig_name.c_str()) != 0) {
            log_error(zlog, "Cannot unlink `%s': %s", it->orig_name.c_str(), strerror(errno));
        }
    }

    zfile_list.erase(it);
    return 0;
}

int zfile_fclose(FILE *stream)
{
    return zfile_close(stream);
}

// The name must equal the one given to zfile_open character for character: `./a' does not match
// `a'. The result is -1 when no record has it.
int zfile_set_close_action(const char *filename, int action, const char *request_string)
{
    if (filename == nullptr) {
        return -1;
    }
    for (zfile_entry &e : zfile_list) {
        if (e.orig_name == filename) {
            e.action = action;
            e.has_request = (request_string != nullptr);
            e.request_string = request_string ? request_string : "";
            return 0;
        }
    }
    return -1;
}

void zfile_shutdown(void)
{
    zfile_list.clear();
}

// Returns 0 when buf holds a full 256 bytes and 1 on bad or short input. *sector is set before the
// data is read, so it may have changed even when the result is 1.
int zfile_zipcode_read_sector(FILE *zip_fd, int track, int *sector, uint8_t *buf)
{
    int trk = fgetc(zip_fd);
    // The low six bits are the track and the top two choose the storage: 0x81 is track 1
    // run-length packed, 0x41 is track 1 filled with one byte, 0x01 is track 1 stored as it is.
    if (trk == EOF || (trk & 0x3f) != track) {
        return 1;
    }
    int sec = fgetc(zip_fd);
    if (sec == EOF) {
        return 1;
    }
    *sector = sec;

    if (trk & 0x80) {
        int len = fgetc(zip_fd);
        int rep = fgetc(zip_fd);
        if (len == EOF || rep == EOF) {
            return 1;
        }
        // len comes from a single byte and is at most 255, so packed can hold it.
        uint8_t packed[256];
        if (len > 0 && fread(packed, 1, (size_t)len, zip_fd) != (size_t)len) {
            return 1;
        }
        int out = 0;
        for (int i = 0; i < len;) {
            // A rep byte is followed by a count and a value. With rep 0xAA, the bytes 05 AA 03 00
            // unpack to 05 00 00 00.
            if (packed[i] != rep) {
                if (out >= 256) {
                    return 1;
                }
                buf[out++] = packed[i++];
            } else {
                if (i + 2 >= len) {
                    return 1;
                }
                int count = packed[i + 1];
                uint8_t value = packed[i + 2];
                // Tested before the fill, so a run that would pass the end of the sector fails
                // without writing beyond buf.
                if (out + count > 256) {
                    return 1;
                }
                memset(buf + out, value, (size_t)count);
                out += count;
                i += 3;
            }
        }
        // Short data is accepted and the rest becomes zero: after the four bytes of the example,
        // 252 are cleared.
        if (out < 256) {
            memset(buf + out, 0, (size_t)(256 - out));
        }
    } else if (trk & 0x40) {
        int fill = fgetc(zip_fd);
        if (fill == EOF) {
            return 1;
        }
        memset(buf, fill, 256);
    } else {
        if (fread(buf, 1, 256, zip_fd) != 256) {
            return 1;
        }
    }
    return 0;
}

int zfile_is_zipcode_name(const char *name)
{
    // The test looks at the very start of name, so a directory part must be cut off first:
    // `d/1!game' gives 0.
    return (name != nullptr && is_zipcode_prefix(name)) ? 1 : 0;
}
