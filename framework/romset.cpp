// ROM sets: the values of the ROM-name settings saved to and loaded from ROM-set files
// (.krs, "name=value" lines), and an in-memory archive of named sets that is read from and
// written to ROM-set archive files (.kra).
#include "framework/romset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/resources_file.h"
#include "framework/sysfile.h"
#include "framework/util.h"

namespace {

// Turns the values of ROM-name settings into text lines and applies such lines back to the
// settings. A single set goes straight between a file and the settings registry, while archives
// are merged into one in-memory vector, from which a named item is selected, listed, deleted or
// written. Selecting an item calls the registry's setters, and a setter registered here can itself
// select an item, so control may re-enter this code. Files are written through one class that
// replaces the target only on commit. The string settings and the archive live until shutdown
// frees them.
constexpr size_t ARCHIVE_LINE_SIZE = 256; // lines of at most 255 characters
// Counts a terminating zero, so the longest line that a selection applies has 255 characters.
constexpr size_t SELECT_BUFFER_SIZE = 256;

// The lines keep the order in which they were read or created, and a selection applies them in
// that order. They carry no line end, because the writer and the listing each add their own.
struct romset_item_t {
    std::string name;
    std::vector<std::string> lines;
};

log_t romset_log = LOG_DEFAULT;
// Names are unique, since an item is appended only after find_item has failed for its name.
// Appending or erasing can move the items, so pointers into the vector do not outlive such a
// change.
std::vector<romset_item_t> archive;

int romset_source_file;
// This and the next two strings are heap copies owned here: the setters replace them through
// util_string_set and the shutdown frees them.
char *romset_file_name = nullptr;
char *romset_archive_name = nullptr;
char *romset_archive_active = nullptr;

// Each entry ties a setting name to its default, its variable and its setter, and the end marker
// closes the list. Range checks therefore belong in the setter, where changes through the registry
// pass.
const resource_int_t resources_int[] = {
    { "RomsetSourceFile", 1, RESOURCE_EVENT_NONE, 0, &romset_source_file, romset_set_source_file, nullptr },
    RESOURCE_INT_LIST_END
};

const resource_string_t resources_string[] = {
    { "RomsetFileName", "default", RESOURCE_EVENT_NONE, nullptr, &romset_file_name, romset_set_file_name, nullptr },
    { "RomsetArchiveName", "default", RESOURCE_EVENT_NONE, nullptr, &romset_archive_name,
      romset_set_archive_name, nullptr },
    { "RomsetArchiveActive", "", RESOURCE_EVENT_NONE, nullptr, &romset_archive_active,
      romset_set_archive_active, nullptr },
    RESOURCE_STRING_LIST_END
};

// Writes a whole file under a temporary name and puts it in place only when complete, so
// that an older file of that name is never lost to a failed write.
class safe_writer {
public:
    // The temporary name extends the target's own path, so both lie in the same directory and the
    // final rename stays within one file system. After construction the caller must test file()
    // before writing, and error() holds the reason when it is null.
    explicit safe_writer(const std::string &name) : name_(name), temp_(name + ".XXXXXX")
    {
        // mkstemp replaces the six X characters in place, so temp_ then holds the real name that
        // the later rename and unlink need. It creates the file for its owner only, hence the
        // change of mode that follows.
        int fd = ::mkstemp(temp_.data());
        if (fd >= 0) {
            ::fchmod(fd, 0644);
            f_ = ::fdopen(fd, "w");
            if (f_ == nullptr) {
                ::close(fd);
                ::unlink(temp_.c_str());
            }
        }
        if (f_ == nullptr) {
            errno_ = errno;
        }
    }
    ~safe_writer()
    {
        // Still open here means that commit was not reached: the partial file is dropped and the
        // target stays as it was.
        if (f_ != nullptr) {
            std::fclose(f_);
            ::unlink(temp_.c_str());
        }
    }
    safe_writer(const safe_writer &) = delete;
    safe_writer &operator=(const safe_writer &) = delete;

    FILE *file() const { return f_; }
    int error() const { return errno_; }

