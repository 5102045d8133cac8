// The configuration file: this machine's section of kelp.ini is read into the settings
// registry and rewritten from it. The rewrite keeps every line outside the section and the
// section's lines that name no registered setting, and replaces the file only once the new
// contents are safely on disk.
#include "framework/resources_file.h"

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
#include "framework/util.h"
#include "system/sys.h"

namespace {


struct file_closer {
    void operator()(FILE *f) const
    {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
};

struct owned_string {
    char *s;
    explicit owned_string(char *p) : s(p) {}
    ~owned_string() { lib_free(s); }
    owned_string(const owned_string &) = delete;
    owned_string &operator=(const owned_string &) = delete;
};

std::string section_header(void)
{
    return std::string("[") + resources_machine_name() + "]";
}

// One whole line without its line end and without blanks at both ends; false at the end.
bool read_whole_line(FILE *f, std::string &line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!any) {
        return false;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    size_t start = line.find_first_not_of(' ');
    line.erase(0, start == std::string::npos ? line.size() : start);
    return true;
}

bool file_exists(const char *name)
{
    return ::access(name, F_OK) == 0;
}

// A file without any write permission bit counts as read-only, also for the super-user.
bool file_writable(const char *name)
{
    struct stat st;
    return ::access(name, W_OK) == 0 && ::stat(name, &st) == 0 && (st.st_mode & 0222) != 0;
}

// The name part of a setting line of the section, or empty when the line is none.
std::string line_setting_name(const std::string &line)
{
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

// Writes one setting's line. A text holding a line break could not be read back as one
// line (the rest of it would become lines of its own), so such a setting is left out of
// the file with a message and takes its factory value at the next start.
void write_setting(FILE *out, int index)
{
    owned_string line(resources_format_item(index, ""));
    if (line.s == nullptr) {
        return;
    }
    if (std::strpbrk(line.s, "\r\n") != nullptr) {
        char *eq = std::strchr(line.s, '=');
        if (eq != nullptr) {
            *eq = 0;
        }
        log_warning(LOG_DEFAULT, "Setting `%s' holds a line break and is not saved.", line.s);
        return;
    }
    std::fprintf(out, "%s\n", line.s);
}

} // namespace

int resources_is_machine_section(const char *line)
{
    return line != nullptr && section_header() == line;
}

// Lines are read whole, however long, so that every value the writer puts on one line
// reads back as it was written.
int resources_read_item_from_file(FILE *f)
{
    std::string line;
    if (!read_whole_line(f, line)) {
        return 0;
    }
    if (line.empty()) {
        return 1;
    }
    if (line[0] == '[') {
        return 0;
    }
    char *buf = line.data();
    char *eq = std::strchr(buf, '=');
    if (eq == nullptr) {
        return -1;
    }
    *eq = 0;
    char *value = eq + 1;
    size_t vlen = std::strlen(value);
    if (vlen > 0 && value[0] == '"' && value[vlen - 1] == '"') {
        if (vlen == 1) {
            value[0] = 0;
        } else {
            value[vlen - 1] = 0;
            value++;
        }
    }
    if (resources_query_type(buf) < 0) {
        log_error(LOG_DEFAULT, "Unknown resource `%s'.", buf);
        return -2;
    }
    if (resources_set_from_file_value(buf, value) < 0) {
        log_error(LOG_DEFAULT, "Cannot assign value to resource `%s'.", buf);
        return -1;
    }
    resources_run_callbacks(buf);
    return 1;
}

int resources_load(const char *fname)
{
    owned_string default_name(fname == nullptr ? sys_default_resource_file_name() : nullptr);
    if (fname == nullptr) {
        fname = default_name.s;
    }
    if (fname == nullptr) {
        return -1;
    }
    FILE *f = std::fopen(fname, "r");
    if (f == nullptr) {
        return -1;
    }
    log_message(LOG_DEFAULT, "Reading configuration file `%s'.", fname);

    std::string header_line;
    int line_num = 0;
    for (;;) {
        if (!read_whole_line(f, header_line)) {
            std::fclose(f);
            return -3;
        }
        line_num++;
        if (resources_is_machine_section(header_line.c_str())) {
            break;
        }
    }

    bool failed = false;
    int result;
    do {
        line_num++;
        result = resources_read_item_from_file(f);
        if (result == -1) {
            log_error(LOG_DEFAULT, "%s: Invalid resource specification at line %d.", fname, line_num);
            failed = true;
        } else if (result == -2) {
            log_warning(LOG_DEFAULT, "%s: Unknown resource specification at line %d.", fname, line_num);
        }
    } while (result != 0);

    std::fclose(f);
    resources_run_callbacks(nullptr);
    return failed ? -2 : 0;
}

int resources_save(const char *fname)
{
    owned_string default_name(fname == nullptr ? sys_default_save_resource_file_name() : nullptr);
    if (fname == nullptr) {
        fname = default_name.s;
    }
    if (fname == nullptr) {
        return -4;
    }
    bool have_old = file_exists(fname);
    if (have_old && !file_writable(fname)) {
        return -6;
    }
    owned_string backup_name(sys_backup_file_name(fname));
    bool have_backup = file_exists(backup_name.s);
    if (have_backup && !file_writable(backup_name.s)) {
        return -6;
    }

    // The old file's lines, read before anything is changed.
    std::vector<std::string> old_lines;
    if (have_old) {
        FILE *in = std::fopen(fname, "r");
        if (in == nullptr) {
            return -3;
        }
        std::string line;
        while (read_whole_line(in, line)) {
            old_lines.push_back(line);
        }
        bool read_error = std::ferror(in) != 0;
        std::fclose(in);
        if (read_error) {
            return -3;
        }
    }

    log_message(LOG_DEFAULT, "Writing configuration file `%s'.", fname);

    // Everything goes to a new file next to the old one first.
    std::string temp_name = std::string(fname) + ".XXXXXX";
    int fd = ::mkstemp(temp_name.data());
    if (fd < 0) {
        return -4;
    }
    struct stat st;
    if (have_old && ::stat(fname, &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        ::fchmod(fd, 0644);
    }
    FILE *out = ::fdopen(fd, "w");
    if (out == nullptr) {
        ::close(fd);
        ::unlink(temp_name.c_str());
        return -4;
    }

    const std::string header = section_header();
    size_t i = 0;
    while (i < old_lines.size() && old_lines[i] != header) {
        std::fprintf(out, "%s\n", old_lines[i].c_str());
        i++;
    }
    std::fprintf(out, "%s\n", header.c_str());
    for (int n = 0; n < resources_count(); n++) {
        write_setting(out, n);
    }
    // Lines of the old section that name no registered setting stay in it.
    if (i < old_lines.size()) {
        for (i++; i < old_lines.size() && (old_lines[i].empty() || old_lines[i][0] != '['); i++) {
            const std::string &line = old_lines[i];
            if (line.empty()) {
                continue;
            }
            std::string name = line_setting_name(line);
            if (name.empty() || resources_query_type(name.c_str()) < 0) {
                std::fprintf(out, "%s\n", line.c_str());
            }
        }
    }
    std::fprintf(out, "\n");
    for (; i < old_lines.size(); i++) {
        std::fprintf(out, "%s\n", old_lines[i].c_str());
    }

    bool write_error = std::fflush(out) != 0 || std::ferror(out) != 0 || ::fsync(fd) != 0;
    if (std::fclose(out) != 0 || write_error) {
        ::unlink(temp_name.c_str());
        return -4;
    }

    // The old file becomes the backup; the new one takes its name in one step.
    if (have_backup && ::unlink(backup_name.s) != 0) {
        ::unlink(temp_name.c_str());
        return -5;
    }
    bool moved_old = false;
    if (have_old && ::link(fname, backup_name.s) != 0) {
        if (::rename(fname, backup_name.s) != 0) {
            ::unlink(temp_name.c_str());
            return -7;
        }
        moved_old = true;
    }
    if (::rename(temp_name.c_str(), fname) != 0) {
        if (moved_old) {
            ::rename(backup_name.s, fname);
        }
        ::unlink(temp_name.c_str());
        return -4;
    }
    return 0;
}