    // Call it once at most, and only when file() is not null. Afterwards the stream is closed
    // whatever the result, and on failure the temporary file is removed while the old target
    // remains.
    bool commit()
    {
        // The callers ignore the results of their prints, so a failed write shows up here, through
        // the flush or the stream's error flag.
        bool ok = std::fflush(f_) == 0 && std::ferror(f_) == 0;
        // The close stands first in the expression so that it runs even after a failed flush. Its
        // own failure counts too, as it may report the last write error.
        ok = (std::fclose(f_) == 0) && ok;
        f_ = nullptr;
        if (ok && ::rename(temp_.c_str(), name_.c_str()) == 0) {
            return true;
        }
        ::unlink(temp_.c_str());
        return false;
    }

private:
    std::string name_;
    std::string temp_;
    FILE *f_ = nullptr;
    int errno_ = 0;
};

// Compares the whole name, case included; the name must not be null. The result points into the
// archive and is good only until an item is added or erased.
romset_item_t *find_item(const char *name)
{
    for (romset_item_t &item : archive) {
        if (item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

// Text after the blanks and tabs at its start.
const char *skip_blanks(const char *s)
{
    while (*s == ' ' || *s == '\t') {
        s++;
    }
    return s;
}

// One line of at most 255 characters without its line end; false at the end of the file.
bool read_archive_line(FILE *f, std::string &line)
{
    char buf[ARCHIVE_LINE_SIZE];
    if (std::fgets(buf, sizeof buf, f) == nullptr) {
        return false;
    }
    // Strips LF and CR alike, so files with either line end give the same text. An empty line
    // yields an empty string and true, which keeps it distinct from the end of the file.
    size_t len = std::strlen(buf);
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) {
        buf[--len] = 0;
    }
    line = buf;
    return true;
}

// Lines of the listed settings whose "Romset" flag is set, each followed by the end.
std::string flagged_lines(const char **resource_list, const char *end)
{
    std::string text;
    for (const char **p = resource_list; p != nullptr && *p != nullptr; p++) {
        // The flag is a setting of its own, named by the prefix: for a setting "X" it is
        // "RomsetX". A missing flag, or one that is not an integer, counts as off.
        char *flag_name = string_format("Romset%s", *p);
        int enabled = 0;
        bool flagged = resources_query_type(flag_name) == RESOURCE_TYPE_INT
                       && resources_get_int(flag_name, &enabled) == 0 && enabled != 0;
        lib_free(flag_name);
        if (!flagged || resources_query_type(*p) < 0) {
            continue;
        }
        char *line = resources_item_to_string(*p, end);
        if (line != nullptr) {
            text += line;
            lib_free(line);
        }
    }
    return text;
}

// Writes the form that romset_archive_load reads back: name, opening brace, one tab-indented line
// per setting, closing brace. The loader skips the tab again.
void write_item(FILE *f, const romset_item_t &item)
{
    std::fprintf(f, "%s\n{\n", item.name.c_str());
    for (const std::string &line : item.lines) {
        std::fprintf(f, "\t%s\n", line.c_str());
    }
    std::fprintf(f, "}\n");
}

} // namespace

void romset_init(void)
{
    romset_log = log_open("Romset");
}

int romset_resources_init(void)
{
    // When the integer table is refused, the string table is not registered at all.
    if (resources_register_int(resources_int) < 0) {
        return -1;
    }
    return resources_register_string(resources_string);
}

void romset_resources_shutdown(void)
{
    // The pointers are cleared after each free so that nothing later reaches the released text.
    lib_free(romset_file_name);
    romset_file_name = nullptr;
    lib_free(romset_archive_name);
    romset_archive_name = nullptr;
    lib_free(romset_archive_active);
    romset_archive_active = nullptr;
    romset_archive_clear();
}

// Applies the file line by line to the settings. Returns -1 when it cannot be opened, 1 when at
// least one line was invalid or refused, and 0 otherwise; an unknown setting only gives a warning.
// Lines before and after a bad one still take effect.
int romset_file_load(const char *filename)
{
    if (filename == nullptr) {
        log_error(romset_log, "ROM set filename is NULL!");
        return -1;
    }
    FILE *fp = sysfile_open(filename, nullptr, "rt");
    if (fp == nullptr) {
        log_warning(romset_log, "Could not open file '%s' for reading (%s)!", filename, std::strerror(errno));
        return -1;
    }
    log_message(romset_log, "Loading ROM set from file '%s'", filename);

    int line_num = 0;
    int retval = 0;
    int result;
    do {
        line_num++;
        result = resources_read_item_from_file(fp);
        if (result == -1) {
            log_error(romset_log, "%s: Invalid resource specification at line %d.", filename, line_num);
            retval = 1;
        } else if (result == -2) {
            log_warning(romset_log, "%s: Unknown resource specification at line %d.", filename, line_num);
        }
    } while (result != 0);

    std::fclose(fp);
    return retval;
}

// Saves only the settings whose flag is on, unlike romset_archive_item_create, which takes every
// known setting of its list.
int romset_file_save(const char *filename, const char **resource_list)
{
    if (filename == nullptr) {
        return -1;
    }
    char *newname = util_add_extension_copy(filename, "krs");
    // The name is copied so that the library's allocation can be released at once, before the
    // early returns below.
    std::string name = newname;
    lib_free(newname);

    safe_writer out(name);
    if (out.file() == nullptr) {
        log_warning(romset_log, "Could not open file '%s' for writing (%s)!", name.c_str(),
                    std::strerror(out.error()));
        return -1;
    }
    log_message(romset_log, "Saving ROM set to file '%s'", name.c_str());
    std::fputs(flagged_lines(resource_list, "\n").c_str(), out.file());
    if (!out.commit()) {
        log_warning(romset_log, "Could not open file '%s' for writing (%s)!", name.c_str(), std::strerror(errno));
        return -1;
    }
    return 0;
}

// The listing texts are for display: every line ends with CR LF.
char *romset_file_list(const char **resource_list)
{
    return lib_strdup(flagged_lines(resource_list, "\r\n").c_str());
}

// Merges the file into the archive without clearing it: an item of the same name gets the new
// lines, others are appended. A parse error returns -1 and selects nothing, but the items
// completed before it stay. With autoset, the first item read is selected at the end.
int romset_archive_load(const char *filename, int autoset)
{
    FILE *fp = filename != nullptr ? std::fopen(filename, "r") : nullptr;
    if (fp == nullptr) {
        log_warning(romset_log, "Could not open file '%s' for reading!", filename != nullptr ? filename : "");
        return -1;
    }
    log_message(romset_log, "Loading ROM set archive from file '%s'", filename);

    std::string first_read;
    std::string line;
    int line_num = 0;
    while (read_archive_line(fp, line)) {
        line_num++;
        const char *text = skip_blanks(line.c_str());
        if (*text == 0 || *text == '#') {
            continue;
        }
        // A copy is needed because text points into line, which the next read overwrites.
        std::string item_name = text;

        // The brace must be on the very next line; an empty line or a comment between name and
        // brace is a parse error.
        bool brace = read_archive_line(fp, line);
        line_num++;
        if (!brace || *skip_blanks(line.c_str()) != '{') {
            // An item of this name already in the archive stays as it was.
            log_warning(romset_log, "Parse error at line %d", line_num);
            std::fclose(fp);
            return -1;
        }
        std::vector<std::string> lines;
        // A line beginning with a closing brace ends the item, and so does the end of the file.
        // For example "A", "{", "\tX=1", "}" gives item A with the single line "X=1".
        while (read_archive_line(fp, line)) {
            line_num++;
            const char *setting = skip_blanks(line.c_str());
            if (*setting == '}') {
                break;
            }
            lines.emplace_back(setting);
        }

        // Only an item of exactly this name is replaced.
        romset_item_t *item = find_item(item_name.c_str());
        if (item == nullptr) {
            archive.push_back(romset_item_t{ item_name, std::move(lines) });
            item = &archive.back();
        } else {
            item->lines = std::move(lines);
        }
        // The name is remembered instead of the pointer, because a later append may move the
        // items.
        if (first_read.empty()) {
            first_read = item->name;
        }
    }
    std::fclose(fp);
    if (autoset && !first_read.empty()) {
        romset_archive_item_select(first_read.c_str());
    }
    return 0;
}

int romset_archive_save(const char *filename)
{
    if (filename == nullptr) {
        return -1;
    }
    char *newname = util_add_extension_copy(filename, "kra");
    std::string name = newname;
    lib_free(newname);

    safe_writer out(name);
    if (out.file() == nullptr) {
        log_warning(romset_log, "Could not open file '%s' for writing!", name.c_str());
        return -1;
    }
    log_message(romset_log, "Saving ROM set archive to file '%s'", name.c_str());
    for (const romset_item_t &item : archive) {
        write_item(out.file(), item);
    }
    if (!out.commit()) {
        log_warning(romset_log, "Could not open file '%s' for writing!", name.c_str());
        return -1;
    }
    return 0;
}

char *romset_archive_list(void)
{
    std::string text;
    for (const romset_item_t &item : archive) {
        text += item.name + "\r\n{\r\n";
        for (const std::string &line : item.lines) {
            text += "\t" + line + "\r\n";
        }
        text += "}\r\n";
    }
    return lib_strdup(text.c_str());
}

// Takes a snapshot of the current values under the given name, replacing the lines of an existing
// item while it keeps its place in the archive.
int romset_archive_item_create(const char *romset_name, const char **resource_list)
{
    if (romset_name == nullptr) {
        return -1;
    }
    romset_item_t *item = find_item(romset_name);
    if (item == nullptr) {
        archive.push_back(romset_item_t{ romset_name, {} });
        item = &archive.back();
    } else {
        item->lines.clear();
    }
    for (const char **p = resource_list; p != nullptr && *p != nullptr; p++) {
        if (resources_query_type(*p) < 0) {
            continue;
        }
        // The line end is left empty, since write_item and romset_archive_list add their own.
        char *line = resources_item_to_string(*p, "");
        if (line != nullptr) {
            item->lines.emplace_back(line);
            lib_free(line);
        }
    }
    return 0;
}

// Applies the item's lines to the settings. Returns -1 only for a null or unknown name: lines that
// cannot be used are skipped, and the setters' results are not looked at.
int romset_archive_item_select(const char *romset_name)
{
    if (romset_name == nullptr) {
        return -1;
    }
    romset_item_t *item = find_item(romset_name);
    if (item == nullptr) {
        return -1;
    }
    // Copy the lines: a setter may change the archive.
    std::vector<std::string> lines = item->lines;
    for (const std::string &line : lines) {
        // The first equals sign divides the line, so a value may contain more of them, and all
        // double quotes are dropped: X="a=b" sets X to a=b.
        size_t eq = line.find('=');
        if (eq == std::string::npos || line.size() + 1 > SELECT_BUFFER_SIZE) {
            continue;
        }
        std::string name = line.substr(0, eq);
        std::string value;
        for (char c : line.substr(eq + 1)) {
            if (c != '"') {
                value.push_back(c);
            }
        }
        // The registry's type decides the conversion, and a name it does not know falls to the
        // default and is ignored. Integers are read as decimal up to the first other character, so
        // "12x" gives 12.
        switch (resources_query_type(name.c_str())) {
            case RESOURCE_TYPE_INT:
                resources_set_int(name.c_str(), static_cast<int>(std::strtol(value.c_str(), nullptr, 10)));
                break;
            case RESOURCE_TYPE_STRING:
                resources_set_string(name.c_str(), value.c_str());
                break;
            default:
                break;
        }
    }
    return 0;
}

// The items behind the erased one move down, so after deleting number 1 the former number 2 is
// number 1. A null name never enters the loop and gives -1.
int romset_archive_item_delete(const char *romset_name)
{
    for (size_t i = 0; romset_name != nullptr && i < archive.size(); i++) {
        if (archive[i].name == romset_name) {
            archive.erase(archive.begin() + static_cast<std::ptrdiff_t>(i));
            return 0;
        }
    }
    return -1;
}

// Uses the filename exactly as given, without adding an extension as the other saves do. The
// result is an archive of one item.
int romset_archive_item_save(const char *filename, const char *romset_name)
{
    romset_item_t *item = romset_name != nullptr ? find_item(romset_name) : nullptr;
    if (item == nullptr || filename == nullptr) {
        return -1;
    }
    safe_writer out(filename);
    if (out.file() == nullptr) {
        log_warning(romset_log, "Could not open file '%s' for writing!", filename);
        return -1;
    }
    write_item(out.file(), *item);
    return out.commit() ? 0 : -1;
}

void romset_archive_clear(void)
{
    archive.clear();
}

int romset_archive_get_number(void)
{
    return static_cast<int>(archive.size());
}

// Valid numbers run from 0 to romset_archive_get_number() - 1; others give null. The pointer leads
// to the archive's own text: the caller must not free it or keep it across a change of the
// archive.
char *romset_archive_get_item(int number)
{
    if (number < 0 || static_cast<size_t>(number) >= archive.size()) {
        return nullptr;
    }
    return archive[static_cast<size_t>(number)].name.data();
}

// Refuses values other than 0 and 1 and then keeps the old one.
int romset_set_source_file(int val, void *param)
{
    (void)param;
    if (val != 0 && val != 1) {
        return -1;
    }
    romset_source_file = val;
    return 0;
}

int romset_set_file_name(const char *val, void *param)
{
    (void)param;
    util_string_set(&romset_file_name, val); // an unchanged value is a success too
    return 0;
}

int romset_set_archive_name(const char *val, void *param)
{
    (void)param;
    util_string_set(&romset_archive_name, val);
    return 0;
}

// The new name is stored before its item is selected. An item whose own lines set this name again
// therefore finds it unchanged and does not select itself without end.
int romset_set_archive_active(const char *val, void *param)
{
    (void)param;
    // Only a new name selects its item; the same name again changes nothing.
    if (util_string_set(&romset_archive_active, val) == 0 && romset_archive_active != nullptr) {
        romset_archive_item_select(romset_archive_active);
    }
    return 0;
}
